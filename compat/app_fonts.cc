// Application fonts: font files a process adds for itself alone.  Nothing
// is written to the user profile.  Their faces follow the registered ones
// in the catalogue, in the order added, and every load adds them again
// (read afresh from their files) until FcConfigAppFontClear.  Beside them
// the library keeps the application font set that FcConfigGetFonts hands
// out, for the patterns a client adds to it itself.
#include "vormask/compat.h"

#include <dirent.h>
#include <string.h>
#include <sys/stat.h>

#include "base/alloc.hh"
#include "base/str_set.hh"
#include "catalogue/catalogue.hh"
#include "catalogue/font_entry.hh"
#include "catalogue/freetype_face.hh"
#include "catalogue/freetype_library.hh"
#include "catalogue/library_state.hh"
#include "pattern/pattern.hh"
#include "platform/file_status.hh"
#include "platform/platform.hh"
#include "query/compat_hooks.hh"
#include "query/match.hh"

namespace {

FcStrSet *app_files;  // the files added, in order; null: none (zero at load)
FcFontSet *app_set;   // the application font set; null until first asked for

// Folders deeper than this below the one added are not walked.
constexpr int kMaxDepth = 16;

// Appends the faces of `path` to the catalogue; the number appended.
long append_file_faces(FcCatalogue *catalogue, FT_Library freetype, const char *path) {
  unsigned char status[kFileStatusSize];
  if (FcPlatform()->file_status(path, status) != 0 || !FcStatusIsRegular(status)) return 0;
  long count = 0, appended = 0;
  if (FcFreeTypeCountFaces(freetype, path, &count) != 0) return 0;
  if (count > kFcFreeTypeFacesPerFile) count = kFcFreeTypeFacesPerFile;
  time_t now = FcPlatform()->now();
  for (long index = 0; index < count; index++) {
    FT_Face face = nullptr;
    if (FcFreeTypeOpenFace(freetype, path, index, &face) != 0) continue;
    FcFontEntry record;
    memset(&record, 0, sizeof record);
    bool filled = FcFontEntryFromFace(&record, face, path, (int32_t)index, status, now);
    FT_Done_Face(face);
    if (filled && FcCatalogueAppend(catalogue, &record)) appended++;
  }
  return appended;
}

void append_app_faces(FcCatalogue *catalogue, FT_Library freetype) {
  if (!app_files || !catalogue || !freetype) return;
  for (int i = 0; i < app_files->num; i++)
    append_file_faces(catalogue, freetype, (const char *)app_files->strs[i]);
}

// Whether the file holds at least one face the library can catalogue.
bool is_font(FT_Library freetype, const char *path) {
  FcCatalogue *trial = FcCatalogueCreate(1);
  bool font = trial && append_file_faces(trial, freetype, path) > 0;
  FcCatalogueRelease(trial);
  return font;
}

// Adds a font file: recorded for every later load, and its faces appended
// to the catalogue in force, whose match index is built again.
bool add_file(FT_Library freetype, const char *path) {
  if (app_files && FcStringSetMember(app_files, (const FcChar8 *)path)) return true;
  if (!is_font(freetype, path)) return false;
  if (!app_files) app_files = FcStringSetCreate();
  if (!FcStringSetAdd(app_files, (const FcChar8 *)path)) return false;
  FcState().append_faces = append_app_faces;
  FcCatalogue *catalogue = FcState().catalogue;
  if (catalogue && append_file_faces(catalogue, freetype, path) > 0) {
    FcFree(catalogue->index);
    catalogue->index = nullptr;
  }
  return true;
}

// The fonts of a folder and of the folders below it, in name order as
// readdir gives them; the number of files added.
long add_dir(FT_Library freetype, const char *dir, int depth) {
  DIR *d = opendir(dir);
  if (!d) return 0;
  long added = 0;
  size_t length = strlen(dir);
  while (struct dirent *e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    size_t size = length + 1 + strlen(e->d_name) + 1;
    if (size > kEntryPathSize) continue;
    char path[kEntryPathSize];
    memcpy(path, dir, length);
    path[length] = '/';
    memcpy(path + length + 1, e->d_name, size - length - 1);
    struct stat st;
    if (lstat(path, &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (depth < kMaxDepth) added += add_dir(freetype, path, depth + 1);
    } else if (add_file(freetype, path)) {
      added++;
    }
  }
  closedir(d);
  return added;
}

// The library's FreeType, or one started for the call (stopped by the
// caller with FcFreeTypeStop(*own)).
FT_Library freetype_for_call(FT_Library *own) {
  *own = nullptr;
  if (FT_Library library = FcLibraryFreeType()) return library;
  return FcFreeTypeStart(own) == 0 ? *own : nullptr;
}

bool fits(const FcChar8 *path) { return path && strlen((const char *)path) < kEntryPathSize; }

}  // namespace

FcBool FcConfigAppFontAddFile(FcConfig *, const FcChar8 *file) {
  if (!fits(file)) return FcFalse;
  FT_Library own, freetype = freetype_for_call(&own);
  bool added = freetype && add_file(freetype, (const char *)file);
  FcFreeTypeStop(own);
  return added;
}

FcBool FcConfigAppFontAddDir(FcConfig *, const FcChar8 *dir) {
  if (!fits(dir)) return FcFalse;
  FT_Library own, freetype = freetype_for_call(&own);
  bool added = freetype && add_dir(freetype, (const char *)dir, 0) > 0;
  FcFreeTypeStop(own);
  return added;
}

// Like the system set, asking for it starts the library.  The patterns in
// it are the client's: listing and matching read the catalogue alone.
FcFontSet *FcApplicationFontSet(void) {
  if (!FcLibraryStarted()) return nullptr;
  if (!app_set) app_set = FcFontSetCreate();
  return app_set;
}

// The entry sits in a catalogue of its own, which the pattern's link keeps
// and releases with the pattern.
void FcFreeTypeQueryLink(FcPattern *pattern, FT_Face face, const char *file, int id) {
  unsigned char status[kFileStatusSize];
  if (!fits((const FcChar8 *)file) || FcPlatform()->file_status(file, status) != 0) return;
  FcCatalogue *own = FcCatalogueCreate(1);
  if (!own) return;
  FcFontEntry record;
  memset(&record, 0, sizeof record);
  if (FcFontEntryFromFace(&record, face, file, id, status, FcPlatform()->now())) {
    if (FcFontEntry *entry = FcCatalogueAppend(own, &record))
      FcPatternLinkEntry(pattern, own, entry);
  }
  FcCatalogueRelease(own);
}

void FcConfigAppFontClear(FcConfig *) {
  FcFontSetDestroy(app_set);
  app_set = nullptr;
  if (!app_files) return;
  FcStringSetDestroy(app_files);
  app_files = nullptr;
  FcState().append_faces = nullptr;
  if (FcConfigGetCurrent()) FcInitReinitialize();
}
