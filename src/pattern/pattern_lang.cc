// The pattern's "lang" value, kept twice: the string the client gave
// (what listing looks at) and a language set built from it (what clients
// read back).
#include "base/alloc.hh"
#include "lang/lang_set.hh"
#include "pattern/pattern.hh"
#include "base/strings.hh"

FcBool FcPatternAddLang(FcPattern *p, const FcChar8 *value) {
  // Copy before release, so a string read from this pattern may be
  // stored back.
  FcChar8 *copy = FcStrCopy(value);
  FcFree(p->lang);
  p->lang = copy;
  // The old set goes first: the pattern never holds a set built from an
  // earlier value.
  FcPatternReleaseLangSet(p);
  if (!p->lang) return 1;
  FcLangSet *ls = FcLangSetCreate();
  if (!ls) return 1;
  if (!FcLangSetAdd(ls, p->lang)) {
    FcLangSetDestroy(ls);
    return 1;
  }
  p->lang_set = ls;
  return 1;
}

void FcPatternReleaseLangSet(FcPattern *p) {
  if (!p->lang_set) return;
  FcLangSetDestroy(p->lang_set);
  p->lang_set = nullptr;
}

FcLangSet *FcPatternCopyLangSet(const FcPattern *p) {
  return p->lang_set ? FcLangSetClone(p->lang_set) : nullptr;
}

// Any object name reads the language set; it stays owned by the pattern.
FcResult FcPatternGetLangSet(const FcPattern *p, const char *, int id, FcLangSet **ls) {
  if (id != 0) return FcResultNoId;
  if (!p || !p->lang_set || !ls) return FcResultNoMatch;
  *ls = p->lang_set;
  return FcResultMatch;
}
