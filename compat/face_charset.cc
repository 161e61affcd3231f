// Character sets: a matched face's coverage, read through FreeType from
// its character map the first time a client asks and then kept with the
// catalogue for its life, so that no load pays for it; and the tests of a
// set.  A face's set belongs to the catalogue: it is marked constant, so a
// client that destroys it anyway destroys nothing.
#include "vormask/compat.h"

#include <string.h>

#include "base/alloc.hh"
#include "catalogue/catalogue.hh"
#include "catalogue/freetype_face.hh"
#include "catalogue/freetype_library.hh"
#include "catalogue/library_state.hh"
#include "lang/charset.hh"
#include "pattern/pattern.hh"

namespace {

// The sets read so far for the faces of one catalogue.
struct Coverage {
  int count, room;
  const FcFontEntry **entries;
  FcCharSet **sets;
};

constexpr int kConstantRef = -1;

void release_set(FcCharSet *set) {
  set->ref = 1;
  FcCharSetRelease(set);
}

void release_coverage(void *attached) {
  Coverage *coverage = (Coverage *)attached;
  for (int i = 0; i < coverage->count; i++) release_set(coverage->sets[i]);
  FcFree(coverage->entries);
  FcFree(coverage->sets);
  FcFree(coverage);
}

Coverage *coverage_of(FcCatalogue *catalogue) {
  if (!catalogue->attached) {
    catalogue->attached = FcAllocZero(1, sizeof(Coverage));
    if (catalogue->attached) catalogue->release_attached = release_coverage;
  }
  return (Coverage *)catalogue->attached;
}

FcCharSet *known_set(const Coverage *coverage, const FcFontEntry *entry) {
  for (int i = 0; i < coverage->count; i++)
    if (coverage->entries[i] == entry) return coverage->sets[i];
  return nullptr;
}

bool keep(Coverage *coverage, const FcFontEntry *entry, FcCharSet *set) {
  if (coverage->count == coverage->room) {
    int room = coverage->room ? coverage->room * 2 : 16;
    const FcFontEntry **entries = (const FcFontEntry **)FcReallocArray(
        coverage->entries, (size_t)room, sizeof(const FcFontEntry *));
    if (!entries) return false;
    coverage->entries = entries;
    FcCharSet **sets =
        (FcCharSet **)FcReallocArray(coverage->sets, (size_t)room, sizeof(FcCharSet *));
    if (!sets) return false;
    coverage->sets = sets;
    coverage->room = room;
  }
  coverage->entries[coverage->count] = entry;
  coverage->sets[coverage->count++] = set;
  return true;
}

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
  FcCharSetLeaf(set, page)->map[(ucs4 & 0xff) >> 5] |= 1u << (ucs4 & 31);
  return true;
}

// The characters the face's Unicode map gives a glyph; a face that cannot
// be opened, or has no Unicode map, covers nothing.  False when memory
// ran out, FreeType's own allocations included (which could otherwise
// leave a face opened without its map).
bool read_coverage(FT_Library library, const FcFontEntry *entry, FcCharSet *set) {
  long failures = FcAllocFailures();
  FT_Face face = nullptr;
  bool ok = true;
  if (FcFreeTypeOpenFace(library, entry->path, entry->index, &face) == 0) {
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0) {
      FT_UInt glyph = 0;
      for (FT_ULong c = FT_Get_First_Char(face, &glyph); ok && glyph != 0;
           c = FT_Get_Next_Char(face, c, &glyph))
        if (c <= 0xFFFFFF) ok = add_char(set, (FcChar32)c);
    }
    FT_Done_Face(face);
  }
  return ok && FcAllocFailures() == failures;
}

// The face's set, read now; null when memory runs out.
FcCharSet *face_set(const FcFontEntry *entry) {
  FT_Library library = FcLibraryFreeType(), own = nullptr;
  if (!library && FcFreeTypeStart(&own) == 0) library = own;
  FcCharSet *set = library ? FcCharSetNew() : nullptr;
  bool ok = set && read_coverage(library, entry, set);
  FcFreeTypeStop(own);
  if (ok) return set;
  if (set) FcCharSetRelease(set);
  return nullptr;
}

}  // namespace

FcResult FcPatternGetCharSet(const FcPattern *p, const char *object, int id, FcCharSet **cs) {
  if (!p) return FcResultNoMatch;
  if (id != 0) return FcResultNoId;
  if (!cs || !object || strcmp(object, FC_CHARSET) != 0) return FcResultNoMatch;
  if (!p->entry || !p->catalogue) return FcResultNoMatch;
  Coverage *coverage = coverage_of(p->catalogue);
  if (!coverage) return FcResultOutOfMemory;
  FcCharSet *set = known_set(coverage, p->entry);
  if (!set) {
    set = face_set(p->entry);
    if (!set) return FcResultOutOfMemory;
    if (!keep(coverage, p->entry, set)) {
      FcCharSetRelease(set);
      return FcResultOutOfMemory;
    }
    set->ref = kConstantRef;
  }
  *cs = set;
  return FcResultMatch;
}

FcBool FcCharSetHasChar(const FcCharSet *cs, FcChar32 ucs4) {
  if (!cs || ucs4 > 0xFFFFFF) return FcFalse;
  int page = FcCharSetFindPage(cs, ucs4);
  if (page < 0) return FcFalse;
  return (FcCharSetLeaf(cs, page)->map[(ucs4 & 0xff) >> 5] >> (ucs4 & 31)) & 1;
}

void FcCharSetDestroy(FcCharSet *cs) {
  if (cs) FcCharSetRelease(cs);
}
