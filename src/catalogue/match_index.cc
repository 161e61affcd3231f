#include "catalogue/match_index.hh"

#include <string.h>

#include "base/alloc.hh"
#include "base/hash.hh"
#include "base/strings.hh"
#include "catalogue/catalogue.hh"
#include "catalogue/font_entry.hh"
#include "catalogue/library_state.hh"

namespace {

// The index of a catalogue that does not exist: no entry, no family, and
// one empty slot.  Zero-initialised: no constructor runs at load.
uint32_t no_slot;
FcMatchIndex no_index;

uint32_t family_hash(const char *folded, uint32_t length) { return FcHashBytes(folded, length); }

// Files family number `f` under its squeezed spelling, after any earlier
// family of the same spelling.
void add_squeezed(FcMatchIndex *index, uint32_t f) {
  const FcIndexedFamily &family = index->families[f];
  uint32_t slot = FcSqueezedHash(family.folded, family.length) & index->slot_mask;
  while (index->squeezed_slots[slot]) slot = (slot + 1) & index->slot_mask;
  index->squeezed_slots[slot] = f + 1;
}

bool same_family(const FcIndexedFamily &family, const char *folded, uint32_t length) {
  return family.length == length && memcmp(family.folded, folded, length) == 0;
}

// The slot that holds the family spelt `folded`, or the empty slot where
// it belongs.
uint32_t find_slot(const FcMatchIndex &index, const char *folded, uint32_t length) {
  uint32_t slot = family_hash(folded, length) & index.slot_mask;
  while (index.slots[slot] && !same_family(index.families[index.slots[slot] - 1], folded, length))
    slot = (slot + 1) & index.slot_mask;
  return slot;
}

uint32_t slot_count_for(uint32_t entries) {
  uint32_t slots = 16;
  while (slots < 2 * entries) slots *= 2;
  return slots;
}

// Carves the arrays out of one block sized for `count` entries, with room
// for as many families as entries and `text` bytes of folded names.
FcMatchIndex *allocate(uint32_t count, uint32_t slot_count, size_t text) {
  const size_t size = sizeof(FcMatchIndex) + count * sizeof(FcFontEntry *) +
                      count * (sizeof(FcFamilyMasks) + sizeof(FcIndexedFamily)) +
                      (2 * (size_t)count + 2 * (size_t)slot_count) * sizeof(uint32_t) +
                      2 * (size_t)count + text;
  unsigned char *block = (unsigned char *)FcAlloc(size);
  if (!block) return nullptr;
  FcMatchIndex *index = (FcMatchIndex *)block;
  unsigned char *next = block + sizeof(FcMatchIndex);
  index->entries = (FcFontEntry **)next;
  next += count * sizeof(FcFontEntry *);
  index->masks = (FcFamilyMasks *)next;
  next += count * sizeof(FcFamilyMasks);
  index->families = (FcIndexedFamily *)next;
  next += count * sizeof(FcIndexedFamily);
  index->members = (uint32_t *)next;
  next += count * sizeof(uint32_t);
  index->family_of = (uint32_t *)next;
  next += count * sizeof(uint32_t);
  index->slots = (uint32_t *)next;
  memset(index->slots, 0, slot_count * sizeof(uint32_t));
  next += slot_count * sizeof(uint32_t);
  index->squeezed_slots = (uint32_t *)next;
  memset(index->squeezed_slots, 0, slot_count * sizeof(uint32_t));
  next += slot_count * sizeof(uint32_t);
  index->styles = next;
  next += count;
  index->weights = next;
  next += count;
  index->text = (char *)next;
  index->text_used = 0;
  index->slot_mask = slot_count - 1;
  index->count = count;
  index->family_count = 0;
  return index;
}

// Files the entry at `position` under its family, adding the family when
// it is new.
void add_entry(FcMatchIndex *index, uint32_t position, FcFontEntry *entry) {
  const FcMatchKeys &keys = entry->keys;
  index->entries[position] = entry;
  index->styles[position] = (uint8_t)keys.style_flags;
  index->weights[position] = (uint8_t)FcStyleWeight(entry->style);
  char folded[kMatchKeyFamilySize];
  const uint32_t length = FcFamilyFold(entry->family, folded);
  const uint32_t slot = find_slot(*index, folded, length);
  if (!index->slots[slot]) {
    FcIndexedFamily &family = index->families[index->family_count];
    index->masks[index->family_count] = {keys.family_letters, FcPairMask(folded, length)};
    family.length = length;
    family.count = 0;
    family.folded = index->text + index->text_used;
    memcpy(index->text + index->text_used, folded, length);
    index->text_used += length;
    index->slots[slot] = ++index->family_count;
  }
  index->family_of[position] = index->slots[slot] - 1;
  index->families[index->family_of[position]].count++;
}

// Lays the faces of each family side by side, in catalogue order.
void group_members(FcMatchIndex *index) {
  uint32_t first = 0;
  for (uint32_t f = 0; f < index->family_count; f++) {
    index->families[f].first = first;
    first += index->families[f].count;
    index->families[f].count = 0;
  }
  for (uint32_t position = 0; position < index->count; position++) {
    FcIndexedFamily &family = index->families[index->family_of[position]];
    index->members[family.first + family.count++] = position;
  }
}

FcMatchIndex *build(FcFontEntry *head) {
  uint32_t count = 0;
  for (FcFontEntry *e = head; e; e = e->next) count++;
  // Room for every family to be distinct and of the longest length; only
  // the bytes written are ever touched.
  FcMatchIndex *index =
      allocate(count, slot_count_for(count), (size_t)count * (kMatchKeyFamilySize - 1));
  if (!index) return nullptr;
  uint32_t position = 0;
  for (FcFontEntry *e = head; e; e = e->next) add_entry(index, position++, e);
  group_members(index);
  for (uint32_t f = 0; f < index->family_count; f++) add_squeezed(index, f);
  return index;
}

static_assert(kStyleWeightWords <= 0xff && kStyleSlantWords <= 0xff,
              "style flags fit the index's byte per entry");

}  // namespace

uint64_t FcPairMask(const char *folded, uint32_t length) {
  uint64_t mask = 0;
  for (uint32_t i = 1; i < length; i++)
    mask |= FcPairBit((unsigned char)folded[i - 1], (unsigned char)folded[i]);
  return mask;
}

const FcMatchIndex *FcMatchIndexOf(FcCatalogue *catalogue) {
  if (!catalogue) {
    no_index.slots = &no_slot;
    no_index.squeezed_slots = &no_slot;
    return &no_index;
  }
  if (!catalogue->index) catalogue->index = build(catalogue->head);
  return catalogue->index;
}

const FcMatchIndex *FcCurrentMatchIndex() { return FcMatchIndexOf(FcState().catalogue); }

int32_t FcMatchIndexFind(const FcMatchIndex &index, const FcFamilyKey &key) {
  if (!key.usable) return -1;
  const uint32_t slot = find_slot(index, key.upper, key.length);
  return index.slots[slot] ? (int32_t)index.slots[slot] - 1 : -1;
}

int32_t FcMatchIndexFindSqueezed(const FcMatchIndex &index, const char *name, size_t length) {
  uint32_t slot = FcSqueezedHash(name, length) & index.slot_mask;
  for (; index.squeezed_slots[slot]; slot = (slot + 1) & index.slot_mask) {
    const uint32_t f = index.squeezed_slots[slot] - 1;
    const FcIndexedFamily &family = index.families[f];
    if (FcSqueezedEqual(family.folded, family.length, name, length)) return (int32_t)f;
  }
  return -1;
}
