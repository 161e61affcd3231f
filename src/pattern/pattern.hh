// The pattern record: one fixed field per supported object.
//
// Ownership: family, style and lang strings and the language set belong
// to the pattern; the FreeType face and the entry link are borrowed (the
// entry is valid only while the catalogue it points into exists).  The
// reference count is a plain integer: patterns are not thread-safe.
#ifndef VORMASK_PATTERN_HH
#define VORMASK_PATTERN_HH

#include <ft2build.h>
#include FT_FREETYPE_H

#include "vormask/fontconfig.h"

struct FcFontEntry;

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
};

// Internal: the "lang" value of FcPatternAddString; value is not null.
// Stores a copy of value and a language set built from it; always 1.
FcBool FcPatternAddLang(FcPattern *p, const FcChar8 *value);
// Internal: releases p's language set, if any, and clears the field.
void FcPatternReleaseLangSet(FcPattern *p);
// Internal: a copy of p's language set for a duplicate; null when p has
// none or memory runs out.
FcLangSet *FcPatternCopyLangSet(const FcPattern *p);

#endif
