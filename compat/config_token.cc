// The configuration token as clients hold it, the rescan interval, and the
// lists of font folders and configuration files.  The library has one
// configuration, the running library, and reads no configuration files.
#include "vormask/compat.h"

#include <string.h>

#include "base/alloc.hh"
#include "base/str_set.hh"
#include "catalogue/library_state.hh"
#include "query/compat_hooks.hh"
#include "query/match.hh"

// A list owns the set it walks.
struct _FcStrList {
  FcStrSet *set;
  int next;
};

namespace {

// References clients hold on the running library's token.  They only
// count: the library stops at FcFini alone.
long token_references;  // zero at load: no constructor runs

// The library's interval: FcInitBringUptoDate reloads after it.
constexpr int kRescanSeconds = 30;

// The resolution a request's points are taken at when it names no pixel
// size: the one at which the library's own default, 12 points, is 12.5
// pixels.  A pattern holds no "dpi" of the client's.
constexpr double kDefaultDpi = 75;

bool is_ours(FcConfig *config) { return !config || config == FcConfigGetCurrent(); }

// The running library's token with one more reference, starting the
// library when it is not running; null when it cannot start.
FcConfig *referenced_token() {
  if (!FcConfigGetCurrent() && !FcInit()) return nullptr;
  FcConfig *token = FcConfigGetCurrent();
  if (token) token_references++;
  return token;
}

FcStrList *list_over(FcStrSet *set) {
  if (!set) return nullptr;
  FcStrList *list = (FcStrList *)FcAllocZero(1, sizeof(FcStrList));
  if (!list) {
    FcStringSetDestroy(set);
    return nullptr;
  }
  list->set = set;
  return list;
}

// Adds the folder of `path` (up to its last separator; "/" for a file at
// the root).
bool add_folder(FcStrSet *folders, const char *path) {
  const char *slash = strrchr(path, '/');
  const char *backslash = strrchr(path, '\\');
  if (!slash || (backslash && backslash > slash)) slash = backslash;
  if (!slash) return true;
  size_t length = slash == path ? 1 : (size_t)(slash - path);
  FcChar8 *folder = (FcChar8 *)FcAlloc(length + 1);
  if (!folder) return false;
  memcpy(folder, path, length);
  folder[length] = '\0';
  bool added = FcStringSetAdd(folders, folder);
  FcFree(folder);
  return added;
}

}  // namespace

// Xft and Tk leave the pixel size to FcDefaultSubstitute: it follows the
// size asked for, not the library's one default.
double FcCompatDefaultPixelSize(double size) { return size * kDefaultDpi / 72; }

FcConfig *FcInitLoadConfig(void) { return referenced_token(); }

FcConfig *FcInitLoadConfigAndFonts(void) { return referenced_token(); }

FcConfig *FcConfigReference(FcConfig *config) {
  if (!is_ours(config)) return config;
  return referenced_token();
}

void FcConfigDestroy(FcConfig *config) {
  if (is_ours(config) && token_references > 0) token_references--;
}

FcBool FcConfigSetRescanInterval(FcConfig *, int seconds) { return seconds >= 0; }

int FcConfigGetRescanInterval(FcConfig *) { return kRescanSeconds; }

FcBlanks *FcConfigGetBlanks(FcConfig *) { return nullptr; }

const FcChar8 *FcConfigGetSysRoot(const FcConfig *) { return nullptr; }

FcBool FcConfigSubstituteWithPat(FcConfig *config, FcPattern *p, FcPattern *, FcMatchKind kind) {
  return FcConfigSubstitute(config, p, kind);
}

FcStrList *FcConfigGetFontDirs(FcConfig *) {
  if (!FcLibraryStarted()) return nullptr;
  FcStrSet *folders = FcStringSetCreate();
  if (!folders) return nullptr;
  for (const FcFontEntry *e = FcCatalogueFirst(FcState().catalogue); e; e = e->next) {
    if (add_folder(folders, e->path)) continue;
    FcStringSetDestroy(folders);
    return nullptr;
  }
  return list_over(folders);
}

FcStrList *FcConfigGetConfigFiles(FcConfig *) { return list_over(FcStringSetCreate()); }

FcChar8 *FcStrListNext(FcStrList *list) {
  if (!list || list->next >= list->set->num) return nullptr;
  return list->set->strs[list->next++];
}

void FcStrListFirst(FcStrList *list) {
  if (list) list->next = 0;
}

FcStrList *FcStrListCreate(FcStrSet *set) {
  if (!set) return nullptr;
  FcStrSet *copy = FcStringSetCreate();
  for (int i = 0; copy && i < set->num; i++) {
    if (FcStringSetAdd(copy, set->strs[i])) continue;
    FcStringSetDestroy(copy);
    return nullptr;
  }
  return list_over(copy);
}

void FcStrSetDestroy(FcStrSet *set) { FcStringSetDestroy(set); }

void FcStrListDone(FcStrList *list) {
  if (!list) return;
  FcStringSetDestroy(list->set);
  FcFree(list);
}
