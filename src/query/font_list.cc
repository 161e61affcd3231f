// Listing the catalogue into font sets, the single-match "sort" with its
// fallback to a family for the request's language, and the set of every catalogued face.  Listing,
// matching and sorting start the library themselves on first use.
#include "base/strings.hh"
#include "catalogue/font_entry.hh"
#include "catalogue/library_state.hh"
#include "catalogue/match_index.hh"
#include "pattern/pattern.hh"
#include "query/compat_hooks.hh"
#include "query/family_aliases.hh"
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

// What a listing looks for, prepared once: the requested family (none:
// every face) and the catalogue's families that are alias faces.
struct ListFilter {
  bool has_family;
  FcFamilyKey family;
  uint64_t pairs;
  ListAliases aliases;
  int32_t alias_families[4];
  int alias_count;
};

void add_alias_family(ListFilter *filter, const FcMatchIndex &index, FcUpperName name) {
  if (!name.length) return;
  FcFamilyKey key;
  FcFamilyKeyInit(&key, name.text);
  const int32_t found = FcMatchIndexFind(index, key);
  if (found >= 0) filter->alias_families[filter->alias_count++] = found;
}

void prepare(ListFilter *filter, const FcMatchIndex &index, const FcPattern *request) {
  filter->has_family = request->family != nullptr;
  if (filter->has_family) {
    FcFamilyKeyInit(&filter->family, (const char *)request->family);
    filter->pairs = FcPairMask(filter->family.upper, filter->family.length);
  }
  filter->aliases = list_aliases(request, filter->has_family ? &filter->family : nullptr);
  filter->alias_count = 0;
  const FcAliasRow *const rows[] = {filter->aliases.monospace, filter->aliases.named};
  for (const FcAliasRow *row : rows) {
    if (!row) continue;
    add_alias_family(filter, index, row->alias);
    add_alias_family(filter, index, row->second);
  }
}

bool is_alias_family(const ListFilter &filter, uint32_t family) {
  for (int i = 0; i < filter.alias_count; i++)
    if (filter.alias_families[i] == (int32_t)family) return true;
  return false;
}

bool contains(const ListFilter &filter, const FcMatchIndex &index, uint32_t family) {
  return FcMatchIndexFamilyContains(index, family, filter.family, filter.pairs);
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

// Every face in catalogue order, with the patterns made in one block and
// room for all of them made at once (as adding them one by one would
// leave the set).  Nothing is listed when memory for this runs out.
void list_everything(FcFontSet *set, const FcMatchIndex &index, const FcMatchTrace *trace) {
  if (index.count == 0 || !FcFontSetReserve(set, (int)index.count)) return;
  FcPattern *patterns = FcPatternCreateMany((int)index.count);
  if (!patterns) return;
  for (uint32_t i = 0; i < index.count; i++) {
    FcPatternLinkEntry(&patterns[i], FcState().catalogue, index.entries[i]);
    FcFontSetAdd(set, &patterns[i]);
    tell(trace, index.entries[i], kListedByFamily, nullptr);
  }
}

// The first face of the first catalogued stand-in for the listing's
// generic families, or null; `standard` names the family it stands in
// for.
FcFontEntry *first_stand_in(const FcMatchIndex &index, const ListAliases &aliases,
                            const char **standard) {
  const FcAliasRow *const rows[] = {aliases.monospace, aliases.named};
  for (const FcAliasRow *alias : rows) {
    if (!alias) continue;
    const FcFamilyAliasRow *row =
        FcFamilyAliasRowOf(alias->spelling, alias->alias.length, kSpeltExactly, standard);
    if (!row) continue;
    for (int i = 0; const char *stand_in = FcFamilyAliasAt(*row, i); i++) {
      FcFamilyKey key;
      FcFamilyKeyInit(&key, stand_in);
      const int32_t family = FcMatchIndexFind(index, key);
      if (family >= 0) return index.entries[index.members[index.families[family].first]];
    }
  }
  return nullptr;
}

// Every face whose family contains the request's, in catalogue order, up
// to and including the first face of a generic family alias.  When the
// catalogue has no face of the alias at all, the first face of its first
// catalogued stand-in comes last, unless it was listed already.  Ends
// early when memory runs out (for the match index too); what was listed
// so far stays.
void list_into(FcFontSet *set, const FcPattern *request, const FcMatchTrace *trace) {
  const FcMatchIndex *index = FcCurrentMatchIndex();
  if (!index) return;
  ListFilter filter;
  prepare(&filter, *index, request);
  if (!filter.has_family) return list_everything(set, *index, trace);
  bool listed_alias_face = false;
  for (uint32_t position = 0; position < index->count; position++) {
    FcFontEntry *e = index->entries[position];
    const uint32_t family = index->family_of[position];
    if (contains(filter, *index, family)) {
      if (!add_linked(set, e)) return;
      tell(trace, e, kListedByFamily, nullptr);
      listed_alias_face = listed_alias_face || is_alias_family(filter, family);
      continue;
    }
    if (is_alias_family(filter, family)) {
      if (add_linked(set, e)) tell(trace, e, kListedAlias, nullptr);
      return;
    }
  }
  if (listed_alias_face) return;
  const char *standard = nullptr;
  FcFontEntry *stand_in = first_stand_in(*index, filter.aliases, &standard);
  if (!stand_in) return;
  if (FcFamilyContains(stand_in->family, stand_in->keys, filter.family))
    tell(trace, stand_in, kStandInListedAlready, standard);
  else if (add_linked(set, stand_in))
    tell(trace, stand_in, kListedStandIn, standard);
}

// The family a sort falls back to for the languages a request names.
struct LanguageFallback {
  const char *tags[3];  // a tag that names the language, alone or with a territory
  const char *family;   // a standard family whose stand-ins write it
};

// Traditional Chinese before Chinese, whose tag it begins with.
constexpr LanguageFallback kLanguageFallbacks[] = {
    {{"zh-tw", "zh-hk", "zh-mo"}, "Times New Roman WT TC"},
    {{"zh-cn", "zh-sg", "zh"}, "Times New Roman WT SC"},
    {{"ko"}, "Times New Roman WT K"},
};

constexpr char kFallbackFamily[] = "Times New Roman";
constexpr char kJapaneseFallbackFamily[] = "Times New Roman WT J";

bool is_tag_end(char c) { return c == 0 || c == '|' || c == ',' || c == ' ' || c == ';'; }

// The language string names `tag` as a whole tag, or as the start of one
// followed by a territory ("zh" in "zh_CN.UTF-8"); "_" counts as "-".
bool names_tag(const char *lang, const char *tag) {
  for (const char *p = lang; *p; p++) {
    if (p != lang && !is_tag_end(p[-1])) continue;
    size_t i = 0;
    while (tag[i] && (FcAsciiUpper(p[i]) == FcAsciiUpper(tag[i]) || (p[i] == '_' && tag[i] == '-')))
      i++;
    if (!tag[i] && (is_tag_end(p[i]) || p[i] == '-' || p[i] == '_' || p[i] == '.')) return true;
  }
  return false;
}

const char *fallback_family(const char *lang) {
  if (!lang) return kFallbackFamily;
  if (FcStrStrIgnoreCase(lang, "JA")) return kJapaneseFallbackFamily;
  for (const LanguageFallback &fallback : kLanguageFallbacks)
    for (const char *tag : fallback.tags)
      if (tag && names_tag(lang, tag)) return fallback.family;
  return kFallbackFamily;
}

// The request again with only its family replaced, matched.
FcPattern *match_fallback(const FcPattern *request, FcResult *result, const FcMatchTrace *trace) {
  FcPattern *retry = FcPatternDuplicate(request);
  if (!retry) {
    if (result) *result = FcResultNoMatch;
    return nullptr;
  }
  const char *family = fallback_family((const char *)request->lang);
  if (trace && trace->fallback) trace->fallback(trace->context, family);
  FcPatternAddString(retry, FC_FAMILY, (const FcChar8 *)family);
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
  if (set == FcSetApplication && FcApplicationFontSet) return FcApplicationFontSet();
  if (set != FcSetSystem) return nullptr;
  FcPattern *everything = FcPatternCreate();
  if (!everything) return nullptr;
  FcFontSet *listed = FcFontList(config, everything, nullptr);
  FcPatternDestroy(everything);
  return listed;
}
