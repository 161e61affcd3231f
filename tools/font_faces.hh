// Opening font files for the tool, and the names the catalogue records for
// their faces.  The tool runs its own FreeType instance, so that describing
// a file never starts the library (which reads the user profile and writes
// the cache profile).
#ifndef VORMASK_TOOL_FONT_FACES_HH
#define VORMASK_TOOL_FONT_FACES_HH

#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

// The family and style that a load records for a face: the family from the
// face's name table in the language LANG prefers, else FreeType's family;
// FreeType's style, else "Regular".  The family is empty when the face has
// none, and a load then leaves the face out.
struct RecordedNames {
  std::string family;
  std::string style;
};
RecordedNames RecordedNamesOf(FT_Face face);

// One FreeType instance for the life of the object.
//
// Ownership: faces opened through it are the caller's and must be closed
// (FT_Done_Face) before the object goes.
class FontOpener {
 public:
  FontOpener();
  ~FontOpener();
  FontOpener(const FontOpener &) = delete;
  FontOpener &operator=(const FontOpener &) = delete;
  bool ok() const { return library_ != nullptr; }
  FT_Library library() const { return library_; }

  // Opens face `index` of `path`.  On failure *why says what is wrong with
  // the file as a user would put it: the system's reason when it cannot be
  // opened or read (permission, missing), "not a regular file", or "not a
  // font file" when FreeType refuses its contents.
  FT_Face Open(const std::string &path, long index, std::string *why);

 private:
  FT_Library library_ = nullptr;
};

#endif
