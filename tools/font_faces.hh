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

  // What kept a file from opening as a font.
  struct Failure {
    bool not_a_font = false;  // readable, but FreeType refuses its contents
    std::string why;          // as a user would put it: the system's reason
                              // (permission, missing), "not a regular file"
  };

  // Opens face `index` of `path`; null with *failure filled when it cannot.
  FT_Face Open(const std::string &path, long index, Failure *failure);

 private:
  FT_Library library_ = nullptr;
};

#endif
