// Listing the catalogue into font sets, the single-match "sort" with its
// Times New Roman fallback, and the set of every catalogued face.  Listing,
// matching and sorting start the library themselves on first use.
#include "base/strings.hh"
#include "catalogue/font_entry.hh"
#include "catalogue/library_state.hh"
#include "catalogue/match_index.hh"
#include "pattern/pattern.hh"
#include "platform/standin_families.hh"
#include "query/font_set.hh"
#include "query/match.hh"
#include "query/match_explain.hh"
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
  FcPatternLinkEntry(pattern, FcState().catalogue, entry);
  if (FcFontSetAdd(set, pattern)) return true;
  FcPatternDestroy(pattern);
  return false;
}

void tell(const FcMatchTrace *trace, const FcFontEntry *entry, FcListReason why,
          const char *standard) {
  if (trace && trace->listed) trace->listed(trace->context, entry, why, standard);
}

// Every face in catalogue order, from the match index's array of entries
// rather than their links, with the patterns made in one block and room
// for all of them made at once (as adding them one by one would leave the
// set).  False, with nothing listed, when memory for this runs out.
bool list_everything(FcFontSet *set, const FcMatchTrace *trace) {
  const FcMatchIndex *index = FcCurrentMatchIndex();
  if (!index || index->count == 0 || !FcFontSetReserve(set, (int)index->count)) return false;
  FcPattern *patterns = FcPatternCreateMany((int)index->count);
  if (!patterns) return false;
  for (uint32_t i = 0; i < index->count; i++) {
    FcPatternLinkEntry(&patterns[i], FcState().catalogue, index->entries[i]);
    FcFontSetAdd(set, &patterns[i]);
    tell(trace, index->entries[i], kListedByFamily, nullptr);
  }
  return true;
}

// The first face of the first catalogued stand-in for the listing's
// standard families, or null (also when there is no memory for the match
// index); `standard` names the family it stands in for.
FcFontEntry *first_stand_in(const ListAliases &aliases, const char **standard) {
  const FcMatchIndex *index = FcCurrentMatchIndex();
  if (!index) return nullptr;
  const FcAliasRow *const rows[] = {aliases.monospace, aliases.named};
  for (const FcAliasRow *row : rows) {
    if (!row) continue;
    const FcStandIns *stand_ins = FcStandInsOf(row->alias.text, row->alias.length);
    if (!stand_ins) continue;
    *standard = stand_ins->standard;
    for (int i = 0; i < stand_ins->count; i++) {
      FcFamilyKey key;
      FcFamilyKeyInit(&key, stand_ins->families[i]);
      const int32_t family = FcMatchIndexFind(*index, key);
      if (family >= 0) return index->entries[index->members[index->families[family].first]];
    }
  }
  return nullptr;
}

// Every face whose family contains the request's, in catalogue order, up
// to and including the first face of a generic family alias.  When the
// catalogue has no face of the alias at all, the first face of its first
// catalogued stand-in comes last, unless it was listed already.  Ends
// early when memory runs out; what was listed so far stays.
void list_into(FcFontSet *set, const FcPattern *request, const FcMatchTrace *trace) {
  FcFamilyKey family;
  const bool has_family = request->family != nullptr;
  if (has_family) FcFamilyKeyInit(&family, (const char *)request->family);
  if (!has_family && list_everything(set, trace)) return;
  const ListAliases aliases = list_aliases(request, has_family ? &family : nullptr);
  bool listed_alias_face = false;
  for (FcFontEntry *e = FcCatalogueFirst(FcState().catalogue); e; e = e->next) {
    if (!has_family || FcFamilyContains(e->keys, family)) {
      if (!add_linked(set, e)) return;
      tell(trace, e, kListedByFamily, nullptr);
      listed_alias_face = listed_alias_face || is_alias_face(e->keys, aliases);
      continue;
    }
    if (is_alias_face(e->keys, aliases)) {
      if (add_linked(set, e)) tell(trace, e, kListedAlias, nullptr);
      return;
    }
  }
  if (!has_family || listed_alias_face) return;
  const char *standard = nullptr;
  FcFontEntry *stand_in = first_stand_in(aliases, &standard);
  if (!stand_in) return;
  if (FcFamilyContains(stand_in->keys, family))
    tell(trace, stand_in, kStandInListedAlready, standard);
  else if (add_linked(set, stand_in))
    tell(trace, stand_in, kListedStandIn, standard);
}

constexpr FcChar8 kFallbackFamily[] = "Times New Roman";
constexpr FcChar8 kJapaneseFallbackFamily[] = "Times New Roman WT J";

// The request again with only its family replaced, matched.
FcPattern *match_fallback(const FcPattern *request, FcResult *result, const FcMatchTrace *trace) {
  FcPattern *retry = FcPatternDuplicate(request);
  if (!retry) {
    if (result) *result = FcResultNoMatch;
    return nullptr;
  }
  const bool japanese = request->lang && FcStrStrIgnoreCase((const char *)request->lang, "JA");
  const FcChar8 *family = japanese ? kJapaneseFallbackFamily : kFallbackFamily;
  if (trace && trace->fallback) trace->fallback(trace->context, (const char *)family);
  FcPatternAddString(retry, FC_FAMILY, family);
  FcPattern *found = FcFontMatchTraced(retry, result, trace);
  FcPatternDestroy(retry);
  return found;
}

}  // namespace

FcFontSet *FcFontListTraced(FcPattern *pattern, const FcMatchTrace *trace) {
  if (!FcLibraryStarted()) return nullptr;
  FcFontSet *set = FcFontSetCreate();
  if (!set || !pattern) return set;
  list_into(set, pattern, trace);
  return set;
}

FcFontSet *FcFontList(FcConfig *, FcPattern *pattern, FcObjectSet *) {
  return FcFontListTraced(pattern, nullptr);
}

FcFontSet *FcFontSortTraced(FcPattern *pattern, FcResult *result, const FcMatchTrace *trace) {
  if (result) *result = FcResultMatch;
  if (!FcLibraryStarted()) {
    if (result) *result = FcResultNoMatch;
    return nullptr;
  }
  FcFontSet *set = FcFontSetCreate();
  if (!pattern) return set;
  FcPattern *found = FcFontMatchTraced(pattern, result, trace);
  if (!found) found = match_fallback(pattern, result, trace);
  if (!found) return set;
  if (set && FcFontSetAdd(set, found)) return set;
  // The match cannot be handed over: report the empty set as no match.
  FcPatternDestroy(found);
  if (result) *result = FcResultNoMatch;
  return set;
}

FcFontSet *FcFontSort(FcConfig *, FcPattern *pattern, FcBool, FcCharSet **, FcResult *result) {
  return FcFontSortTraced(pattern, result, nullptr);
}

FcFontSet *FcConfigGetFonts(FcConfig *config, FcSetName set) {
  if (set != FcSetSystem) return nullptr;
  FcPattern *everything = FcPatternCreate();
  if (!everything) return nullptr;
  FcFontSet *listed = FcFontList(config, everything, nullptr);
  FcPatternDestroy(everything);
  return listed;
}
