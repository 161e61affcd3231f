// Character sets: a matched face's coverage, read through FreeType from
// its character map the first time a client asks and then kept with the
// catalogue for its life (face_store.hh), so that no load pays for it;
// the coverage of a face the client opened itself; and the tests, counts,
// copies and edits of a set.  A face's set belongs to the catalogue: it is
// marked constant, so a client that destroys it anyway destroys nothing.
#include "vormask/compat.h"

#include <string.h>

#include "base/alloc.hh"
#include "compat/face_store.hh"
#include "lang/charset.hh"
#include "pattern/pattern.hh"

namespace {

constexpr int kConstantRef = -1;

// The word of page `page`'s leaf that holds ucs4, and ucs4's bit in it.
uint32_t *word_of(const FcCharSet *set, int page, FcChar32 ucs4) {
  return &FcCharSetLeaf(set, page)->map[(ucs4 & 0xff) >> 5];
}
uint32_t bit_of(FcChar32 ucs4) { return 1u << (ucs4 & 31); }

bool add_char(FcCharSet *set, FcChar32 ucs4) {
  int page = FcCharSetFindPage(set, ucs4);
  if (page < 0) {
    FcCharLeaf *leaf = (FcCharLeaf *)FcAllocZero(1, sizeof(FcCharLeaf));
    if (!leaf) return false;
    page = ~page;
    if (!FcCharSetPlaceLeaf(set, ucs4, leaf, page)) {
      FcFree(leaf);
      return false;
    }
  }
  *word_of(set, page, ucs4) |= bit_of(ucs4);
  return true;
}

// The characters the face's Unicode map gives a glyph; a face without a
// Unicode map covers nothing.  False when memory runs out.
bool read_coverage(FT_Face face, void *context) {
  FcCharSet *set = (FcCharSet *)context;
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) return true;
  FT_UInt glyph = 0;
  for (FT_ULong c = FT_Get_First_Char(face, &glyph); glyph != 0;
       c = FT_Get_Next_Char(face, c, &glyph))
    if (c <= 0xFFFFFF && !add_char(set, (FcChar32)c)) return false;
  return true;
}

// The face's set, read now (a face that cannot be opened covers
// nothing); null when memory runs out.
FcCharSet *face_set(const FcFontEntry *entry) {
  FcCharSet *set = FcCharSetNew();
  if (set && FcFaceRead(entry, read_coverage, set)) return set;
  if (set) FcCharSetRelease(set);
  return nullptr;
}

}  // namespace

FcResult FcPatternGetCharSet(const FcPattern *p, const char *object, int id, FcCharSet **cs) {
  if (!p) return FcResultNoMatch;
  if (id != 0) return FcResultNoId;
  if (!cs || !object || strcmp(object, FC_CHARSET) != 0) return FcResultNoMatch;
  if (!p->entry || !p->catalogue) return FcResultNoMatch;
  FcFaceKept *kept = FcFaceKeptOf(p->catalogue, p->entry);
  if (!kept) return FcResultOutOfMemory;
  if (!kept->charset) {
    kept->charset = face_set(p->entry);
    if (!kept->charset) return FcResultOutOfMemory;
    kept->charset->ref = kConstantRef;
  }
  *cs = kept->charset;
  return FcResultMatch;
}

FcBool FcCharSetHasChar(const FcCharSet *cs, FcChar32 ucs4) {
  if (!cs || ucs4 > 0xFFFFFF) return FcFalse;
  int page = FcCharSetFindPage(cs, ucs4);
  if (page < 0) return FcFalse;
  return (*word_of(cs, page, ucs4) & bit_of(ucs4)) != 0;
}

void FcCharSetDestroy(FcCharSet *cs) {
  if (cs) FcCharSetRelease(cs);
}

FcBool FcCharSetAddChar(FcCharSet *fcs, FcChar32 ucs4) {
  if (!fcs || fcs->ref <= 0 || ucs4 > 0xFFFFFF) return FcFalse;
  return add_char(fcs, ucs4);
}

FcBool FcCharSetDelChar(FcCharSet *fcs, FcChar32 ucs4) {
  if (!fcs || fcs->ref <= 0) return FcFalse;
  int page = FcCharSetFindPage(fcs, ucs4);
  if (page >= 0) *word_of(fcs, page, ucs4) &= ~bit_of(ucs4);
  return FcTrue;
}

FcChar32 FcCharSetCount(const FcCharSet *cs) {
  if (!cs) return 0;
  FcChar32 count = 0;
  for (int i = 0; i < cs->num; i++)
    for (uint32_t word : FcCharSetLeaf(cs, i)->map) count += (FcChar32)__builtin_popcount(word);
  return count;
}

// A set the client owns gains a reference.  A constant one (a face's,
// which goes with its catalogue) is copied, so the client's copy outlives
// the catalogue.
FcCharSet *FcCharSetCopy(FcCharSet *src) {
  if (!src) return nullptr;
  if (src->ref > 0) {
    src->ref++;
    return src;
  }
  FcCharSet *copy = FcCharSetNew();
  if (!copy) return nullptr;
  const uint16_t *numbers = FcCharSetNumbers(src);
  for (int i = 0; i < src->num; i++) {
    FcCharLeaf *leaf = (FcCharLeaf *)FcAlloc(sizeof(FcCharLeaf));
    if (leaf) *leaf = *FcCharSetLeaf(src, i);
    if (!leaf || !FcCharSetPlaceLeaf(copy, (FcChar32)numbers[i] << 8, leaf, i)) {
      FcFree(leaf);
      FcCharSetRelease(copy);
      return nullptr;
    }
  }
  return copy;
}

// The client's face keeps the character map it had selected.
FcCharSet *FcFreeTypeCharSet(FT_Face face, FcBlanks *blanks) {
  (void)blanks;
  if (!face) return nullptr;
  FcCharSet *set = FcCharSetNew();
  if (!set) return nullptr;
  FT_CharMap selected = face->charmap;
  bool ok = read_coverage(face, set);
  if (selected) FT_Set_Charmap(face, selected);
  if (ok) return set;
  FcCharSetRelease(set);
  return nullptr;
}
