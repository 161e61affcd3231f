// Character sets built from their base-85 text form.
#ifndef VORMASK_CHARSET_HH
#define VORMASK_CHARSET_HH

#include <stdint.h>

#include "base/internal.hh"
#include "vormask/fontconfig.h"

// The 256 code points of one page, one bit each: bit j of map[k] is code
// point page * 256 + 32 * k + j.
struct FcCharLeaf {
  uint32_t map[8];
};

// Code points up to 0xFFFFFF as sorted pages of 256-bit leaves.  Every
// reference is a byte offset, never a pointer, so a set can also be laid
// out as constant data (ref -1, never freed).  A heap set has one owner
// and owns its two arrays and every leaf (each a block of its own).
// Unsynchronised: one thread at a time; constant sets may be read anywhere.
struct _FcCharSet {
  int ref;
  int num;                  // pages held
  intptr_t leaves_offset;   // from the set to the leaf-offset array; 0 while empty
  intptr_t numbers_offset;  // from the set to the page-number array; 0 while empty
};

// A new empty set, or null.
FC_INTERNAL FcCharSet *FcCharSetNew();
// Drops a reference; frees the set, its arrays and leaves when
// none is left.  Does nothing to a constant set.
FC_INTERNAL void FcCharSetRelease(FcCharSet *fcs);
// The set a base-85 text form describes, or null when the text
// is malformed or memory runs out.
FC_INTERNAL FcCharSet *FcNameParseCharSet(const FcChar8 *text);

// Internal page and leaf access.
FC_INTERNAL uint16_t *FcCharSetNumbers(const FcCharSet *fcs);
FC_INTERNAL FcCharLeaf *FcCharSetLeaf(const FcCharSet *fcs, int i);
// Where the page of ucs4 is.  Returns:
//   >= 0  the index of the page
//   < 0   the complement (~) of the index where it would be inserted
FC_INTERNAL int FcCharSetFindPage(const FcCharSet *fcs, FcChar32 ucs4);
// Inserts the page of ucs4 at index pos with `leaf`, which the
// set then owns.  0 (the set unchanged and consistent, the leaf still the
// caller's) when ucs4 is above 0xFFFFFF or the arrays cannot grow.
FC_INTERNAL FcBool FcCharSetPlaceLeaf(FcCharSet *fcs, FcChar32 ucs4, FcCharLeaf *leaf, int pos);
// Makes `leaf` the leaf of ucs4's page, freeing a leaf it
// replaces; ownership as for FcCharSetPlaceLeaf.
FC_INTERNAL FcBool FcCharSetStoreLeaf(FcCharSet *fcs, FcChar32 ucs4, FcCharLeaf *leaf);
// Reads one base-85 word (a lone space for 0, or five digits);
// the text after it, or null with *word untouched.
FC_INTERNAL const FcChar8 *FcCharSetReadWord(const FcChar8 *text, FcChar32 *word);

#endif
