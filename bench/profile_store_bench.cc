// The SQLite profile stores as a load uses them.
//   profile_store_bench [--benchmark_filter=...]
// OpenAndClose opens and closes a cache profile of N 632-byte records
// (no row is read); OpenScanClose also gives every record to one scan, as a
// warm load reads its store (must show 1 allocation, the open's, whatever
// N); LookupAll looks records up by key (0 allocations once the first
// lookup has read the rows);
// ScanRegistration scans a registration of N fonts from the user profile's
// file, with no copy kept; RewriteAndCommit rewrites every record and commits
// them at close in one transaction (a cold load); Registration reads a
// font registration of N keys through the user profile as FcInit does;
// OpenManyApplications opens and reads a store that N other programs share.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/alloc.hh"
#include "platform/platform.hh"
#include "support/hermetic.hh"
#include "support/sqlite_probe.hh"

namespace {

constexpr const char *kApp = "PM_Fonts_FontConfig_Cache_v1.3_with_GCC";

const FcPlatformOps &Sys() { return *FcPlatformSystem(); }

std::string Key(int i) { return "/usr/share/fonts/generated/font" + std::to_string(i) + ".ttf\\0000"; }

// A store file with `count` records, in a fresh temporary directory.
struct CacheFile {
  explicit CacheFile(int count) {
    FcProfile p = Sys().open_profile(path.c_str());
    std::string record(632, 'r');
    for (int i = 0; i < count; i++)
      Sys().write_data(p, kApp, Key(i).c_str(), record.data(), record.size());
    Sys().close_profile(p);
  }
  ~CacheFile() { vmtest::RemoveTree(dir); }
  std::string dir = vmtest::MakeTempDir("bench");
  std::string path = dir + "/fccache.ini";
};

void BM_OpenAndClose(benchmark::State &state) {
  CacheFile file((int)state.range(0));
  for (auto _ : state) {
    FcProfile p = Sys().open_profile(file.path.c_str());
    if (p <= 0) state.SkipWithError("open failed");
    Sys().close_profile(p);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OpenAndClose)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

bool CountRow(void *context, const char *, size_t, const void *, size_t size) {
  *(size_t *)context += size;
  return true;
}

void BM_OpenScanClose(benchmark::State &state) {
  CacheFile file((int)state.range(0));
  FcAllocFailAt(0);
  for (auto _ : state) {
    FcProfile p = Sys().open_profile(file.path.c_str());
    size_t bytes = 0;
    if (p <= 0 || Sys().scan_data(p, kApp, CountRow, &bytes) != kStoreOk)
      state.SkipWithError("scan failed");
    benchmark::DoNotOptimize(bytes);
    Sys().close_profile(p);
  }
  state.counters["allocs"] = benchmark::Counter((double)FcAllocCalls(),
                                                benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OpenScanClose)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ScanRegistration(benchmark::State &state) {
  int count = (int)state.range(0);
  std::string dir = vmtest::MakeTempDir("bench-scan");
  std::string profile = dir + "/user.ini";
  setenv("USER_INI", profile.c_str(), 1);
  std::vector<std::pair<std::string, std::string>> fonts;
  for (int i = 0; i < count; i++)
    fonts.emplace_back("Font " + std::to_string(i),
                       "/usr/share/fonts/font" + std::to_string(i) + ".ttf");
  if (!vmtest::WriteRegistration(profile, fonts)) state.SkipWithError("no registration");
  for (auto _ : state) {
    size_t bytes = 0;
    if (Sys().scan_data(kUserProfile, "PM_Fonts", CountRow, &bytes) != kStoreOk)
      state.SkipWithError("scan failed");
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * count);
  vmtest::RemoveTree(dir);
}
BENCHMARK(BM_ScanRegistration)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_LookupAll(benchmark::State &state) {
  int count = (int)state.range(0);
  CacheFile file(count);
  FcProfile p = Sys().open_profile(file.path.c_str());
  std::string keys[64];
  for (int i = 0; i < 64; i++) keys[i] = Key(i * (count / 64));
  unsigned char record[632];
  FcAllocFailAt(0);
  for (auto _ : state) {
    for (const std::string &key : keys) {
      size_t size = sizeof record;
      benchmark::DoNotOptimize(Sys().query_data(p, kApp, key.c_str(), record, &size));
    }
  }
  state.counters["allocs"] = benchmark::Counter((double)FcAllocCalls(),
                                                benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations() * 64);
  Sys().close_profile(p);
}
BENCHMARK(BM_LookupAll)->Arg(10000);

void BM_RewriteAndCommit(benchmark::State &state) {
  int count = (int)state.range(0);
  CacheFile file(count);
  std::string record(632, 'w');
  for (auto _ : state) {
    FcProfile p = Sys().open_profile(file.path.c_str());
    for (int i = 0; i < count; i++)
      Sys().write_data(p, kApp, Key(i).c_str(), record.data(), record.size());
    Sys().close_profile(p);
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_RewriteAndCommit)->Arg(10000)->Unit(benchmark::kMillisecond);

// A store shared by N other programs, one key each: reading it must stay
// linear in N.
void BM_OpenManyApplications(benchmark::State &state) {
  int count = (int)state.range(0);
  std::string dir = vmtest::MakeTempDir("bench-apps");
  std::string path = dir + "/fccache.ini";
  FcProfile p = Sys().open_profile(path.c_str());
  for (int i = 0; i < count; i++)
    Sys().write_data(p, ("application " + std::to_string(i)).c_str(), "key", "v", 1);
  Sys().close_profile(p);
  for (auto _ : state) {
    p = Sys().open_profile(path.c_str());
    if (p <= 0) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(Sys().key_list_size(p, "application 0"));
    Sys().close_profile(p);
  }
  state.SetItemsProcessed(state.iterations() * count);
  vmtest::RemoveTree(dir);
}
BENCHMARK(BM_OpenManyApplications)->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_Registration(benchmark::State &state) {
  int count = (int)state.range(0);
  std::string dir = vmtest::MakeTempDir("bench-user");
  setenv("USER_INI", (dir + "/user.ini").c_str(), 1);
  for (int i = 0; i < count; i++) {
    std::string path = "/usr/share/fonts/font" + std::to_string(i) + ".ttf";
    Sys().write_data(kUserProfile, "PM_Fonts", ("Font " + std::to_string(i)).c_str(),
                     path.data(), path.size());
  }
  for (auto _ : state) {
    size_t size = Sys().key_list_size(kUserProfile, "PM_Fonts");
    std::string list(size, '\0');
    Sys().list_keys(kUserProfile, "PM_Fonts", &list[0], size);
    char value[260];
    for (const char *key = list.c_str(); *key; key += strlen(key) + 1)
      Sys().query_string(kUserProfile, "PM_Fonts", key, "", value, sizeof value);
  }
  state.SetItemsProcessed(state.iterations() * count);
  vmtest::RemoveTree(dir);
}
BENCHMARK(BM_Registration)->Arg(500)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
