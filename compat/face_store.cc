/*
 * Finds or adds one record per catalogue entry, in an array that hangs on the catalogue and is
 * searched through a hash table of indices. FcFaceKeptOf hands out a new record empty; its caller
 * fills it, using FcFaceRead to open the face for the length of one callback. Records are not
 * removed singly: the hook set on the catalogue frees the whole store.
 */
#include "compat/face_store.hh"

#include <stdint.h>

#include "base/alloc.hh"
#include "catalogue/freetype_face.hh"
#include "catalogue/freetype_library.hh"
#include "catalogue/library_state.hh"
#include "lang/charset.hh"

namespace {

struct FaceStore {
  int count, room;
  FcFaceKept *kept;
  // Open addressing over `kept` by entry address, `room` * 2 slots
  // holding an index + 1 (0: empty), so that a client asking about every
  // face of a large catalogue does not walk the store each time.
  int *slots;
};

// The mask stands in for a modulus because slot_count is a power of two: room starts at 16 and
// doubles, so the first table has 32 slots and a mask of 31.
size_t slot_of(const FcFontEntry *entry, int slot_count) {
  uintptr_t key = (uintptr_t)entry;
  key ^= key >> 17;
  key *= (uintptr_t)0x9E3779B97F4A7C15ull;
  return (size_t)(key >> 7) & (size_t)(slot_count - 1);
}

// The slot that holds `entry`, or the empty one where it would go.
int *find_slot(const FaceStore *store, const FcFontEntry *entry) {
  const int slot_count = store->room * 2;
  // At most half the slots are in use, 16 records in 32 say, so the probe meets an empty slot and
  // ends.
  for (size_t at = slot_of(entry, slot_count);; at = (at + 1) & (size_t)(slot_count - 1)) {
    int *slot = &store->slots[at];
    if (*slot == 0 || store->kept[*slot - 1].entry == entry) return slot;
  }
}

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
  FcFree(store->slots);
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
  // The store's fields change only once both allocations have succeeded.
  int *slots = (int *)FcAllocZero((size_t)room * 2, sizeof(int));
  if (!slots) return false;
  FcFaceKept *kept = (FcFaceKept *)FcReallocArray(store->kept, (size_t)room, sizeof(FcFaceKept));
  if (!kept) {
    FcFree(slots);
    return false;
  }
  FcFree(store->slots);
  store->kept = kept;
  store->slots = slots;
  store->room = room;
  // A slot's position depends on the slot count, so each record is placed anew; its index stays
  // the same.
  for (int i = 0; i < store->count; i++) *find_slot(store, kept[i].entry) = i + 1;
  return true;
}

}  // namespace

FcFaceKept *FcFaceKeptOf(FcCatalogue *catalogue, const FcFontEntry *entry) {
  FaceStore *store = store_of(catalogue);
  if (!store) return nullptr;
  // Before the first growth there are no slots to probe.
  if (store->count) {
    int *slot = find_slot(store, entry);
    if (*slot) return &store->kept[*slot - 1];
  }
  // Growth replaces the slots, so the place for the new entry is looked up afterwards.
  if (!grow(store)) return nullptr;
  FcFaceKept *kept = &store->kept[store->count++];
  *kept = FcFaceKept{entry, nullptr, nullptr, false};
  *find_slot(store, entry) = store->count;
  return kept;
}

bool FcFaceRead(const FcFontEntry *entry, bool (*read)(FT_Face face, void *context),
                void *context) {
  long failures = FcAllocFailures();
  FT_Library library = FcLibraryFreeType(), own = nullptr;
  if (!library && FcFreeTypeStart(&own) == 0) library = own;
  bool ok = library != nullptr;
  FT_Face face = nullptr;
  // A face that fails to open leaves ok true; only a rise in the failure count then makes the
  // result false.
  if (ok && FcFreeTypeOpenFace(library, entry->path, entry->index, &face) == 0) {
    ok = read(face, context);
    FT_Done_Face(face);
  }
  FcFreeTypeStop(own);
  return ok && FcAllocFailures() == failures;
}
