// Loading the font catalogue: cold (nothing cached), warm (everything
// cached) and the purge, over 10,000 generated single-face files, each next
// to the floor that the load cannot go below; and the warm load of the
// machine's own fonts under /usr/share/fonts (skipped when there are none).
//   catalogue_bench [--benchmark_filter=...]
// After the runs, the ratios of each load to its floor are printed.
//
// Floors: cold = per file the counting open and the face opens, one stat
// per face (and, for reference, one open per face, since the load opens face
// 0 once for its record and the face count); warm, counting opens = per file
// one counting open, one stat per face; warm = one stat per face and one read of the cache profile.
// The warm load is also measured with the registration answered from memory, which shows the
// catalogue's own cost apart from the user profile's.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <ft2build.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>
#include FT_FREETYPE_H

#include "base/alloc.hh"
#include "catalogue/cache_profile.hh"
#include "catalogue/catalogue.hh"
#include "catalogue/library_state.hh"
#include "platform/platform.hh"
#include "support/font_builder.hh"
#include "support/hermetic.hh"
#include "support/sqlite_probe.hh"
#include "vormask/fontconfig.h"

namespace {

constexpr int kGeneratedFaces = 10000;

// One set of registered fonts with its own user profile and cache.
struct Corpus {
  std::string user_ini;
  std::string home;  // HOME and TEMP: the cache profile lives here
  std::vector<std::string> files;

  std::string cache() const { return home + "/fccache.ini"; }
  // Changes the environment of the whole process, and the settings stay until another corpus is
  // used. Prepare therefore calls it before anything is loaded, or a benchmark would run on the
  // fonts of the previous one.
  void Use() const {
    setenv("USER_INI", user_ini.c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    setenv("TEMP", home.c_str(), 1);
  }
};

// Set by main before the benchmarks run. The corpora build their paths from it on first use, so
// nothing may ask for one earlier.
std::string root;  // removed at exit

// Registers the files under the names "Font 0", "Font 1" and so on, which stay distinct even when
// two files share a base name. If the registration cannot be written, the file list is emptied,
// and Prepare then skips the benchmark instead of timing a load of nothing.
Corpus MakeCorpus(const std::string &name, const std::vector<std::string> &files) {
  Corpus corpus;
  corpus.user_ini = root + "/" + name + ".ini";
  corpus.home = root + "/" + name + "-home";
  corpus.files = files;
  mkdir(corpus.home.c_str(), 0700);
  std::vector<std::pair<std::string, std::string>> fonts;
  for (size_t i = 0; i < files.size(); i++) fonts.emplace_back("Font " + std::to_string(i), files[i]);
  if (!vmtest::WriteRegistration(corpus.user_ini, fonts)) corpus.files.clear();
  return corpus;
}

// Built once, by the first benchmark that asks for it, and shared by the later ones. The caller
// evaluates it as an argument before Measure starts, so writing the files is not timed, and a
// filter that selects no generated benchmark avoids the work altogether.
const Corpus &Generated() {
  static Corpus corpus = [] {
    std::string dir = root + "/generated";
    mkdir(dir.c_str(), 0700);
    std::vector<std::string> files;
    for (int i = 0; i < kGeneratedFaces; i++) {
      std::string path = dir + "/font-" + std::to_string(i) + ".ttf";
      // Each file gets a family of its own, and the style alternates: font-0 is Regular, font-1 is
      // Bold.
      vmtest::WriteFont(
          path, vmtest::Face("Bench Family " + std::to_string(i), i % 2 ? "Bold" : "Regular"));
      files.push_back(path);
    }
    return MakeCorpus("generated", files);
  }();
  return corpus;
}

bool IsFontFile(const std::string &name) {
  static const char *const kinds[] = {".ttf", ".otf", ".ttc", ".otc", ".pfb", ".t1"};
  std::string lower = name;
  // Folding the name lets "A.TTF" match ".ttf". The length test below is strict, so a file named
  // just ".ttf" does not count as a font.
  std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
  for (const char *kind : kinds)
    if (lower.size() > strlen(kind) &&
        lower.compare(lower.size() - strlen(kind), strlen(kind), kind) == 0)
      return true;
  return false;
}

// Appends the font files below `dir` to `out`, depth first. A directory that cannot be opened adds
// nothing, which is how a machine without fonts ends up with an empty corpus. Names starting with
// a dot are dropped, and this also keeps "." and ".." from recursing without end.
void FindFonts(const std::string &dir, std::vector<std::string> *out) {
  DIR *d = opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (struct dirent *e = readdir(d))
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  // Closed before the recursion, so that only one directory stream is open at a time however deep
  // the tree is.
  closedir(d);
  // readdir promises no order; sorting makes the registration the same from run to run.
  std::sort(names.begin(), names.end());
  for (const auto &n : names) {
    std::string path = dir + "/" + n;
    struct stat st;
    // stat follows symbolic links, so linked fonts and directories are taken too; a dangling link
    // fails here and is passed over.
    if (stat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode))
      FindFonts(path, out);
    else if (S_ISREG(st.st_mode) && IsFontFile(n))
      out->push_back(path);
  }
}

const Corpus &SystemFonts() {
  static Corpus corpus = [] {
    std::vector<std::string> files;
    FindFonts("/usr/share/fonts", &files);
    return MakeCorpus("system", files);
  }();
  return corpus;
}

// Mean seconds per iteration of each benchmark, for the ratios.
std::map<std::string, double> means;

double Now() {
  // The monotonic clock is not moved by changes to the time of day, which could otherwise distort
  // a difference of two readings.
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

// Times only the body; setup and teardown around it are paused.
template <typename Setup, typename Body, typename Teardown>
void Measure(benchmark::State &state, const char *label, Setup setup, Body body,
             Teardown teardown) {
  // Kept apart from the library's own timer, because Ratio needs the means after the runs. The
  // clock is read directly around the body, so the cost of pausing and resuming stays out: three
  // bodies of 10, 11 and 12 ms store a mean of 0.011 s. A second run under the same label replaces
  // the first.
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    setup();
    state.ResumeTiming();
    double start = Now();
    body();
    total += Now() - start;
    state.PauseTiming();
    teardown();
    state.ResumeTiming();
  }
  means[label] = total / (double)state.iterations();
}

void Load(benchmark::State &state) {
  if (!FcInit()) state.SkipWithError("FcInit failed");
}

// Counts by walking the entry list of the loaded catalogue, so it must run after FcInit and before
// FcFini. The load benchmarks call it in their teardown, where the walk is not timed.
size_t CatalogueSize() {
  size_t n = 0;
  for (const FcFontEntry *e = FcCatalogueFirst(FcState().catalogue); e; e = e->next) n++;
  return n;
}

// Brings the corpus to a known state: the cache file is always removed, and for a warm run one
// load and shutdown then fill it again. On false the benchmark has already been marked as skipped,
// and the caller must return without entering Measure.
bool Prepare(benchmark::State &state, const Corpus &corpus, bool warm) {
  if (corpus.files.empty()) {
    state.SkipWithError("no fonts to load (install the font packages to measure this)");
    return false;
  }
  corpus.Use();
  unlink(corpus.cache().c_str());
  if (warm) {
    FcInit();
    FcFini();
  }
  return true;
}

void ColdLoad(benchmark::State &state, const Corpus &corpus, const char *label) {
  if (!Prepare(state, corpus, false)) return;
  size_t faces = 0;
  // The cache is removed before every iteration and not just in Prepare, since each load may leave
  // a filled one behind, and the second iteration would then be warm.
  Measure(
      state, label, [&] { unlink(corpus.cache().c_str()); }, [&] { Load(state); },
      [&] {
        faces = CatalogueSize();
        FcFini();
      });
  state.counters["faces"] = (double)faces;
}

void WarmLoad(benchmark::State &state, const Corpus &corpus, const char *label) {
  if (!Prepare(state, corpus, true)) return;
  size_t faces = 0;
  // Nothing is reset between iterations: the cache filled by Prepare has to survive. FcFini in the
  // teardown drops the loaded state, so that the next FcInit does a full load again.
  Measure(
      state, label, [] {}, [&] { Load(state); },
      [&] {
        faces = CatalogueSize();
        FcFini();
      });
  state.counters["faces"] = (double)faces;
}

// The cache profile's keys, read from the store (the face index is the
// number after the last backslash).
struct CachedFace {
  std::string path;
  long index;
};
std::vector<CachedFace> CachedFaces(const Corpus &corpus) {
  std::vector<CachedFace> faces;
  FcProfile store = FcPlatform()->open_profile(corpus.cache().c_str());
  // The vector starts zeroed and has one byte to spare, so the walk below finds an empty string to
  // stop at even when the list is empty.
  std::vector<char> keys(FcPlatform()->key_list_size(store, kCacheApplication) + 1);
  FcPlatform()->list_keys(store, kCacheApplication, keys.data(), keys.size());
  FcPlatform()->close_profile(store);
  for (const char *k = keys.data(); *k; k += strlen(k) + 1) {
    // The last backslash is the divider, so one inside the path does no harm: "/fonts/a.ttc\2"
    // gives the path "/fonts/a.ttc" and index 2. Every key must contain a backslash, because the
    // result is used without a null test.
    const char *slash = strrchr(k, '\\');
    faces.push_back({std::string(k, slash), atol(slash + 1)});
  }
  return faces;
}

// Per file: open to count, open each face; one stat per face.
void ColdFloor(benchmark::State &state, const Corpus &corpus, const char *label) {
  // Calls FreeType and stat directly, with no catalogue involved. A file with one face costs two
  // opens and one stat; a collection of three faces costs four opens and three stats. The FreeType
  // library is set up and released outside Measure, so neither is timed.
  if (!Prepare(state, corpus, false)) return;
  FT_Library library;
  FT_Init_FreeType(&library);
  Measure(
      state, label, [] {},
      [&] {
        for (const std::string &path : corpus.files) {
          FT_Face face;
          // A negative index asks FreeType only for the number of faces. A file it cannot open is
          // left out of the rest of the work.
          if (FT_New_Face(library, path.c_str(), -1, &face)) continue;
          long count = face->num_faces;
          FT_Done_Face(face);
          for (long i = 0; i < count; i++) {
            struct stat st;
            stat(path.c_str(), &st);
            if (FT_New_Face(library, path.c_str(), i, &face) == 0) FT_Done_Face(face);
          }
        }
      },
      [] {});
  FT_Done_FreeType(library);
}

// One face open and one stat per face: face 0 is opened once for its
// record and the file's face count.
void ColdFloorFaceOpens(benchmark::State &state, const Corpus &corpus, const char *label) {
  if (!Prepare(state, corpus, false)) return;
  FT_Library library;
  FT_Init_FreeType(&library);
  Measure(
      state, label, [] {},
      [&] {
        for (const std::string &path : corpus.files) {
          struct stat st;
          stat(path.c_str(), &st);
          FT_Face face;
          if (FT_New_Face(library, path.c_str(), 0, &face)) continue;
          long count = face->num_faces;
          FT_Done_Face(face);
          // Starts at 1 because face 0 is already open above; a collection of three faces thus
          // costs three opens, where ColdFloor needs four.
          for (long i = 1; i < count; i++)
            if (FT_New_Face(library, path.c_str(), i, &face) == 0) FT_Done_Face(face);
        }
      },
      [] {});
  FT_Done_FreeType(library);
}

// Per file one counting open; one stat per face.
void WarmFloorWithOpens(benchmark::State &state, const Corpus &corpus, const char *label) {
  if (!Prepare(state, corpus, true)) return;
  FT_Library library;
  FT_Init_FreeType(&library);
  // Read before Measure, so that listing the keys is not charged to the floor. It depends on
  // Prepare having filled the cache; after a cold preparation there would be no faces to stat.
  std::vector<CachedFace> faces = CachedFaces(corpus);
  Measure(
      state, label, [] {},
      [&] {
        for (const std::string &path : corpus.files) {
          FT_Face face;
          if (FT_New_Face(library, path.c_str(), -1, &face) == 0) FT_Done_Face(face);
        }
        for (const CachedFace &f : faces) {
          struct stat st;
          stat(f.path.c_str(), &st);
        }
      },
      [] {});
  FT_Done_FreeType(library);
}

// One stat per face and one read of the whole cache profile.
void WarmFloor(benchmark::State &state, const Corpus &corpus, const char *label) {
  if (!Prepare(state, corpus, true)) return;
  // The paths come from the cache's keys, one entry per face, so a collection is examined once for
  // each cached face. The list is made beforehand, and only opening the store, the stats and
  // closing it are timed.
  std::vector<CachedFace> faces = CachedFaces(corpus);
  Measure(
      state, label, [] {},
      [&] {
        FcProfile store = FcPlatform()->open_profile(corpus.cache().c_str());
        for (const CachedFace &f : faces) {
          struct stat st;
          stat(f.path.c_str(), &st);
        }
        FcPlatform()->close_profile(store);
      },
      [] {});
  state.counters["faces"] = (double)faces.size();
}

// The purge at the end of a warm load: strike the catalogue's keys from
// the cache's rows, delete the rest (none).
void Purge(benchmark::State &state, const Corpus &corpus, const char *label) {
  if (!Prepare(state, corpus, true)) return;
  // This load stays up through all iterations, because the purge compares the cache with its
  // entries; FcFini may follow only after Measure.
  FcInit();
  // Declared outside the lambdas because setup fills them, the body uses the cache and teardown
  // releases both.
  FcCacheProfile cache = {kProfileNone, false, {}};
  FcCatalogue *scratch = nullptr;
  Measure(
      state, label,
      [&] {
        // Opened and read anew for each iteration, since the purge strikes keys from the rows that
        // were read and a second purge of the same rows would have less to do. The entries read go
        // into a scratch catalogue, leaving the loaded one as it was.
        cache = FcCacheProfileOpen();
        scratch = FcCatalogueCreate(FcState().catalogue->count);
        FcCacheRead(&cache, scratch);
      },
      [&] { FcCachePurge(&cache, FcCatalogueFirst(FcState().catalogue)); },
      [&] {
        FcCacheProfileClose(&cache);
        FcCatalogueRelease(scratch);
      });
  FcFini();
}

// The system's services with the font registration answered from memory,
// to tell the catalogue's own cost from the cost of reading the user
// profile once per registered file.
struct MemoryRegistration {
  std::vector<char> listing;
  std::unordered_map<std::string, std::string> values;
};
MemoryRegistration registration;
FcPlatformOps registration_ops;

// Answers only for the PM_Fonts section of the user profile and passes other requests to the
// system, as the two functions below do. The size covers the keys with their terminators and the
// NUL that closes the list.
size_t RegistrationListSize(FcProfile profile, const char *app) {
  if (profile != kUserProfile || strcmp(app, "PM_Fonts") != 0)
    return FcPlatformSystem()->key_list_size(profile, app);
  return registration.listing.size();
}

FcStoreStatus RegistrationList(FcProfile profile, const char *app, char *buffer, size_t size) {
  if (profile != kUserProfile || strcmp(app, "PM_Fonts") != 0)
    return FcPlatformSystem()->list_keys(profile, app, buffer, size);
  if (size >= registration.listing.size()) {
    memcpy(buffer, registration.listing.data(), registration.listing.size());
    return kStoreOk;
  }
  // Whole keys only, as the store lists them.
  size_t used = 0;
  for (const char *k = registration.listing.data(); *k; k += strlen(k) + 1) {
    // The 2 leaves room for the key's own NUL and the one that closes the list. With keys "abc",
    // "defg" and "h" and a size of 10, the first two take 9 bytes; "h" would need 12, so the copy
    // stops and the closing NUL goes to the last byte.
    if (used + strlen(k) + 2 > size) break;
    memcpy(buffer + used, k, strlen(k) + 1);
    used += strlen(k) + 1;
  }
  buffer[used] = 0;
  return kStoreCut;
}

size_t RegistrationQuery(FcProfile profile, const char *app, const char *key, const char *fallback,
                         char *buffer, size_t size) {
  if (profile != kUserProfile || strcmp(app, "PM_Fonts") != 0)
    return FcPlatformSystem()->query_string(profile, app, key, fallback, buffer, size);
  auto it = registration.values.find(key);
  std::string value = it == registration.values.end() ? fallback : it->second;
  // Cuts the value to leave room for its NUL, so `size` must be at least 1. A value of 9
  // characters in a buffer of 5 copies 4 and returns 5, the terminator included.
  size_t n = std::min(value.size(), size - 1);
  memcpy(buffer, value.data(), n);
  buffer[n] = 0;
  return n + 1;
}

void WarmLoadRegistrationInMemory(benchmark::State &state, const Corpus &corpus,
                                  const char *label) {
  if (!Prepare(state, corpus, true)) return;
  const FcPlatformOps *system = FcPlatformSystem();
  // The snapshot is taken through the system's own services, and only after Prepare has pointed
  // USER_INI at this corpus; taken earlier, it would hold another profile's fonts.
  registration.listing.resize(system->key_list_size(kUserProfile, "PM_Fonts"));
  system->list_keys(kUserProfile, "PM_Fonts", registration.listing.data(),
                    registration.listing.size());
  for (const char *k = registration.listing.data(); *k; k += strlen(k) + 1) {
    char value[kEntryPathSize + 2];
    system->query_string(kUserProfile, "PM_Fonts", k, "", value, sizeof value);
    registration.values[k] = value;
  }
  // The whole table is copied first, so that services not replaced below remain the system's. The
  // three replacements belong together: a list size from one source and keys from another could
  // disagree.
  registration_ops = *system;
  registration_ops.list_keys = RegistrationList;
  registration_ops.query_string = RegistrationQuery;
  registration_ops.key_list_size = RegistrationListSize;
  // Installed after Prepare, so the load that fills the cache still goes through the system's
  // registration. The table is handed over by address and therefore has static storage instead of
  // living in this function.
  FcPlatformSet(&registration_ops);
  size_t faces = 0;
  Measure(
      state, label, [] {}, [&] { Load(state); },
      [&] {
        faces = CatalogueSize();
        FcFini();
      });
  FcPlatformSet(nullptr);
  state.counters["faces"] = (double)faces;
}

// The labels here are the keys under which Measure stores its means, and main repeats them in its
// Ratio calls. A label changed in only one place makes that ratio vanish from the output without
// an error.
void BM_GeneratedColdLoad(benchmark::State &s) { ColdLoad(s, Generated(), "GeneratedColdLoad"); }
void BM_GeneratedColdFloor(benchmark::State &s) { ColdFloor(s, Generated(), "GeneratedColdFloor"); }
void BM_GeneratedColdFloorFaceOpens(benchmark::State &s) {
  ColdFloorFaceOpens(s, Generated(), "GeneratedColdFloorFaceOpens");
}
void BM_GeneratedWarmLoad(benchmark::State &s) { WarmLoad(s, Generated(), "GeneratedWarmLoad"); }
void BM_GeneratedWarmFloorWithOpens(benchmark::State &s) {
  WarmFloorWithOpens(s, Generated(), "GeneratedWarmFloorWithOpens");
}
void BM_GeneratedWarmFloor(benchmark::State &s) { WarmFloor(s, Generated(), "GeneratedWarmFloor"); }
void BM_GeneratedWarmLoadRegistrationInMemory(benchmark::State &s) {
  WarmLoadRegistrationInMemory(s, Generated(), "GeneratedWarmLoadRegistrationInMemory");
}
void BM_GeneratedPurge(benchmark::State &s) { Purge(s, Generated(), "GeneratedPurge"); }
void BM_SystemColdLoad(benchmark::State &s) { ColdLoad(s, SystemFonts(), "SystemColdLoad"); }
void BM_SystemColdFloor(benchmark::State &s) { ColdFloor(s, SystemFonts(), "SystemColdFloor"); }
void BM_SystemColdFloorFaceOpens(benchmark::State &s) {
  ColdFloorFaceOpens(s, SystemFonts(), "SystemColdFloorFaceOpens");
}
void BM_SystemWarmLoad(benchmark::State &s) { WarmLoad(s, SystemFonts(), "SystemWarmLoad"); }
void BM_SystemWarmFloor(benchmark::State &s) { WarmFloor(s, SystemFonts(), "SystemWarmFloor"); }

// The fixed counts keep the library from choosing its own by repeated trial runs, which would be
// slow here because the untimed setup and teardown also take time.
BENCHMARK(BM_GeneratedColdLoad)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GeneratedColdFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GeneratedColdFloorFaceOpens)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GeneratedWarmLoad)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_GeneratedWarmLoadRegistrationInMemory)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_GeneratedWarmFloorWithOpens)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_GeneratedWarmFloor)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_GeneratedPurge)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SystemColdLoad)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SystemColdFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SystemColdFloorFaceOpens)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SystemWarmLoad)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SystemWarmFloor)->Unit(benchmark::kMillisecond)->Iterations(20);

// Prints nothing when either mean is absent, as after a filter or a skipped benchmark, or when the
// floor is not positive and cannot divide. A load of 12 ms over a floor of 10 ms prints 1.200. The
// goal is only shown beside it, never compared.
void Ratio(const char *what, const char *load, const char *floor, const char *goal) {
  auto l = means.find(load), f = means.find(floor);
  if (l == means.end() || f == means.end() || f->second <= 0) return;
  printf("%-44s %8.2f ms / %8.2f ms = %5.3f  (goal %s)\n", what, l->second * 1e3, f->second * 1e3,
         l->second / f->second, goal);
}

}  // namespace

int main(int argc, char **argv) {
  const char *tmp = getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/vormask-bench-XXXXXX";
  // mkdtemp replaces the X's in the string itself, so it needs a writable buffer, and root may be
  // copied from it only afterwards.
  if (!mkdtemp(&templ[0])) return 1;
  root = templ;
  // Configuration is looked for inside the temporary directory and LANG is cleared, so that the
  // settings of the user running the benchmark do not affect the loads.
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  unsetenv("LANG");
  if (chdir(root.c_str()) != 0) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  printf("\n");
  Ratio("generated cold load / cold floor", "GeneratedColdLoad", "GeneratedColdFloor", "<= 1.15");
  Ratio("  same, floor of one open per face", "GeneratedColdLoad", "GeneratedColdFloorFaceOpens",
        "(for reference)");
  Ratio("generated warm load / floor with opens", "GeneratedWarmLoad",
        "GeneratedWarmFloorWithOpens", "<= 1.3");
  Ratio("generated warm load / stat+store floor", "GeneratedWarmLoad", "GeneratedWarmFloor",
        "<= 1.5");
  Ratio("  same, registration read from memory", "GeneratedWarmLoadRegistrationInMemory",
        "GeneratedWarmFloor", "<= 1.5");
  Ratio("generated purge / warm load", "GeneratedPurge", "GeneratedWarmLoad", "< 0.05");
  Ratio("system cold load / cold floor", "SystemColdLoad", "SystemColdFloor", "<= 1.15");
  Ratio("  same, floor of one open per face", "SystemColdLoad", "SystemColdFloorFaceOpens",
        "(for reference)");
  Ratio("system warm load / stat+store floor", "SystemWarmLoad", "SystemWarmFloor",
        "well under 10 ms absolute");
  // Comes after the last run, because the generated fonts, profiles and caches of all corpora live
  // under root. The exit status is 0 whatever the ratios were.
  vmtest::RemoveTree(root);
  return 0;
}
