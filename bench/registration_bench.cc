// The font registration as the tool edits it and a load reads it.
//   registration_bench [--benchmark_filter=...]
// AddBatch registers N new fonts in one transaction (what `fonts add` on
// a large font tree does); Read lists a registration of N fonts, from the
// profile's copy in memory or from its file.
#include <malloc.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/user_profile.hh"
#include "registration/registration.hh"
#include "support/hermetic.hh"

namespace {

std::vector<std::string> Paths(int count) {
  std::vector<std::string> paths;
  for (int i = 0; i < count; i++)
    paths.push_back("/usr/share/fonts/truetype/family" + std::to_string(i % 300) + "/face" +
                    std::to_string(i) + ".ttf");
  return paths;
}

void BM_AddBatch(benchmark::State &state) {
  std::vector<std::string> paths = Paths((int)state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    std::string dir = vmtest::MakeTempDir("bench-registration");
    setenv("USER_INI", (dir + "/user.ini").c_str(), 1);
    std::vector<FcRegistrationAdd> items;
    for (size_t i = 0; i < paths.size(); i++)
      items.push_back({i % 2 ? "Family Bold" : "Family", paths[i].c_str(), {}, kAddRefused});
    state.ResumeTiming();
    if (FcRegistrationAddBatch(items.data(), items.size()) != kStoreOk)
      state.SkipWithError("add failed");
    state.PauseTiming();
    vmtest::RemoveTree(dir);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AddBatch)->Arg(1000)->Arg(9260)->Unit(benchmark::kMillisecond);

// A registration of `count` fonts in a fresh user profile; its directory.
std::string Registered(int count) {
  std::vector<std::string> paths = Paths(count);
  std::string dir = vmtest::MakeTempDir("bench-registration");
  setenv("USER_INI", (dir + "/user.ini").c_str(), 1);
  std::vector<FcRegistrationAdd> items;
  for (const std::string &p : paths) items.push_back({"Family", p.c_str(), {}, kAddRefused});
  if (FcRegistrationAddBatch(items.data(), items.size()) != kStoreOk) return "";
  return dir;
}

// Heap bytes in use now (glibc's count, mapped blocks included).
double HeapInUse() {
  struct mallinfo2 m = mallinfo2();
  return (double)(m.uordblks + m.hblkhd);
}

// Reads from the profile's copy in memory, as a load right after another
// does; list_bytes is what one list holds, per font.
void BM_Read(benchmark::State &state) {
  std::string dir = Registered((int)state.range(0));
  if (dir.empty()) state.SkipWithError("add failed");
  double held = 0;
  for (auto _ : state) {
    double before = HeapInUse();
    FcRegistrationList list;
    if (FcRegistrationRead(&list) != kStoreOk) state.SkipWithError("read failed");
    held = HeapInUse() - before;
    FcRegistrationListFree(&list);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["list_bytes_per_font"] = held / (double)state.range(0);
  FcUserProfileRelease();
  vmtest::RemoveTree(dir);
}
BENCHMARK(BM_Read)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Reads the profile's file afresh, as the first load of a process does.
void BM_ReadFromFile(benchmark::State &state) {
  std::string dir = Registered((int)state.range(0));
  if (dir.empty()) state.SkipWithError("add failed");
  for (auto _ : state) {
    state.PauseTiming();
    FcUserProfileRelease();
    state.ResumeTiming();
    FcRegistrationList list;
    if (FcRegistrationRead(&list) != kStoreOk) state.SkipWithError("read failed");
    FcRegistrationListFree(&list);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  FcUserProfileRelease();
  vmtest::RemoveTree(dir);
}
BENCHMARK(BM_ReadFromFile)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
