/*
 * Keeps font entries in an arena of chunks and threads them into one list in the order they join.
 * A slot is taken from the newest chunk, filled, then linked: append does all three, while reserve
 * and adopt leave the filling to the caller in between. Linking derives the match keys and
 * discards the index, so an index has to be built after the last entry joins.
 */
#include "catalogue/catalogue.hh"

#include <assert.h>
#include <string.h>

#include "base/alloc.hh"

// A block of entries; chunks are never resized, so entries keep their
// addresses.
struct FcCatalogueChunk {
  FcCatalogueChunk *next;
  size_t used;
  size_t capacity;
  FcFontEntry entries[1];
};

namespace {

constexpr size_t kMinimumChunk = 16;

FcCatalogueChunk *new_chunk(size_t capacity) {
  if (capacity > (SIZE_MAX - sizeof(FcCatalogueChunk)) / sizeof(FcFontEntry)) return nullptr;
  // The struct already holds one entry, hence capacity - 1; next_slot asks for at least 16, so
  // this cannot wrap.
  size_t bytes = sizeof(FcCatalogueChunk) + (capacity - 1) * sizeof(FcFontEntry);
  FcCatalogueChunk *chunk = (FcCatalogueChunk *)FcAllocLarge(bytes);
  if (!chunk) return nullptr;
  chunk->next = nullptr;
  chunk->used = 0;
  chunk->capacity = capacity;
  return chunk;
}

// The first chunk holds what the registrations promise; each later one as
// many entries as came before, so that collections cost few chunks.
FcFontEntry *next_slot(FcCatalogue *catalogue) {
  FcCatalogueChunk *chunk = catalogue->chunks;
  if (!chunk || chunk->used == chunk->capacity) {
    // With 40 expected, successive chunks hold 40, 40, 80 and 160 entries; with 5, the minimum
    // makes them 16, 16 and 32.
    size_t capacity = chunk ? catalogue->slots : catalogue->expected;
    chunk = new_chunk(capacity < kMinimumChunk ? kMinimumChunk : capacity);
    if (!chunk) return nullptr;
    chunk->next = catalogue->chunks;
    catalogue->chunks = chunk;
  }
  catalogue->slots++;
  FcFontEntry *slot = &chunk->entries[chunk->used++];
  slot->next = nullptr;
  return slot;
}

// Tells a linked entry from a reserved slot, whose next is still null and which is not the tail.
// Filling a slot must therefore leave next alone.
bool is_entry(const FcCatalogue *catalogue, const FcFontEntry *slot) {
  return slot->next || slot == catalogue->tail;
}

// Makes the filled slot the last entry.
FcFontEntry *link(FcCatalogue *catalogue, FcFontEntry *entry) {
  entry->stored_next = 0;
  FcMatchKeysInit(&entry->keys, entry->family, entry->style);
  if (catalogue->tail)
    catalogue->tail->next = entry;
  else
    catalogue->head = entry;
  catalogue->tail = entry;
  catalogue->count++;
  // An index built before this entry no longer describes the catalogue.
  FcFree(catalogue->index);
  catalogue->index = nullptr;
  return entry;
}

}  // namespace

FcCatalogue *FcCatalogueCreate(size_t expected) {
  FcCatalogue *catalogue = (FcCatalogue *)FcAllocZero(1, sizeof(FcCatalogue));
  if (!catalogue) return nullptr;
  catalogue->ref = 1;
  catalogue->expected = expected;
  return catalogue;
}

void FcCatalogueReference(FcCatalogue *catalogue) {
  if (catalogue) catalogue->ref++;
}

void FcCatalogueRelease(FcCatalogue *catalogue) {
  if (!catalogue) return;
  assert(catalogue->ref > 0 && "a catalogue released more often than referenced");
  if (--catalogue->ref > 0) return;
  // Runs before the chunks are freed, while the entries still exist.
  if (catalogue->release_attached) catalogue->release_attached(catalogue->attached);
  FcCatalogueChunk *chunk = catalogue->chunks;
  while (chunk) {
    FcCatalogueChunk *next = chunk->next;
    FcFree(chunk);
    chunk = next;
  }
  FcFree(catalogue->index);
  FcFree(catalogue);
}

FcFontEntry *FcCatalogueAppend(FcCatalogue *catalogue, const FcFontEntry *record) {
  FcFontEntry *entry = next_slot(catalogue);
  if (!entry) return nullptr;
  memcpy(entry, record, kEntryStoredSize);
  return link(catalogue, entry);
}

FcFontEntry *FcCatalogueReserve(FcCatalogue *catalogue) { return next_slot(catalogue); }

FcFontEntry *FcCatalogueAdopt(FcCatalogue *catalogue, FcFontEntry *slot) {
  // Linking an entry a second time would point the tail back into the list, or at itself, and a
  // walk would never end.
  if (is_entry(catalogue, slot)) return FcCatalogueAppend(catalogue, slot);
  return link(catalogue, slot);
}
