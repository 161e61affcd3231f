// The font catalogue of one load: every face of every registered font
// file, one FcFontEntry each, in registration order and within a file in
// face order.
//
// Ownership: reference-counted.  The library holds one reference to the
// catalogue in force (library_state.hh); every pattern linked to one of
// its entries holds another, so a catalogue that a reload or FcFini
// replaced lives on, unchanged, until its last pattern is destroyed.
// Entries sit in the catalogue's arena: they are never moved, removed or
// re-ordered while it lives, and the only change ever made to one is the
// face index that FcPatternAddInteger writes through a linked pattern.
// The catalogue owns no FreeType instance: entries hold names and status
// only, and no face opened during a load outlives the call that opened it.
// Counts are plain integers: not synchronised.
#ifndef VORMASK_CATALOGUE_HH
#define VORMASK_CATALOGUE_HH

#include <stddef.h>
#include <stdint.h>

#include "base/internal.hh"
#include "catalogue/font_entry.hh"

struct FcCatalogueChunk;
struct FcMatchIndex;

struct FcCatalogue {
  int ref;
  uint32_t count;
  FcFontEntry *head;  // first entry along the next links; null when empty
  FcFontEntry *tail;
  FcCatalogueChunk *chunks;  // the arena, newest chunk first
  size_t expected;           // entries the arena was first sized for
  size_t slots;              // slots taken from the arena, entries or not
  FcMatchIndex *index;       // for matching: built once no entry is added any more
  // What a layer above keeps with the faces (the compat copy's character
  // sets and full names), released with the catalogue by
  // `release_attached`; null: none.
  void *attached;
  void (*release_attached)(void *attached);
};

// An empty catalogue whose arena is sized for `expected`
// entries (one per registration: most files hold one face); it grows in
// further chunks beyond that.  Reference count 1; null without memory.
FC_INTERNAL FcCatalogue *FcCatalogueCreate(size_t expected);
// One more reference; null is ignored.
FC_INTERNAL void FcCatalogueReference(FcCatalogue *catalogue);
// Drops one reference, releasing the arena with the last; null
// is ignored.
FC_INTERNAL void FcCatalogueRelease(FcCatalogue *catalogue);
// Appends a copy of the stored part of `record`, with its match
// keys derived; the new entry, or null when the arena cannot grow.
FC_INTERNAL FcFontEntry *FcCatalogueAppend(FcCatalogue *catalogue, const FcFontEntry *record);
// A slot of the arena that is not an entry yet, so that a stored
// record can be read into the place it will keep; null when the arena
// cannot grow.  A slot that never joins stays unused until the catalogue
// is released.
FC_INTERNAL FcFontEntry *FcCatalogueReserve(FcCatalogue *catalogue);
// Appends `slot` (reserved from this catalogue, its stored part
// filled) with its match keys derived; when the slot is an entry already
// (one file registered twice), appends a copy instead.  The entry, or
// null when the arena cannot grow for the copy.
FC_INTERNAL FcFontEntry *FcCatalogueAdopt(FcCatalogue *catalogue, FcFontEntry *slot);

// The first entry of `catalogue`, null when it is null or empty.
inline FcFontEntry *FcCatalogueFirst(const FcCatalogue *catalogue) {
  return catalogue ? catalogue->head : nullptr;
}

#endif
