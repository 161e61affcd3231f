// An in-memory font catalogue built from a table of (family, style) rows,
// installed as the library's catalogue for the lifetime of the object, so
// that matching and listing can be tested without font files or profiles.
#ifndef VORMASK_TEST_FIXTURE_CATALOGUE_HH
#define VORMASK_TEST_FIXTURE_CATALOGUE_HH

#include <stddef.h>

#include <initializer_list>
#include <string>
#include <vector>

struct FcCatalogue;
struct FcFontEntry;

namespace vmtest {

struct FaceRow {
  std::string family;
  std::string style;
};

// Entries are appended to a catalogue of their own, in row order, each
// with its match keys derived; entry i has the path "/fixture/<i>.ttf" and
// face index 0.  While the object lives the library holds a configuration
// token, so listing does not try to load the real catalogue.  The previous
// catalogue and token are put back afterwards, unless the library dropped
// the fixture's (FcFini or a load).  The catalogue's match index is built
// at once; a test that changes an entry afterwards calls DropMatchIndex,
// so that the next match builds it anew.
//
// Ownership: the object holds one reference to its catalogue and lends the
// library another.
class FixtureCatalogue {
 public:
  explicit FixtureCatalogue(const std::vector<FaceRow> &rows);
  FixtureCatalogue(std::initializer_list<FaceRow> rows)
      : FixtureCatalogue(std::vector<FaceRow>(rows)) {}
  ~FixtureCatalogue();
  FixtureCatalogue(const FixtureCatalogue &) = delete;
  FixtureCatalogue &operator=(const FixtureCatalogue &) = delete;

  size_t size() const { return entries_.size(); }
  void DropMatchIndex();
  FcFontEntry *entry(size_t i) const { return entries_.at(i); }
  // The row number of `entry`, or -1 when it is not one of ours.
  int RowOf(const FcFontEntry *entry) const;

 private:
  std::vector<FcFontEntry *> entries_;
  FcCatalogue *catalogue_;
  FcCatalogue *saved_catalogue_;
  void *saved_config_;
  void *config_;
};

}  // namespace vmtest

#endif
