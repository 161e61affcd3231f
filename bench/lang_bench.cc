// Language-set queries and the character-set text form.
//   lang_bench [--benchmark_filter=...]
// The "allocs" counter is the number of allocations per call: queries on
// sets without extras must show 0.
#include <stdint.h>

#include <string>

#include <benchmark/benchmark.h>

#include "base/alloc.hh"
#include "lang/charset.hh"
#include "lang/lang_set.hh"

namespace {

// Times language-set queries, a set containment test and the parsing of character-set text. The
// query cases differ only in the tags, the query and the expected result they hand to one shared
// runner, which checks the answer once before timing and then reports allocations per call. The
// parser case generates its text before the timed loop, so only parsing and releasing are
// measured.
const FcChar8 *U(const char *s) { return reinterpret_cast<const FcChar8 *>(s); }

FcLangSet *MakeSet(std::initializer_list<const char *> tags) {
  FcLangSet *ls = FcLangSetCreate();
  for (const char *t : tags) FcLangSetAdd(ls, U(t));
  return ls;
}

// The expected result is checked before the loop. On a mismatch SkipWithError keeps the loop from
// running, and control still reaches the destroy call at the end.
void HasLang(benchmark::State &state, std::initializer_list<const char *> tags, const char *query,
             FcLangResult expect) {
  FcLangSet *ls = MakeSet(tags);
  if (FcLangSetHasLang(ls, U(query)) != expect) state.SkipWithError("unexpected result");
  FcAllocFailAt(0);
  for (auto _ : state) benchmark::DoNotOptimize(FcLangSetHasLang(ls, U(query)));
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(FcAllocCalls()), benchmark::Counter::kAvgIterations);
  FcLangSetDestroy(ls);
}

void BM_HasLangHit(benchmark::State &state) { HasLang(state, {"en", "fr", "de", "zh-tw"}, "en", FcLangEqual); }
void BM_HasLangHitUpperCase(benchmark::State &state) {
  HasLang(state, {"en", "fr", "de", "zh-tw"}, "ZH-TW", FcLangEqual);
}
void BM_HasLangTerritory(benchmark::State &state) {
  HasLang(state, {"en", "fr", "de"}, "en-US", FcLangDifferentTerritory);
}
void BM_HasLangTerritoryZh(benchmark::State &state) {
  HasLang(state, {"zh-cn"}, "zh-tw", FcLangDifferentTerritory);
}
void BM_HasLangMissTableTag(benchmark::State &state) {
  HasLang(state, {"en", "fr", "de"}, "ja", FcLangDifferentLang);
}
void BM_HasLangMissUnknownTag(benchmark::State &state) {
  HasLang(state, {"en", "fr", "de"}, "tlh", FcLangDifferentLang);
}
void BM_HasLangMissWithExtras(benchmark::State &state) {
  HasLang(state, {"en", "x-one", "x-two", "x-three"}, "ja", FcLangDifferentLang);
}

BENCHMARK(BM_HasLangHit);
BENCHMARK(BM_HasLangHitUpperCase);
BENCHMARK(BM_HasLangTerritory);
BENCHMARK(BM_HasLangTerritoryZh);
BENCHMARK(BM_HasLangMissTableTag);
BENCHMARK(BM_HasLangMissUnknownTag);
BENCHMARK(BM_HasLangMissWithExtras);

void BM_LangSetContains(benchmark::State &state) {
  FcLangSet *a = MakeSet({"en", "fr", "de", "ja", "zh-cn"});
  // Mixes an exact match (de) with tags that the other set holds only under another territory or
  // none: en-us against en, zh-tw against zh-cn.
  FcLangSet *b = MakeSet({"en-us", "de", "zh-tw"});
  for (auto _ : state) benchmark::DoNotOptimize(FcLangSetContains(a, b));
  FcLangSetDestroy(a);
  FcLangSetDestroy(b);
}
BENCHMARK(BM_LangSetContains);

// A text of `pages` groups with mixed leaves, some words written as a
// lone space.
std::string CharSetText(int pages) {
  static const char digits[] =
      "!#$%&()*+./0123456789;<>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^abcdefghijklmnopqrstuvwxyz{|}~";
  auto word = [](uint32_t v) {
    if (v == 0) return std::string(" ");
    char out[6] = {};
    // Fills from the last digit back, so the most significant comes first: 86 is 1 * 85 + 1 and
    // gives "!!!##". The sixth byte stays zero and ends the string.
    for (int i = 4; i >= 0; i--, v /= 85) out[i] = digits[v % 85];
    return std::string(out);
  };
  std::string text;
  uint32_t x = 12345;
  for (int p = 0; p < pages; p++) {
    // The factor 7 shares no divisor with 16 or 256, so page numbers are distinct but out of
    // order: 0, 7, 14, 5 for 16 pages. Page 0 is itself written as a space.
    text += word(static_cast<uint32_t>(p * 7 % pages) << 8);
    for (int k = 0; k < 8; k++) {
      x = x * 1103515245u + 12345u;
      // Words 2 and 5 of the eight are zero; x still advances for them.
      text += word(k % 3 == 2 ? 0 : x);
    }
  }
  return text;
}

void BM_NameParseCharSet(benchmark::State &state) {
  std::string text = CharSetText(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    FcCharSet *fcs = FcNameParseCharSet(U(text.c_str()));
    if (!fcs) {
      state.SkipWithError("parse failed");
      // SkipWithError does not leave a running loop by itself; without the break the null result
      // would reach the release call.
      break;
    }
    FcCharSetRelease(fcs);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_NameParseCharSet)->Arg(16)->Arg(256);

}  // namespace

BENCHMARK_MAIN();
