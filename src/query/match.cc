// Choosing one catalogued face for a request: up to three walks of the
// catalogue (exact family, generic family alias, family substring), each
// ranking the faces it accepts by keywords in their style names.
#include "query/match.hh"

#include <string.h>

#include "base/alloc.hh"
#include "catalogue/font_entry.hh"
#include "catalogue/library_state.hh"
#include "pattern/pattern.hh"
#include "base/strings.hh"
#include "vormask/fontconfig.h"

namespace {

// One keyword test: passes when the style has any of `mask` (want_any) or
// none of it (!want_any).
struct KeywordTest {
  uint32_t mask;
  bool want_any;
};

struct PassTests {
  KeywordTest weight;
  KeywordTest slant;
};

KeywordTest exact_weight_test(int weight) {
  if (weight > FC_WEIGHT_MEDIUM) return {kStyleHeavyWords, true};
  if (weight >= FC_WEIGHT_BOOK) return {kStyleWeightWords, false};
  return {kStyleLightWords, true};
}

// The alias and partial passes look at "BOLD" only.
KeywordTest bold_weight_test(int weight) { return {kStyleBold, weight > FC_WEIGHT_MEDIUM}; }

KeywordTest slant_test(int slant) {
  if (slant > FC_SLANT_ITALIC) return {kStyleSlantWords, true};
  if (slant >= 1) return {kStyleItalic, true};
  return {kStyleSlantWords, false};
}

inline int passes(uint32_t flags, KeywordTest test) {
  return ((flags & test.mask) != 0) == test.want_any;
}

// Walks the whole catalogue; the first entry with the highest score wins,
// and a perfect score ends the walk.
template <typename Filter>
FcFontEntry *choose(const Filter &accepts, const PassTests &tests) {
  FcFontEntry *candidate = nullptr;
  int best = -1;
  for (FcFontEntry *e = FcState().head; e; e = e->next) {
    if (!accepts(e->keys)) continue;
    int score = 2 * passes(e->keys.style_flags, tests.weight) +
                passes(e->keys.style_flags, tests.slant);
    if (score <= best) continue;
    best = score;
    candidate = e;
    if (score == 3) break;
  }
  return candidate;
}

constexpr FcUpperName kNoName = {"", 0};
constexpr FcUpperName kCourier = FcUpper("COURIER");

constexpr FcAliasRow kAliasRows[kAliasRowCount] = {
    {{FcUpper("MONOSPACE")}, 1, kCourier, kNoName},
    {{FcUpper("SWISS"), FcUpper("HELV"), FcUpper("SANS-SERIF"), FcUpper("SANS")},
     4,
     FcUpper("HELVETICA"),
     kNoName},
    {{FcUpper("SERIF"), FcUpper("TMS RMN"), FcUpper("TIMES NEW ROMAN")},
     3,
     FcUpper("TIMES NEW ROMAN"),
     FcUpper("TIMES NEW ROMAN ")},
    {{FcUpper("OPENSYMBOL")}, 1, FcUpper("SYMBOL SET"), kNoName},
    {{FcUpper("ZAPFDINGBATS"), FcUpper("ZAPF DINGBATS")}, 2, FcUpper("DEJAVU SANS"), kNoName},
};

// The alias for a request, or null when it names no generic family.  A
// monospaced request wins over its family.
const FcAliasRow *choose_alias(const FcPattern *request, const FcFamilyKey *family) {
  if (request->spacing == FC_MONO) return &kMonospaceAlias;
  if (!family) return nullptr;
  return FcAliasRowOf(*family, kAliasRowCount);
}

FcFontEntry *run_passes(const FcPattern *request) {
  FcFamilyKey family;
  const bool has_family = request->family != nullptr;
  if (has_family) FcFamilyKeyInit(&family, (const char *)request->family);
  const KeywordTest slant = slant_test(request->slant);

  if (has_family) {
    FcFontEntry *e = choose([&](const FcMatchKeys &k) { return FcFamilyEquals(k, family); },
                            PassTests{exact_weight_test(request->weight), slant});
    if (e) return e;
  }
  const PassTests bold_tests{bold_weight_test(request->weight), slant};
  if (const FcAliasRow *row = choose_alias(request, has_family ? &family : nullptr)) {
    FcFontEntry *e =
        choose([&](const FcMatchKeys &k) { return FcIsAliasFace(k, *row); }, bold_tests);
    if (e) return e;
  }
  if (!has_family) return nullptr;
  return choose([&](const FcMatchKeys &k) { return FcFamilyContains(k, family); }, bold_tests);
}

FcChar8 *copy_family(const FcFontEntry *entry) {
  const size_t length = entry->keys.family_length;
  FcChar8 *copy = (FcChar8 *)FcAlloc(length + 1);
  if (!copy) return nullptr;
  memcpy(copy, entry->family, length);
  copy[length] = 0;
  return copy;
}

// The caller's pattern for a chosen entry.  A family copy that cannot be
// made is left unset: the link still answers "family".
FcPattern *build_result(const FcPattern *request, FcFontEntry *entry) {
  FcPattern *result = FcPatternCreate();
  if (!result) return nullptr;
  const uint32_t flags = entry->keys.style_flags;
  result->family = copy_family(entry);
  result->weight = (flags & kStyleBold) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
  result->slant = (flags & kStyleItalic)    ? FC_SLANT_ITALIC
                  : (flags & kStyleOblique) ? FC_SLANT_OBLIQUE
                                            : FC_SLANT_ROMAN;
  result->spacing = request->spacing;
  result->pixel_size = request->pixel_size;
  result->entry = entry;
  return result;
}

}  // namespace

constexpr FcAliasRow kMonospaceAlias = {{}, 0, kCourier, kNoName};

const FcAliasRow *FcAliasRowOf(const FcFamilyKey &family, int rows) {
  for (int r = 0; r < rows && r < kAliasRowCount; r++)
    for (int i = 0; i < kAliasRows[r].request_count; i++)
      if (FcRequestFamilyIs(family, kAliasRows[r].requests[i])) return &kAliasRows[r];
  return nullptr;
}

FcPattern *FcFontMatch(FcConfig *, FcPattern *pattern, FcResult *result) {
  if (!pattern) return nullptr;
  FcPattern *found = nullptr;
  if (pattern->outline != FcFalse) {
    FcFontEntry *entry = run_passes(pattern);
    if (entry) found = build_result(pattern, entry);
  }
  if (result) *result = found ? FcResultMatch : FcResultNoMatch;
  return found;
}
