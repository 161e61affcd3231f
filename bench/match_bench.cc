// Matching and listing over generated in-memory catalogues, next to a
// floor: one plain case-insensitive family comparison per record.
#include <malloc.h>
#include <stdio.h>
#include <strings.h>

#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "catalogue/font_entry.hh"
#include "catalogue/library_state.hh"
#include "pattern/pattern.hh"
#include "support/fixture_catalogue.hh"
#include "vormask/fontconfig.h"

namespace {

using vmtest::FaceRow;
using vmtest::FixtureCatalogue;

const char *const kPrefixes[] = {"DejaVu", "Liberation", "Noto",  "Droid",  "Free",
                                 "Nimbus", "URW",        "Lucida", "Open", "Bitstream"};
const char *const kKinds[] = {"Sans", "Serif", "Mono", "Sans Condensed", "Serif Display"};
const char *const kStyles[] = {"Regular", "Bold", "Italic", "Bold Italic"};

// `faces` faces, four styles per family; the last family before the
// Liberation Mono and Helvetica faces is the "end" family.  There is no
// Courier face, so "monospace" is decided by a stand-in, Liberation Mono.
std::vector<FaceRow> Generate(int faces) {
  std::vector<FaceRow> rows;
  const int families = faces / 4 - 2;
  for (int f = 0; f < families; f++) {
    std::string family = std::string(kPrefixes[f % 10]) + " " + kKinds[(f / 10) % 5] + " " +
                         std::to_string(f / 50);
    for (const char *style : kStyles) rows.push_back({family, style});
  }
  for (const char *style : kStyles) rows.push_back({"Liberation Mono", style});
  for (const char *style : kStyles) rows.push_back({"Helvetica", style});
  return rows;
}

std::string EndFamily(const std::vector<FaceRow> &rows) { return rows[rows.size() - 9].family; }

// One catalogue per size, built once and kept installed for the run.
FixtureCatalogue &Catalogue(int faces) {
  static std::unique_ptr<FixtureCatalogue> current;
  static int current_faces = 0;
  if (current_faces != faces) {
    current.reset();
    current.reset(new FixtureCatalogue(Generate(faces)));
    current_faces = faces;
  }
  return *current;
}

FcPattern *Request(const std::string &family, int weight, int slant, int spacing = 0) {
  FcPattern *p = FcPatternCreate();
  FcPatternAddString(p, FC_FAMILY, (const FcChar8 *)family.c_str());
  FcPatternAddInteger(p, FC_WEIGHT, weight);
  FcPatternAddInteger(p, FC_SLANT, slant);
  p->spacing = spacing;
  return p;
}

void RunMatch(benchmark::State &state, FcPattern *request, bool expect_hit) {
  for (auto _ : state) {
    FcPattern *found = FcFontMatch(nullptr, request, nullptr);
    if ((found != nullptr) != expect_hit) state.SkipWithError("unexpected match result");
    FcPatternDestroy(found);
  }
  FcPatternDestroy(request);
}

void BM_Floor(benchmark::State &state) {
  FixtureCatalogue &fonts = Catalogue((int)state.range(0));
  const std::string family = EndFamily(Generate((int)state.range(0)));
  (void)fonts;
  for (auto _ : state) {
    int equal = 0;
    for (FcFontEntry *e = FcCatalogueFirst(FcState().catalogue); e; e = e->next)
      equal += strcasecmp(e->family, family.c_str()) == 0;
    benchmark::DoNotOptimize(equal);
  }
}

void BM_MatchExactEarly(benchmark::State &state) {
  FixtureCatalogue &fonts = Catalogue((int)state.range(0));
  RunMatch(state, Request(fonts.entry(0)->family, 80, 0), true);
}

void BM_MatchExactEnd(benchmark::State &state) {
  Catalogue((int)state.range(0));
  // Bold Italic is the family's last face: the walk reaches the end.
  RunMatch(state, Request(EndFamily(Generate((int)state.range(0))), 200, 100), true);
}

void BM_MatchAlias(benchmark::State &state) {
  Catalogue((int)state.range(0));
  RunMatch(state, Request("sans-serif", 200, 100), true);
}

void BM_MatchPartial(benchmark::State &state) {
  Catalogue((int)state.range(0));
  // A part of the end family's name that no family equals.
  std::string family = EndFamily(Generate((int)state.range(0)));
  RunMatch(state, Request(family.substr(1), 200, 100), true);
}

void BM_MatchMiss(benchmark::State &state) {
  Catalogue((int)state.range(0));
  // Every pass runs, the stand-in pass with all five families of its row.
  RunMatch(state, Request("Times New Roman WT J", 80, 0), false);
}

// A PDF producer's name of a catalogued family: every earlier step misses,
// then the name read without its subset tag, style suffix and noise hits.
void BM_MatchPostScript(benchmark::State &state) {
  Catalogue((int)state.range(0));
  std::string squeezed;
  for (char c : EndFamily(Generate((int)state.range(0))))
    if (c != ' ') squeezed += c;
  RunMatch(state, Request("ABCDEF+" + squeezed + "-BoldItalicMT", 100, 0), true);
}

// A named family whose row's second class family is catalogued.
void BM_MatchNamedRow(benchmark::State &state) {
  Catalogue((int)state.range(0));
  RunMatch(state, Request("Consolas", 80, 0), true);
}

// Every step, both spellings of the PostScript reading included, misses.
void BM_MatchMissPostScript(benchmark::State &state) {
  Catalogue((int)state.range(0));
  RunMatch(state, Request("ABCDEF+NoSuchFamilyPS-BoldItalicMT", 80, 0), false);
}

void BM_MatchStandIn(benchmark::State &state) {
  Catalogue((int)state.range(0));
  RunMatch(state, Request("monospace", 200, 100), true);
}

void BM_ListEverything(benchmark::State &state) {
  Catalogue((int)state.range(0));
  FcPattern *everything = FcPatternCreate();
  for (auto _ : state) {
    FcFontSet *set = FcFontList(nullptr, everything, nullptr);
    if (!set || set->nfont != state.range(0)) state.SkipWithError("incomplete listing");
    FcFontSetDestroy(set);
  }
  FcPatternDestroy(everything);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A listing by family: one substring test per face, four faces listed.
void BM_ListFamily(benchmark::State &state) {
  Catalogue((int)state.range(0));
  FcPattern *request = Request(EndFamily(Generate((int)state.range(0))), 80, 0);
  for (auto _ : state) {
    FcFontSet *set = FcFontList(nullptr, request, nullptr);
    if (!set || set->nfont != 4) state.SkipWithError("unexpected listing");
    FcFontSetDestroy(set);
  }
  FcPatternDestroy(request);
}

// Heap bytes per catalogued face, allocator overhead included.
void BM_MemoryPerFace(benchmark::State &state) {
  const int faces = (int)state.range(0);
  std::vector<FaceRow> rows = Generate(faces);
  double per_face = 0;
  for (auto _ : state) {
    // The fixture's own bookkeeping vector is counted too, which only
    // overstates the figure.
    struct mallinfo2 before = mallinfo2();
    FixtureCatalogue *fonts = new FixtureCatalogue(rows);
    struct mallinfo2 after = mallinfo2();
    per_face = (double)(after.uordblks - before.uordblks) / faces;
    delete fonts;
  }
  state.counters["bytes_per_face"] = per_face;
  state.counters["entry_size"] = (double)sizeof(FcFontEntry);
}

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  // Size by size, so that every case of one size walks the same catalogue.
  for (int faces : {100, 1000, 10000}) {
    const struct {
      const char *name;
      void (*run)(benchmark::State &);
    } cases[] = {
        {"Floor", BM_Floor},
        {"MatchExactEarly", BM_MatchExactEarly},
        {"MatchExactEnd", BM_MatchExactEnd},
        {"MatchAlias", BM_MatchAlias},
        {"MatchPartial", BM_MatchPartial},
        {"MatchMiss", BM_MatchMiss},
        {"MatchStandIn", BM_MatchStandIn},
        {"MatchPostScript", BM_MatchPostScript},
        {"MatchNamedRow", BM_MatchNamedRow},
        {"MatchMissPostScript", BM_MatchMissPostScript},
        {"ListEverything", BM_ListEverything},
        {"ListFamily", BM_ListFamily},
    };
    for (const auto &c : cases) benchmark::RegisterBenchmark(c.name, c.run)->Arg(faces);
  }
  benchmark::RegisterBenchmark("MemoryPerFace", BM_MemoryPerFace)->Arg(10000)->Iterations(3);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
