#include "compat/face_store.hh"

#include "base/alloc.hh"
#include "catalogue/freetype_face.hh"
#include "catalogue/freetype_library.hh"
#include "catalogue/library_state.hh"
#include "lang/charset.hh"

namespace {

struct FaceStore {
  int count, room;
  FcFaceKept *kept;
};

void release_store(void *attached) {
  FaceStore *store = (FaceStore *)attached;
  for (int i = 0; i < store->count; i++) {
    // A kept set is marked constant, so that clients cannot release it.
    if (FcCharSet *set = store->kept[i].charset) {
      set->ref = 1;
      FcCharSetRelease(set);
    }
    FcFree(store->kept[i].fullname);
  }
  FcFree(store->kept);
  FcFree(store);
}

FaceStore *store_of(FcCatalogue *catalogue) {
  if (!catalogue->attached) {
    catalogue->attached = FcAllocZero(1, sizeof(FaceStore));
    if (catalogue->attached) catalogue->release_attached = release_store;
  }
  return (FaceStore *)catalogue->attached;
}

bool grow(FaceStore *store) {
  if (store->count < store->room) return true;
  int room = store->room ? store->room * 2 : 16;
  FcFaceKept *kept = (FcFaceKept *)FcReallocArray(store->kept, (size_t)room, sizeof(FcFaceKept));
  if (!kept) return false;
  store->kept = kept;
  store->room = room;
  return true;
}

}  // namespace

FcFaceKept *FcFaceKeptOf(FcCatalogue *catalogue, const FcFontEntry *entry) {
  FaceStore *store = store_of(catalogue);
  if (!store) return nullptr;
  for (int i = 0; i < store->count; i++)
    if (store->kept[i].entry == entry) return &store->kept[i];
  if (!grow(store)) return nullptr;
  FcFaceKept *kept = &store->kept[store->count++];
  *kept = FcFaceKept{entry, nullptr, nullptr, false};
  return kept;
}

bool FcFaceRead(const FcFontEntry *entry, bool (*read)(FT_Face face, void *context),
                void *context) {
  long failures = FcAllocFailures();
  FT_Library library = FcLibraryFreeType(), own = nullptr;
  if (!library && FcFreeTypeStart(&own) == 0) library = own;
  bool ok = library != nullptr;
  FT_Face face = nullptr;
  if (ok && FcFreeTypeOpenFace(library, entry->path, entry->index, &face) == 0) {
    ok = read(face, context);
    FT_Done_Face(face);
  }
  FcFreeTypeStop(own);
  return ok && FcAllocFailures() == failures;
}
