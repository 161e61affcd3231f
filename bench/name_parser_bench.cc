// Parses per second for typical font names.
#include <stdint.h>

#include <string>

#include <benchmark/benchmark.h>

#include "vormask/fontconfig.h"

namespace {

// One 32-bit word in the five-digit base-85 form of charset values.
std::string Base85Word(uint32_t value) {
  static const char kDigits[] =
      "!#$%&()*+./0123456789;<>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^abcdefghijklmnopqrstuvwxyz{|}~";
  static_assert(sizeof kDigits == 86, "85 digits");
  std::string word(5, '!');
  for (int i = 4; i >= 0; i--) {
    word[i] = kDigits[value % 85];
    value /= 85;
  }
  return word;
}

// A name whose charset element holds `groups` pages, each with a mix of
// members so that no leaf is all zero.
std::string NameWithCharset(int groups) {
  std::string name = "Sans:charset=";
  for (int page = 0; page < groups; page++) {
    name += Base85Word(static_cast<uint32_t>(page) * 37 * 256);
    for (uint32_t k = 0; k < 8; k++) name += Base85Word(0x9E3779B9u * (page * 8 + k + 1));
  }
  return name;
}

// A name whose lang element holds `count` tags outside the language
// table, each of which lands in the set's extra strings.
std::string NameWithLangTags(int64_t count) {
  std::string name = "Sans:lang=";
  for (int64_t i = 0; i < count; i++) name += (i ? "|x-" : "x-") + std::to_string(i);
  return name;
}

void ParseName(benchmark::State &state, const std::string &name) {
  const FcChar8 *text = reinterpret_cast<const FcChar8 *>(name.c_str());
  FcPattern *check = FcNameParse(text);
  if (!check) {
    state.SkipWithError("the name does not parse");
    return;
  }
  FcPatternDestroy(check);
  for (auto _ : state) {
    FcPattern *p = FcNameParse(text);
    benchmark::DoNotOptimize(p);
    FcPatternDestroy(p);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(name.size()));
}

BENCHMARK_CAPTURE(ParseName, family_size_bold, std::string("Sans-12:bold"));
BENCHMARK_CAPTURE(ParseName, four_elements,
                  std::string("DejaVu Sans Mono:weight=200:slant=100:antialias=false"));
BENCHMARK_CAPTURE(ParseName, charset_20_groups, NameWithCharset(20));

// Time per tag must stay flat as the count grows (linear in all).
void ParseManyLangTags(benchmark::State &state) {
  std::string name = NameWithLangTags(state.range(0));
  const FcChar8 *text = reinterpret_cast<const FcChar8 *>(name.c_str());
  for (auto _ : state) {
    FcPattern *p = FcNameParse(text);
    benchmark::DoNotOptimize(p);
    FcPatternDestroy(p);
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ParseManyLangTags)->RangeMultiplier(8)->Range(1000, 128000)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
