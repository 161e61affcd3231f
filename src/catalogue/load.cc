// The load: FcInit and the calls that start, reload and stop the library.
// A load builds a new catalogue aside, in a load context that it passes
// down, and installs the catalogue in the library state only when it ends.
// FreeType is started by the first face a load must open, and then kept
// until FcFini: a warm start whose records are all current needs none.
#include <string.h>

#include "base/alloc.hh"
#include "base/strings.hh"
#include "catalogue/cache_profile.hh"
#include "catalogue/catalogue.hh"
#include "catalogue/freetype_face.hh"
#include "catalogue/freetype_library.hh"
#include "catalogue/library_state.hh"
#include "catalogue/match_index.hh"
#include "platform/file_status.hh"
#include "platform/platform.hh"
#include "registration/registration.hh"
#include "vormask/fontconfig.h"

static_assert(size_t{kEntryPathSize} == kRegistrationPathSize, "a registered path fits the record");

namespace {

constexpr double kUpToDateSeconds = 30.0;
// Files whose statuses are queried in one batch: enough for the batch to
// pay for its threads, few enough that it stays small (224 KiB).
constexpr size_t kStatusSlice = 1024;

// The registered files' statuses, queried a slice ahead of the scan: the
// first slice while the cache is read, each next one while the files of
// the slice before are scanned.  Two slices of answers take turns.
struct StatusesAhead {
  FcStatusQuery *queries;  // two slices; null: each file is queried when scanned
  size_t slice;
  size_t first, end;  // the registered fonts the batch under way is for
  bool pending;       // that batch is not finished yet
  FcStatusBatch batch;
};

// What one load works with, passed down the load.  The load owns all of
// it until it ends; then the catalogue passes to the library state.
struct LoadContext {
  FcCacheProfile cache;     // the cache profile, open while the load runs
  FcStatusCursor status;    // the directory of the last status query
  time_t started;           // when the load began, for records of fresh files
  FcCatalogue *catalogue;   // the catalogue being built
  StatusesAhead *statuses;  // the status batches, whose helpers hold folders open
  // A font could not be opened for want of descriptors, or FreeType could
  // not start to read it: the catalogue may lack its faces, so nothing is
  // purged and the load time stays, as after a registration that could
  // not be read whole.
  bool incomplete;
};

// Finishes the status batch under way, if any.
void finish_statuses(StatusesAhead &ahead) {
  if (!ahead.pending) return;
  FcPlatform()->file_status_finish(&ahead.batch);
  ahead.pending = false;
}

// Opens a face as FcFreeTypeOpenFace does, with the library's FreeType,
// which the first open starts.  A FreeType that cannot start fails the
// open as descriptors running out do: a failure of the moment, which says
// nothing of the file, so the face is not stored and the load is
// incomplete.  A file that could not be opened for want of descriptors
// is tried again once the status queries hold none: each helper holds a
// folder open until it is done with the batch under way.  If it still
// cannot be opened, the load is incomplete.
FT_Error open_face(LoadContext &load, const char *path, long index, FT_Face *face) {
  FT_Library freetype = FcLibraryFreeType();
  if (!freetype) {
    load.incomplete = true;
    return kFcFreeTypeNoResources;
  }
  FT_Error error = FcFreeTypeOpenFace(freetype, path, index, face);
  if (error != kFcFreeTypeNoResources) return error;
  if (load.statuses) finish_statuses(*load.statuses);
  FcPlatform()->file_status_done(&load.status);
  error = FcFreeTypeOpenFace(freetype, path, index, face);
  if (error == kFcFreeTypeNoResources) load.incomplete = true;
  return error;
}

// The number of faces in the file, as FcFreeTypeCountFaces gives it.
FT_Error count_faces(LoadContext &load, const char *path, long *count) {
  FT_Face face;
  FT_Error error = open_face(load, path, -1, &face);
  if (error) return error;
  *count = face->num_faces;
  FT_Done_Face(face);
  return 0;
}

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

// The stored record of the face, in its arena slot, when it is valid for
// the file as it is; else null.  It may be a remembered failure.
FcFontEntry *take_cached(LoadContext &load, const char *path, int32_t index,
                         const unsigned char *fresh) {
  FcFontEntry *record = FcCacheLookup(&load.cache, path, index);
  return record && FcFontEntryCurrent(record, fresh) ? record : nullptr;
}

// What opening a face anew found out.
enum class Verdict {
  kFace,     // filled and stored
  kNoFace,   // FreeType refuses it, or it has no family: so it stays while
             // the file is unchanged, and is remembered
  kUnknown,  // the file could not be opened, descriptors ran out or memory
             // was refused: the next load tries again
};

Verdict failed_open(FT_Error error, long refusals) {
  bool transient = error == FT_Err_Cannot_Open_Resource || error == kFcFreeTypeNoResources ||
                   FcAllocFailures() != refusals;
  return transient ? Verdict::kUnknown : Verdict::kNoFace;
}

// Fills the block from face `index` opened anew and stores it.  Memory
// refused meanwhile may have left FreeType's face without some of its
// names, or the name table unread: such a record would be wrong and
// stored for good, so the face is not catalogued this time.  *count (when
// given): the file's face count, once the face is open.
Verdict fill_entry(LoadContext &load, FcFontEntry *block, const char *path, int32_t index,
                   const unsigned char *status, long *count) {
  long refusals = FcAllocFailures();
  FT_Face face;
  FT_Error error = open_face(load, path, index, &face);
  if (error) return failed_open(error, refusals);
  if (count) *count = face->num_faces;
  bool filled = FcFontEntryFromFace(block, face, path, index, status, load.started);
  FT_Done_Face(face);
  if (FcAllocFailures() != refusals) return Verdict::kUnknown;
  if (!filled) return Verdict::kNoFace;
  FcCacheStore(&load.cache, path, index, block);
  return Verdict::kFace;
}

// Stores that face `index` gives no catalogued face while the file keeps
// its status, so that the next load opens it no more; the purge keeps it.
void remember_no_face(LoadContext &load, const char *path, int32_t index,
                      const unsigned char *status, long count) {
  FcFontEntry failure;
  FcFontEntryNoFace(&failure, path, index, status, count, load.started);
  FcCacheStore(&load.cache, path, index, &failure);
  FcCacheKeep(&load.cache, path, index);
}

// Face 0 of a file and the file's face count.  An unchanged file's face 0
// record carries the count (a remembered failure of face 0 too); a face 0
// that is filled anew is opened once for its record and its count.  Only
// when face 0 does not open is the file opened to count its faces.  False:
// the file yields nothing.  *record: face 0's record, its cached slot or
// `block` filled anew; null when face 0 is not catalogued.  *stored: the
// count is the record's, not FreeType's.
bool first_face(LoadContext &load, const char *path, const unsigned char *fresh, FcFontEntry *block,
                FcFontEntry **record, long *count, bool *stored) {
  *record = nullptr;
  *stored = false;
  FcFontEntry *cached = take_cached(load, path, 0, fresh);
  if (cached && FcFontEntryFaceCount(cached, count)) {
    *stored = true;
    if (FcFontEntryIsFace(cached))
      *record = cached;
    else
      FcCacheKeep(&load.cache, path, 0);
    return *count > 0;
  }
  if (cached && FcFontEntryIsFace(cached)) {  // stored by a library that kept no count
    *record = cached;
    return count_faces(load, path, count) == 0;
  }
  *count = 0;
  Verdict verdict = fill_entry(load, block, path, 0, fresh, count);
  if (verdict == Verdict::kFace) {
    *record = block;
    return true;
  }
  if (*count > 0) {  // face 0 opened, but gives no catalogued face
    if (verdict == Verdict::kNoFace) remember_no_face(load, path, 0, fresh, *count);
    return true;
  }
  long refusals = FcAllocFailures();
  FT_Error error = count_faces(load, path, count);
  if (verdict == Verdict::kUnknown || (error && failed_open(error, refusals) == Verdict::kUnknown))
    return error == 0;
  if (error) *count = 0;
  remember_no_face(load, path, 0, fresh, *count);
  return *count > 0;
}

// Adds a record to the catalogue: a cached one from its arena slot, one
// filled anew as a copy.  False when the arena cannot grow.
bool catalogue_record(LoadContext &load, FcFontEntry *record, const FcFontEntry *block) {
  if (record == block) return FcCatalogueAppend(load.catalogue, block) != nullptr;
  return FcCatalogueAdopt(load.catalogue, record) != nullptr;
}

// The faces of a file that a load reads (kFcFreeTypeFacesPerFile at most).
long faces_read(long count) {
  return count < (long)kFcFreeTypeFacesPerFile ? count : (long)kFcFreeTypeFacesPerFile;
}

// Catalogues every face of the regular file at `path`, up to the bound of
// faces read.  The file's status is taken once, before anything is read
// from it: it is what every face of the file is compared with and filled
// from.  `known` is that status from the load's batch; null: it is queried
// here.  A file whose status cannot be read yields no face; without
// memory for an entry the rest of the file is skipped.
void scan_font_file(LoadContext &load, const char *path, const FcStatusQuery *known) {
  unsigned char queried[kFileStatusSize];
  const unsigned char *fresh = known ? known->status : queried;
  int result = known ? known->result : FcPlatform()->file_status_near(&load.status, path, queried);
  if (result != 0 || !FcStatusIsRegular(fresh)) return;
  FcFontEntry block;
  FcFontEntry *record;
  bool unconfirmed;
  long count = 0;
  if (!first_face(load, path, fresh, &block, &record, &count, &unconfirmed)) return;
  if (record && !catalogue_record(load, record, &block)) return;
  for (long i = 1; i < faces_read(count); i++) {
    record = take_cached(load, path, (int32_t)i, fresh);
    if (record && !FcFontEntryIsFace(record)) {
      FcCacheKeep(&load.cache, path, (int32_t)i);
      continue;
    }
    Verdict verdict = Verdict::kFace;
    if (!record) verdict = fill_entry(load, &block, path, (int32_t)i, fresh, nullptr);
    if (!record && verdict == Verdict::kFace) record = &block;
    if (!record) {
      // A stored count is outside input: before trying further faces that
      // may not exist, take the file's own count.
      if (unconfirmed) count_faces(load, path, &count);
      unconfirmed = false;
      if (verdict == Verdict::kNoFace && i < faces_read(count))
        remember_no_face(load, path, (int32_t)i, fresh, count);
      continue;
    }
    if (!catalogue_record(load, record, &block)) return;
  }
}

// The answers of the batch for the fonts from `first`: the half of the
// queries that slice takes.
FcStatusQuery *answers_for(const StatusesAhead &ahead, size_t first) {
  return ahead.queries ? ahead.queries + (first / ahead.slice % 2) * ahead.slice : nullptr;
}

// Rewrites the metrics names of the registered paths of the slice from
// `first` in the load's own list and, given room for them, starts the
// query of the statuses of the files named, in list order.
void start_slice(StatusesAhead &ahead, FcRegistrationList &fonts, size_t first) {
  size_t end = fonts.count - first < ahead.slice ? fonts.count : first + ahead.slice;
  FcStatusQuery *queries = answers_for(ahead, first);
  size_t named = 0;
  for (size_t i = first; i < end; i++) {
    char *path = fonts.paths[i];
    if (!path[0]) continue;
    rewrite_metrics_name(path);
    if (queries) queries[named].path = path;
    named++;
  }
  ahead.first = first;
  ahead.end = end;
  if (!queries) return;
  FcPlatform()->file_status_start(&ahead.batch, queries, named);
  ahead.pending = true;
}

// Starts the statuses of the first slice.  Without memory for the
// answers, each file's status is queried when it is scanned.
void start_statuses(StatusesAhead &ahead, FcRegistrationList &fonts) {
  ahead = {};
  if (fonts.count == 0) return;
  ahead.slice = fonts.count < kStatusSlice ? fonts.count : kStatusSlice;
  size_t halves = fonts.count > ahead.slice ? 2 : 1;
  ahead.queries = (FcStatusQuery *)FcReallocArray(nullptr, halves * ahead.slice, sizeof(FcStatusQuery));
  start_slice(ahead, fonts, 0);
}

// Scans the registered files slice by slice, each once its statuses are
// in and the next slice's are under way.  A path that does not fit the
// record is left out (empty in the list): cutting it could name another
// file.
void scan_registered(LoadContext &load, FcRegistrationList &fonts, StatusesAhead &ahead) {
  while (ahead.first < ahead.end) {
    size_t first = ahead.first, end = ahead.end;
    finish_statuses(ahead);
    ahead.first = ahead.end;
    if (end < fonts.count) start_slice(ahead, fonts, end);
    FcStatusQuery *answers = answers_for(ahead, first);
    size_t answered = 0;
    for (size_t i = first; i < end; i++) {
      if (!fonts.paths[i][0]) continue;
      scan_font_file(load, fonts.paths[i], answers ? &answers[answered++] : nullptr);
    }
  }
  FcPlatform()->file_status_end(&ahead.batch);
  FcFree(ahead.queries);
}

// Strikes the catalogue's keys from the cache and closes it.  Only a load
// that read the whole registration and the whole cache, and opened every
// font it had to, knows which keys are stale: after any other, nothing is
// purged and the load time stays, so that the next FcInitBringUptoDate
// loads again.
void purge_and_close(LoadContext &load, FcStoreStatus registration) {
  bool purged = registration == kStoreOk && !load.incomplete &&
                FcCachePurge(&load.cache, FcCatalogueFirst(load.catalogue));
  FcCacheProfileClose(&load.cache);
  if (purged) FcState().load_time = FcPlatform()->now();
}

// Ends a load: its catalogue (null: empty) replaces the library's, whose
// reference is dropped.
void install(LoadContext *load) {
  FcLibraryState &state = FcState();
  FcCatalogueRelease(state.catalogue);
  state.catalogue = load->catalogue;
}

// The earlier token goes only after the new one exists, so the two never
// share an address.
void replace_token() {
  FcLibraryState &state = FcState();
  void *token = FcAlloc(1);
  FcFree(state.config);
  state.config = token;
}

}  // namespace

FcBool FcInit(void) {
  LoadContext load = {};
  FcState().started = true;
  load.cache = FcCacheProfileOpen();
  load.started = FcPlatform()->now();
  FcRegistrationList fonts;
  FcStoreStatus registration = FcRegistrationReadPaths(&fonts);
  // A listing cut before its first font had no memory to start with.
  if (registration != kStoreCut || fonts.count) load.catalogue = FcCatalogueCreate(fonts.count);
  if (!load.catalogue) {
    // The load fails with the catalogue empty.
    FcRegistrationListFree(&fonts);
    FcCacheProfileClose(&load.cache);
    install(&load);
    return 0;
  }
  StatusesAhead statuses;
  start_statuses(statuses, fonts);
  load.statuses = &statuses;
  FcCacheRead(&load.cache, load.catalogue);
  FcFreeTypeSeriesBegin();
  scan_registered(load, fonts, statuses);
  FcRegistrationListFree(&fonts);
  FcPlatform()->file_status_done(&load.status);
  purge_and_close(load, registration);
  if (FcState().append_faces) FcState().append_faces(load.catalogue, FcLibraryFreeType());
  FcFreeTypeSeriesEnd();
  // Without memory for it now, the first match builds the index.
  FcMatchIndexOf(load.catalogue);
  install(&load);
  replace_token();
  return 1;
}

void FcFini(void) {
  FcLibraryState &state = FcState();
  FcFreeTypeStop(state.freetype);
  state.freetype = nullptr;
  state.started = false;
  FcFree(state.config);
  state.config = nullptr;
  FcCatalogueRelease(state.catalogue);
  state.catalogue = nullptr;
  FcPlatform()->release();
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
