// Listing the catalogue into font sets, the single-match "sort" with its
// Times New Roman fallback, and the set of every catalogued face.
#include "base/strings.hh"
#include "catalogue/font_entry.hh"
#include "catalogue/library_state.hh"
#include "query/match.hh"
#include "pattern/pattern.hh"
#include "vormask/fontconfig.h"

namespace {

// Generic families a listing falls back to, each on its own: a monospaced
// request's, and its family's.
struct ListAliases {
  const FcAliasRow *monospace;
  const FcAliasRow *named;
};

ListAliases list_aliases(const FcPattern *request, const FcFamilyKey *family) {
  return {request->spacing == FC_MONO ? &kMonospaceAlias : nullptr,
          family ? FcAliasRowOf(*family, kListedAliasRows) : nullptr};
}

bool is_alias_face(const FcMatchKeys &keys, const ListAliases &aliases) {
  return (aliases.monospace && FcIsAliasFace(keys, *aliases.monospace)) ||
         (aliases.named && FcIsAliasFace(keys, *aliases.named));
}

// Adds a fresh pattern linked to `entry`; false when it cannot be made or
// stored, in which case nothing is left behind.
bool add_linked(FcFontSet *set, FcFontEntry *entry) {
  FcPattern *pattern = FcPatternCreate();
  if (!pattern) return false;
  pattern->entry = entry;
  if (FcFontSetAdd(set, pattern)) return true;
  FcPatternDestroy(pattern);
  return false;
}

// Every face whose family contains the request's, in catalogue order, up
// to and including the first face of a generic family alias.  Ends early
// when memory runs out; what was listed so far stays.
void list_into(FcFontSet *set, const FcPattern *request) {
  FcFamilyKey family;
  const bool has_family = request->family != nullptr;
  if (has_family) FcFamilyKeyInit(&family, (const char *)request->family);
  const ListAliases aliases = list_aliases(request, has_family ? &family : nullptr);
  for (FcFontEntry *e = FcState().head; e; e = e->next) {
    if (!has_family || FcFamilyContains(e->keys, family)) {
      if (!add_linked(set, e)) return;
      continue;
    }
    if (is_alias_face(e->keys, aliases)) {
      add_linked(set, e);
      return;
    }
  }
}

constexpr FcChar8 kFallbackFamily[] = "Times New Roman";
constexpr FcChar8 kJapaneseFallbackFamily[] = "Times New Roman WT J";

// The request again with only its family replaced, matched.
FcPattern *match_fallback(FcConfig *config, const FcPattern *request, FcResult *result) {
  FcPattern *retry = FcPatternDuplicate(request);
  if (!retry) {
    if (result) *result = FcResultNoMatch;
    return nullptr;
  }
  const bool japanese = request->lang && FcStrStrIgnoreCase((const char *)request->lang, "JA");
  FcPatternAddString(retry, FC_FAMILY, japanese ? kJapaneseFallbackFamily : kFallbackFamily);
  FcPattern *found = FcFontMatch(config, retry, result);
  FcPatternDestroy(retry);
  return found;
}

}  // namespace

FcFontSet *FcFontList(FcConfig *, FcPattern *pattern, FcObjectSet *) {
  if (!FcConfigGetCurrent() && !FcInitBringUptoDate()) return nullptr;
  FcFontSet *set = FcFontSetCreate();
  if (!set || !pattern) return set;
  list_into(set, pattern);
  return set;
}

FcFontSet *FcFontSort(FcConfig *config, FcPattern *pattern, FcBool, FcCharSet **,
                                 FcResult *result) {
  if (result) *result = FcResultMatch;
  FcFontSet *set = FcFontSetCreate();
  if (!pattern) return set;
  FcPattern *found = FcFontMatch(config, pattern, result);
  if (!found) found = match_fallback(config, pattern, result);
  if (!found) return set;
  if (set && FcFontSetAdd(set, found)) return set;
  // The match cannot be handed over: report the empty set as no match.
  FcPatternDestroy(found);
  if (result) *result = FcResultNoMatch;
  return set;
}

FcFontSet *FcConfigGetFonts(FcConfig *config, FcSetName set) {
  if (set != FcSetSystem) return nullptr;
  FcPattern *everything = FcPatternCreate();
  if (!everything) return nullptr;
  FcFontSet *listed = FcFontList(config, everything, nullptr);
  FcPatternDestroy(everything);
  return listed;
}
