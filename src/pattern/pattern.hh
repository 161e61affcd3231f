// The pattern record: one fixed field per supported object.
//
// Ownership: family, style and lang strings and the language set belong
// to the pattern; the FreeType face is borrowed.  A linked entry is kept
// valid by the reference to its catalogue that the pattern holds (each
// duplicate holds its own), so it outlives FcFini and reloads.  The
// reference count is a plain integer: patterns are not thread-safe.
//
// Deliberate, and told to clients in the public header as well: "file",
// "index" and the unset "family" and "style" are read through `entry`, and
// adding "index" writes the entry itself, so every pattern linked to the
// same face sees the new value.  When memory runs out, adding "family",
// "style" or "lang" and FcPatternDuplicate leave the string (or language
// set) unset and still succeed.
#ifndef VORMASK_PATTERN_HH
#define VORMASK_PATTERN_HH

#include <stdarg.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "base/internal.hh"
#include "vormask/fontconfig.h"

struct FcCatalogue;
struct FcFontEntry;
struct FcPatternBlock;

struct _FcPattern {
  FcChar8 *family;
  int slant;
  int weight;
  double pixel_size;
  int spacing;
  FcBool hinting;
  FcBool antialias;
  FcBool embolden;
  FcBool vertical_layout;
  int hint_style;
  FcBool autohint;
  FcBool embedded_bitmap;
  FcBool outline;
  int rgba;
  double size;
  FcChar8 *style;
  FT_Face ft_face;
  int ref;
  FcChar8 *lang;
  FcFontEntry *entry;
  FcLangSet *lang_set;
  FcCatalogue *catalogue;  // holds `entry`: one reference, or null
  FcPatternBlock *block;   // the shared block it lives in, or null for its own
  // The "matrix" value, which only the compat copy's FcPatternAddMatrix
  // sets: the library itself neither reads nor compares it.
  FcMatrix matrix;
  FcBool has_matrix;
};

// Links p to `entry` of `catalogue`, taking a reference to the
// catalogue and dropping the one of an earlier link.
FC_INTERNAL void FcPatternLinkEntry(FcPattern *p, FcCatalogue *catalogue, FcFontEntry *entry);

// Patterns made together in one allocation (FcPatternCreateMany).  Each
// is destroyed on its own as usual; the block is freed with the last.
struct FcPatternBlock {
  long live;  // patterns of the block not yet released
};

// `count` (> 0) patterns as FcPatternCreate makes them, side by
// side in one block, for listings that hand out many at once; null when
// memory runs out.
FC_INTERNAL FcPattern *FcPatternCreateMany(int count);

// FcPatternBuild on a list of triples already started.
FC_INTERNAL FcPattern *FcPatternBuildList(FcPattern *orig, va_list *args);

// The "lang" value of FcPatternAddString; value is not null.
// Stores a copy of value and a language set built from it; always 1.
FC_INTERNAL FcBool FcPatternAddLang(FcPattern *p, const FcChar8 *value);
// Releases p's language set, if any, and clears the field.
FC_INTERNAL void FcPatternReleaseLangSet(FcPattern *p);
// A copy of p's language set for a duplicate; null when p has
// none or memory runs out.
FC_INTERNAL FcLangSet *FcPatternCopyLangSet(const FcPattern *p);

#endif
