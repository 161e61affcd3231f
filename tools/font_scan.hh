// Finding the font files that command-line arguments name: files, and the
// files below directories, each opened once to learn the names a load will
// record for its first face.
#ifndef VORMASK_TOOL_FONT_SCAN_HH
#define VORMASK_TOOL_FONT_SCAN_HH

#include <string>
#include <vector>

#include "font_faces.hh"

struct FoundFont {
  std::string path;  // absolute, symbolic links resolved
  RecordedNames names;
  int weight = 400;  // OS/2 weight class, corrected by the style's words
  bool slanted = false;

  // The registration key a load's family and style give: the family, and
  // the style unless it is "Regular".
  std::string Key() const;
};

struct ScanTotals {
  int not_fonts = 0;  // files below a directory that are no fonts
  int errors = 0;     // files and directories that could not be read
};

// How many directories deep a tree given to `fonts add` or `fonts sync`
// may go.  A font further down could not be catalogued anyway: its path
// would be longer than the 259 bytes a load takes.
constexpr int kDeepestTree = 128;

// Ownership: borrows the opener for its whole life.  One thread.
class FontScan {
 public:
  // With `progress`, a line on stderr counts the files checked.
  FontScan(FontOpener *opener, bool progress) : opener_(opener), progress_(progress) {}

  // Collects the files an argument names: a file, or every file below a
  // directory (in byte order, symbolic links to directories not
  // followed).  False, after saying why, when the argument itself is at
  // fault: missing, unreadable, not a regular file or directory.  A tree
  // deeper than kDeepestTree is said, and makes Check fail.
  bool AddArgument(const std::string &argument);

  // Opens every collected file.  False when a named file is not a usable
  // font or, with `require_fonts`, a directory argument holds none (each
  // said); problems below a directory are said and counted in totals().
  bool Check(bool require_fonts);

  // The fonts found, families together in the order they were first met;
  // within a family the upright regular face first, then the slanted,
  // then the others by weight, so that matching's ties go to the regular.
  std::vector<FoundFont> Ordered() const;
  const ScanTotals &totals() const { return totals_; }

 private:
  struct File {
    std::string path;
    int argument;  // index into arguments_
    bool named;    // named on the command line itself
  };
  bool List(const std::string &dir, std::vector<std::string> *names);
  void Walk(const std::string &top, int argument);
  void Consider(const File &file);
  void ShowProgress(size_t done, bool last) const;

  FontOpener *opener_;
  bool progress_;
  std::vector<std::string> arguments_;
  std::vector<int> fonts_per_argument_;
  std::vector<File> files_;
  std::vector<FoundFont> found_;
  bool failed_ = false;
  ScanTotals totals_;
};

#endif
