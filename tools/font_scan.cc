/*
 * Turns command-line arguments into an ordered list of usable fonts, in steps that must follow one
 * another. AddArgument collects resolved file paths, walking directories; Check then opens each
 * through the borrowed opener and keeps its names, weight and slant; Ordered drops repeats and
 * sorts. A fault in a named argument, or a tree that is too deep, sets failed_, which stays set
 * and makes Check return false. Other trouble below a directory is counted or passed over.
 */
#include "font_scan.hh"

#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include FT_TRUETYPE_TABLES_H

#include "command_line.hh"
#include "registration/registration.hh"

namespace {

// A load catalogues paths of at most 259 bytes; a longer one would be cut
// and could name another file.
constexpr size_t kLongestPath = kRegistrationPathSize - 1;

// Finds the word anywhere in the style, ignoring case, so "bold" is also found in "SemiBold" and
// "light" in "ExtraLight".
bool has_word(const std::string &style, const char *word) {
  return strcasestr(style.c_str(), word) != nullptr;
}

// The weight class, unless the style's words plainly say otherwise (many
// fonts leave the class at 400 for every face).
int weight_of(FT_Face face, const std::string &style) {
  // The table belongs to the face and is null when the font has none. A class of 0 counts as
  // missing too, and both give 400.
  const TT_OS2 *os2 = (const TT_OS2 *)FT_Get_Sfnt_Table(face, FT_SFNT_OS2);
  int weight = os2 && os2->usWeightClass ? os2->usWeightClass : 400;
  bool heavy = (face->style_flags & FT_STYLE_FLAG_BOLD) || has_word(style, "bold") ||
               has_word(style, "black") || has_word(style, "heavy");
  bool light = has_word(style, "light") || has_word(style, "thin");
  // The words count only where the class does not lean their way already: 400 with "Bold" becomes
  // 700, but 600 with "SemiBold" stays 600 and 200 with "ExtraLight" stays 200. At exactly 400 a
  // heavy word wins over a light one.
  if (weight <= 400 && heavy) return 700;
  if (weight >= 400 && light) return 300;
  return weight;
}

bool slanted(FT_Face face, const std::string &style) {
  return (face->style_flags & FT_STYLE_FLAG_ITALIC) || has_word(style, "italic") ||
         has_word(style, "oblique");
}

}  // namespace

namespace {

std::vector<std::string> words_of(const std::string &text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

}  // namespace

// The family, then the style's words that the family does not hold
// already ("DejaVu Sans Condensed" + "Condensed Bold" is "DejaVu Sans
// Condensed Bold", not "... Condensed Condensed Bold").
std::string FoundFont::Key() const {
  if (strcasecmp(names.style.c_str(), "Regular") == 0) return names.family;
  std::vector<std::string> family = words_of(names.family);
  std::string key = names.family;
  for (const std::string &word : words_of(names.style)) {
    // Words are compared whole and ignoring case, against the family's own words: "DejaVu Sans"
    // with "Bold Oblique" becomes "DejaVu Sans Bold Oblique".
    bool held = std::any_of(family.begin(), family.end(), [&](const std::string &f) {
      return strcasecmp(f.c_str(), word.c_str()) == 0;
    });
    if (!held) key += " " + word;
  }
  return key;
}

bool FontScan::AddArgument(const std::string &argument) {
  int index = (int)arguments_.size();
  arguments_.push_back(argument);
  // Kept in step with arguments_, even for an argument that fails below, because both are read
  // with the same index.
  fonts_per_argument_.push_back(0);
  char resolved[PATH_MAX];
  struct stat st;
  if (!realpath(argument.c_str(), resolved) || stat(resolved, &st) != 0) {
    ToolError("%s: %s", argument.c_str(), strerror(errno));
    failed_ = true;
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    // Opened once just to test it: an unreadable argument is the user's fault and sets failed_,
    // whereas List would only count it as an error.
    DIR *dir = opendir(resolved);
    if (!dir) {
      ToolError("%s: %s", argument.c_str(), strerror(errno));
      failed_ = true;
      return false;
    }
    closedir(dir);
    Walk(resolved, index);
    return !failed_;
  }
  if (!S_ISREG(st.st_mode)) {
    ToolError("%s: not a regular file or directory", argument.c_str());
    failed_ = true;
    return false;
  }
  // The resolved path is what gets catalogued; messages about a named file quote the argument as
  // it was typed.
  files_.push_back({resolved, index, true});
  return true;
}

// The entries of a directory in byte order; false after saying why and
// counting the error when it cannot be read.
bool FontScan::List(const std::string &dir, std::vector<std::string> *names) {
  DIR *d = opendir(dir.c_str());
  if (!d) {
    ToolError("%s: skipped: %s", dir.c_str(), strerror(errno));
    totals_.errors++;
    return false;
  }
  while (struct dirent *e = readdir(d))
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names->push_back(e->d_name);
  closedir(d);
  std::sort(names->begin(), names->end());
  return true;
}

// Depth first, files and directories in byte order, with the directories
// being read on a stack of its own: a deep tree costs memory, not the
// program's stack, and one deeper than kDeepestTree is refused whole.
void FontScan::Walk(const std::string &top, int argument) {
  struct Level {
    std::string dir;
    std::vector<std::string> names;
    size_t next = 0;
  };
  std::vector<Level> levels(1);
  levels[0].dir = top;
  if (!List(top, &levels[0].names)) return;
  while (!levels.empty()) {
    Level &level = levels.back();
    // A finished directory is dropped here, and the loop goes on with its parent at the entry
    // after it.
    if (level.next == level.names.size()) {
      levels.pop_back();
      continue;
    }
    std::string child = level.dir + "/" + level.names[level.next++];
    struct stat st;
    // lstat does not follow links, so a link to a directory is not descended into and a cycle of
    // links cannot trap the walk. An entry that has vanished is passed over.
    if (lstat(child.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // The top is the first level, so 129 levels mean 128 directories below it, and one more is
      // refused. Files collected so far stay in files_, but failed_ makes Check return false.
      if (levels.size() > (size_t)kDeepestTree) {
        ToolError("%s: refused: %s lies more than %d directories below it",
                  arguments_[argument].c_str(), child.c_str(), kDeepestTree);
        failed_ = true;
        return;
      }
      Level below;
      below.dir = child;
      if (List(child, &below.names)) levels.push_back(std::move(below));
      continue;
    }
    char resolved[PATH_MAX];
    // Links to regular files are accepted under their target's path; broken links, links to
    // directories, FIFOs and devices are left out.
    if (!realpath(child.c_str(), resolved) || stat(resolved, &st) != 0 || !S_ISREG(st.st_mode))
      continue;
    files_.push_back({resolved, argument, false});
  }
}

void FontScan::ShowProgress(size_t done, bool last) const {
  if (!progress_) return;
  if (last) {
    fputs("\r\033[K", stderr);
  } else {
    fprintf(stderr, "\rvormask: checking font files: %zu of %zu", done, files_.size());
  }
  fflush(stderr);
}

void FontScan::Consider(const File &file) {
  FontOpener::Failure failure;
  FT_Face face = opener_->Open(file.path, 0, &failure);
  // A file that is no font is normal below a directory, so it is only counted further down. A
  // named one, or one that cannot be read, is reported here.
  if (!face && !(failure.not_a_font && !file.named)) {
    ToolError("%s: %s", file.named ? arguments_[file.argument].c_str() : file.path.c_str(),
              failure.why.c_str());
    if (file.named)
      failed_ = true;
    else
      totals_.errors++;
    return;
  }
  if (!face) {
    totals_.not_fonts++;
    return;
  }
  FoundFont found;
  found.path = file.path;
  found.names = RecordedNamesOf(face);
  found.weight = weight_of(face, found.names.style);
  found.slanted = slanted(face, found.names.style);
  // The names are held as strings of their own, so the face can be closed before any of the
  // refusals below return.
  FT_Done_Face(face);
  // The length is in bytes without the terminator: 259 still passes, 260 is refused.
  const char *refusal = found.path.size() > kLongestPath
                            ? "path longer than 259 bytes cannot be catalogued"
                        : found.names.family.empty() ? "the font has no family name" : nullptr;
  if (refusal) {
    ToolError("%s: %s", file.named ? arguments_[file.argument].c_str() : file.path.c_str(),
              refusal);
    if (file.named)
      failed_ = true;
    else
      totals_.errors++;
    return;
  }
  fonts_per_argument_[file.argument]++;
  found_.push_back(found);
}

bool FontScan::Check(bool require_fonts) {
  for (size_t i = 0; i < files_.size(); i++) {
    if (i % 32 == 0) ShowProgress(i, false);
    Consider(files_[i]);
  }
  ShowProgress(files_.size(), true);
  for (size_t i = 0; i < arguments_.size(); i++) {
    struct stat st;
    // Needs the counts that the loop above has filled. Named files are left out, since Consider
    // has already reported those that fail.
    if (!require_fonts || fonts_per_argument_[i] || stat(arguments_[i].c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      continue;
    ToolError("%s: no fonts in this directory", arguments_[i].c_str());
    failed_ = true;
  }
  return !failed_;
}

std::vector<FoundFont> FontScan::Ordered() const {
  std::map<std::string, size_t> family_rank;
  std::set<std::string> paths;
  std::vector<FoundFont> ordered;
  for (const FoundFont &f : found_) {
    // Paths are resolved, so a font reached both by name and through its directory, or by a link,
    // is kept once, at its first place.
    if (!paths.insert(f.path).second) continue;  // named twice
    // emplace changes nothing for a family already present, so each family keeps the number it got
    // when first met: 0, 1, 2 and so on.
    family_rank.emplace(f.names.family, family_rank.size());
    ordered.push_back(f);
  }
  auto rank = [&](const FoundFont &f) {
    // False sorts before true, so weight 400 leads its family. Faces of 300 upright, 400 slanted,
    // 700 upright and 400 upright come out as 400 upright, 400 slanted, 300, 700.
    return std::make_tuple(family_rank.at(f.names.family), f.weight != 400, f.weight, f.slanted);
  };
  // Stable, so faces of equal rank stay in the order they were found.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [&](const FoundFont &a, const FoundFont &b) { return rank(a) < rank(b); });
  return ordered;
}
