#include "font_faces.hh"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "catalogue/face_names.hh"
#include "catalogue/freetype_library.hh"
#include "catalogue/freetype_face.hh"

namespace {

// The name table's family record id.
constexpr FT_UShort kFamilyNameId = 1;
// The catalogue's family field, terminator included.
constexpr size_t kFamilyFieldSize = 128;

// Whether the file can be read as a regular file; opening it without
// blocking keeps a FIFO from hanging the tool.
bool readable_regular_file(const std::string &path, std::string *why) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *why = strerror(errno);
    return false;
  }
  struct stat st;
  bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  if (!regular) *why = "not a regular file";
  return regular;
}

}  // namespace

RecordedNames RecordedNamesOf(FT_Face face) {
  RecordedNames names;
  char family[kFamilyFieldSize];
  if (FcSfntNameGet(face, kFamilyNameId, family, sizeof family))
    names.family = family;
  else if (face->family_name)
    names.family = face->family_name;
  names.style = face->style_name ? face->style_name : "Regular";
  return names;
}

// The library's own kind of instance, so that a font costs the tool no
// more memory than it costs a load (one block at most
// kFcFreeTypeLargestBlock).
FontOpener::FontOpener() {
  if (FcFreeTypeStart(&library_) != 0) library_ = nullptr;
}

FontOpener::~FontOpener() { FcFreeTypeStop(library_); }

FT_Face FontOpener::Open(const std::string &path, long index, Failure *failure) {
  *failure = Failure();
  if (!readable_regular_file(path, &failure->why)) return nullptr;
  // Opened as the library opens fonts: a FIFO or device swapped in after
  // the check above is refused instead of blocking the tool.
  FT_Face face = nullptr;
  if (FcFreeTypeOpenFace(library_, path.c_str(), index, &face) == 0) return face;
  failure->not_a_font = true;
  failure->why = "not a font file (FreeType cannot open it)";
  return nullptr;
}
