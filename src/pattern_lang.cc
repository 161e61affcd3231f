// The pattern's "lang" value.  Until language sets exist the pattern
// keeps only the string the client gave, which is what listing reads.
#include "alloc.hh"
#include "pattern.hh"
#include "strings.hh"

FcBool FcPatternAddLang(FcPattern *p, const FcChar8 *value) {
  // Copy before release, so a string read from this pattern may be
  // stored back.
  FcChar8 *copy = FcStrCopy(value);
  FcFree(p->lang);
  p->lang = copy;
  return 1;
}

void FcPatternReleaseLangSet(FcPattern *p) { p->lang_set = nullptr; }

FcLangSet *FcPatternCopyLangSet(const FcPattern *) { return nullptr; }

FcResult FcPatternGetLangSet(const FcPattern *p, const char *, int id, FcLangSet **ls) {
  if (id != 0) return FcResultNoId;
  if (!p || !p->lang_set || !ls) return FcResultNoMatch;
  *ls = p->lang_set;
  return FcResultMatch;
}
