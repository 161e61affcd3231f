#include "catalogue/catalogue.hh"

#include <string.h>

#include "base/alloc.hh"
#include "catalogue/cache_profile.hh"
#include "catalogue/face_names.hh"
#include "platform/file_status.hh"
#include "catalogue/font_file.hh"
#include "registration/key_listing.hh"
#include "catalogue/library_state.hh"
#include "catalogue/match_index.hh"
#include "catalogue/match_keys.hh"
#include "platform/platform.hh"
#include "base/strings.hh"
#include "registration/key_listing.hh"
#include "registration/registration.hh"

// The platform's status block is stored in the entry as it is; the names
// the record uses for its fields must stay those of the platform's layout.
static_assert(size_t{kEntryPathSize} == kRegistrationPathSize, "a registered path fits the record");
static_assert(size_t{kEntryStatusSize} == kFileStatusSize &&
                  size_t{kStatusChangeTag32} == kStatusChange32 &&
                  size_t{kStatusChangeTag64} == kStatusChange64 &&
                  size_t{kStatusFaceCountAt} == kStatusReservedFrom,
              "the entry's status block is the platform's");

namespace {

constexpr double kUpToDateSeconds = 30.0;

// A final ".OFM" (any case) names the metrics of a Type 1 font whose
// outlines are in the ".PFB" beside it; the F keeps its case.
void rewrite_metrics_name(char *path) {
  size_t length = strlen(path);
  if (length < 4) return;
  char *end = path + length - 4;
  if (end[0] != '.' || FcAsciiLower(end[1]) != 'o' || FcAsciiLower(end[2]) != 'f' ||
      FcAsciiLower(end[3]) != 'm')
    return;
  end[1] = 'P';
  end[3] = 'B';
}

bool append_entry(const FcFontEntry *block) {
  FcLibraryState &state = FcState();
  FcFontEntry *entry = (FcFontEntry *)FcAlloc(sizeof(FcFontEntry));
  if (!entry) return false;
  memcpy(entry, block, kEntryStoredSize);
  entry->stored_next = 0;
  entry->next = nullptr;
  memset(&entry->keys, 0, sizeof entry->keys);
  if (state.tail)
    state.tail->next = entry;
  else
    state.head = entry;
  state.tail = entry;
  FcMatchKeysInit(entry);
  return true;
}

// Whether the stored record of the face is valid for the file as it is.
bool take_cached(const char *path, int32_t index, const unsigned char *fresh, FcFontEntry *block) {
  return FcCacheLookup(path, index, block) && FcCacheStatusEqual(fresh, block);
}

void release_catalogue() {
  FcMatchIndexForget();
  FcLibraryState &state = FcState();
  FcFontEntry *entry = state.head;
  while (entry) {
    FcFontEntry *next = entry->next;
    FcFree(entry);
    entry = next;
  }
  state.head = state.tail = nullptr;
}

void purge_and_close() {
  FcKeyList list = {(char *)FcAlloc(kKeyListStep), kKeyListStep};
  if (!list.buffer) {
    FcCacheProfileClose();
    return;
  }
  FcCachePurge(&list, FcState().head);
  FcFree(list.buffer);
  FcCacheProfileClose();
  FcState().load_time = FcPlatform()->now();
}

// Fills the block from an open face; false when no family name is found.
bool fill_from_face(FT_Face face, FcFontEntry *block, const char *path, int32_t index,
                    const unsigned char *status) {
  memset(block, 0, kEntryStoredSize);
  FcStrCopyBounded(block->path, kEntryPathSize, path);
  memcpy(block->status, status, kEntryStatusSize);
  FcStatusSetFaceCount(block->status, face->num_faces);
  if (!FcSfntNameGet(face, 1, block->family, kEntryNameSize)) {
    if (!face->family_name) return false;
    FcStrCopyBounded(block->family, kEntryNameSize, face->family_name);
  }
  FcStrCopyBounded(block->style, kEntryNameSize, face->style_name ? face->style_name : "Regular");
  block->index = index;
  return true;
}

// Face 0 of a file and the file's face count.  An unchanged file's face 0
// record carries the count; a face 0 that is filled anew is opened once
// for its record and its count.  Only when neither gives the count is the
// file opened to count its faces.  False: the file yields nothing.
// *stored: the count is the record's, not FreeType's.
bool first_face(const char *path, const unsigned char *fresh, FcFontEntry *block, bool *catalogued,
                long *count, bool *stored) {
  *catalogued = false;
  *stored = false;
  if (take_cached(path, 0, fresh, block)) {
    *catalogued = true;
    *stored = FcStatusFaceCount(block->status, count);
    if (*stored) return true;
    return FcFreeTypeCountFaces(FcState().freetype, path, count) == 0;
  }
  FT_Face face;
  if (FcFreeTypeOpenFace(FcState().freetype, path, 0, &face) != 0)
    return FcFreeTypeCountFaces(FcState().freetype, path, count) == 0;
  *count = face->num_faces;
  *catalogued = fill_from_face(face, block, path, 0, fresh);
  FT_Done_Face(face);
  if (*catalogued) FcCacheStore(path, 0, block);
  return true;
}

}  // namespace

FcBool FcFontEntryFill(FcFontEntry *block, const char *path, int32_t index,
                       const unsigned char *status) {
  FT_Face face;
  if (FcFreeTypeOpenFace(FcState().freetype, path, index, &face) != 0) return 0;
  bool filled = fill_from_face(face, block, path, index, status);
  FT_Done_Face(face);
  if (filled) FcCacheStore(path, index, block);
  return filled;
}

// The file's status is taken once, before anything is read from it: it
// is what every face of the file is compared with and filled from.  A file
// whose status cannot be read yields no face.
void FcScanFontFile(char *path) {
  rewrite_metrics_name(path);
  unsigned char fresh[kEntryStatusSize];
  if (FcPlatform()->file_status(path, fresh) != 0 || !FcStatusIsRegular(fresh)) return;
  FcFontEntry block;
  bool catalogued;
  bool unconfirmed;
  long count = 0;
  if (!first_face(path, fresh, &block, &catalogued, &count, &unconfirmed)) return;
  if (catalogued && !append_entry(&block)) return;
  for (long i = 1; i < count && i <= INT32_MAX; i++) {
    if (!take_cached(path, (int32_t)i, fresh, &block) &&
        !FcFontEntryFill(&block, path, (int32_t)i, fresh)) {
      // A stored count is outside input: before trying further faces that
      // may not exist, take the file's own count.
      if (unconfirmed) FcFreeTypeCountFaces(FcState().freetype, path, &count);
      unconfirmed = false;
      continue;
    }
    if (!append_entry(&block)) return;
  }
}

FcBool FcInit(void) {
  FcLibraryState &state = FcState();
  FT_Library freetype;
  if (FcFreeTypeStart(&freetype) != 0) return 0;
  state.freetype = freetype;
  FcCacheProfileOpen();
  FcMatchIndexForget();
  state.head = state.tail = nullptr;
  FcRegistrationList fonts;
  if (FcRegistrationRead(&fonts) == kRegistrationNoMemory) {
    FcCacheProfileClose();
    return 0;
  }
  // A path that does not fit the record is left out: cutting it could
  // name another file.
  for (size_t i = 0; i < fonts.count; i++) {
    char path[kEntryPathSize];
    if (!fonts.fonts[i].path[0]) continue;
    memcpy(path, fonts.fonts[i].path, sizeof path);
    FcScanFontFile(path);
  }
  FcRegistrationListFree(&fonts);
  purge_and_close();
  // Without memory for it now, the first match builds the index.
  FcMatchIndexRefresh();
  state.config = FcAlloc(1);
  return 1;
}

void FcFini(void) {
  FcLibraryState &state = FcState();
  if (state.freetype) {
    FT_Done_FreeType(state.freetype);
    state.freetype = nullptr;
  }
  FcFree(state.config);
  state.config = nullptr;
  release_catalogue();
}

FcBool FcInitReinitialize(void) {
  FcLibraryState &state = FcState();
  // Made while the old token exists, so the new one never has its address.
  void *token = FcAlloc(1);
  FcFini();
  FcBool result = FcInit();
  FcFree(state.config);
  state.config = token;
  return result;
}

FcBool FcInitBringUptoDate(void) {
  double elapsed = difftime(FcPlatform()->now(), FcState().load_time);
  if (elapsed <= kUpToDateSeconds) return 1;
  return FcInitReinitialize();
}

FcBool FcConfigUptoDate(FcConfig *) { return 1; }

FcConfig *FcConfigGetCurrent(void) { return (FcConfig *)FcState().config; }
