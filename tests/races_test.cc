// Loads racing changes to the font files, loads racing registrations by
// the tool, loads and registrations killed at random moments, loads whose
// process forks in a signal handler, and loads near the descriptor limit.
// Each loader runs in a child process that must end normally within a
// bound.  Afterwards both stores pass integrity_check and the next load
// equals a clean load (one without the cache).
//
// Bounded in count and time: VORMASK_RACE_ROUNDS (default 3) scales every
// loop, VORMASK_RACE_SEED fixes the random kill moments; scripts/race.sh
// runs longer rounds.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/library_state.hh"
#include "support/catalogue_faces.hh"
#include "support/font_builder.hh"
#include "support/hermetic.hh"
#include "support/sqlite_probe.hh"
#include "support/tool_runner.hh"
#include "vormask/fontconfig.h"

namespace {

using vmtest::CataloguedFace;

int Rounds() {
  const char *rounds = getenv("VORMASK_RACE_ROUNDS");
  int n = rounds ? atoi(rounds) : 3;
  return n > 0 ? n : 3;
}

std::mt19937 &Random() {
  static std::mt19937 random([] {
    const char *seed = getenv("VORMASK_RACE_SEED");
    unsigned value = seed ? (unsigned)strtoul(seed, nullptr, 10) : (unsigned)time(nullptr);
    printf("race seed %u (VORMASK_RACE_SEED)\n", value);
    return value;
  }());
  return random;
}

// A child that loads and releases the catalogue `loads` times, or until
// killed; alarm() turns a hang into a failure.
pid_t StartLoader(int loads, unsigned bound_seconds = 60) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  alarm(bound_seconds);
  for (int i = 0; i < loads; i++) {
    if (FcInit() != 1) _exit(2);
    vmtest::CatalogueFaces();
    FcFini();
  }
  _exit(0);
}

// The exit status, or -1 when the child did not exit normally.
int Wait(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Families of a length no intermediate rewrite uses, so that a rewrite can
// never leave a file of the same size as its final form.
vmtest::FaceSpec FinalFace(int i) {
  return vmtest::Face("Final Family Number " + std::to_string(100 + i));
}

class Races : public vmtest::ToolTest {
 protected:
  std::string Cache() { return home.path("fccache.ini"); }

  std::vector<CataloguedFace> LoadFaces() {
    EXPECT_EQ(FcInit(), 1);
    std::vector<CataloguedFace> faces = vmtest::CatalogueFaces();
    FcFini();
    return faces;
  }

  // Both stores pass integrity_check (a store that does not exist passes).
  void ExpectIntact(const std::string &when) {
    for (const std::string &store : {home.user_ini(), Cache()}) {
      if (access(store.c_str(), F_OK) != 0) continue;
      vmtest::SqliteProbe probe(store);
      ASSERT_TRUE(probe.ok()) << when << ": " << store;
      EXPECT_EQ(probe.Column("PRAGMA integrity_check"), std::vector<std::string>{"ok"})
          << when << ": " << store;
    }
  }

  // The load from the stores as the races left them equals a load that
  // fills every record anew.
  void ExpectNextLoadIsClean(const std::string &when) {
    ExpectIntact(when);
    std::vector<CataloguedFace> next = LoadFaces();
    ASSERT_EQ(unlink(Cache().c_str()), 0) << when;
    EXPECT_EQ(next, LoadFaces()) << when;
  }

  std::vector<std::string> RegisteredFonts(int count, const std::string &dir = "") {
    std::vector<std::string> paths;
    for (int i = 0; i < count; i++)
      paths.push_back(Font(dir + "font" + std::to_string(i) + ".ttf", FinalFace(i)));
    Register(paths);
    return paths;
  }

  // `count` fonts in `folders` folders, written into the registration
  // directly, each dated long before any load.
  void RegisteredFontsInFolders(int count, int folders) {
    std::vector<std::pair<std::string, std::string>> registration;
    struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    for (int i = 0; i < count; i++) {
      std::string path =
          Font("folder" + std::to_string(i % folders) + "/font" + std::to_string(i) + ".ttf",
               FinalFace(i));
      ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
      registration.emplace_back("font" + std::to_string(i), path);
    }
    ASSERT_TRUE(vmtest::WriteRegistration(home.user_ini(), registration));
  }
};

// One change to a file a loader may be reading; each leaves the file in
// its final form afterwards.
void RewriteInPlace(const std::string &path, int i, int round) {
  ASSERT_TRUE(vmtest::WriteFont(path, vmtest::Face("R" + std::to_string(round))));
  ASSERT_TRUE(vmtest::WriteFont(path, FinalFace(i)));
}
void RenameAwayAndBack(const std::string &path, int, int) {
  std::string away = path + ".away";
  ASSERT_EQ(rename(path.c_str(), away.c_str()), 0);
  ASSERT_EQ(rename(away.c_str(), path.c_str()), 0);
}
void DeleteAndRestore(const std::string &path, int i, int) {
  ASSERT_EQ(unlink(path.c_str()), 0);
  ASSERT_TRUE(vmtest::WriteFont(path, FinalFace(i)));
}
void SwapForFifoAndBack(const std::string &path, int i, int) {
  std::string fifo = path + ".fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(rename(fifo.c_str(), path.c_str()), 0);
  std::string restored = path + ".new";
  ASSERT_TRUE(vmtest::WriteFont(restored, FinalFace(i)));
  ASSERT_EQ(rename(restored.c_str(), path.c_str()), 0);
}

TEST_F(Races, LoadersRaceRewritesRenamesDeletesAndFifoSwaps) {
  const std::vector<std::string> paths = RegisteredFonts(8);
  const std::vector<CataloguedFace> whole = LoadFaces();
  ASSERT_EQ(whole.size(), 8u);
  using Change = void (*)(const std::string &, int, int);
  const Change changes[] = {RewriteInPlace, RenameAwayAndBack, DeleteAndRestore,
                            SwapForFifoAndBack};
  std::vector<pid_t> loaders;
  for (int i = 0; i < 3; i++) loaders.push_back(StartLoader(10 * Rounds()));
  for (int round = 0; round < 10 * Rounds(); round++)
    for (size_t i = 0; i < paths.size(); i++) changes[(round + i) % 4](paths[i], (int)i, round);
  for (pid_t pid : loaders) EXPECT_EQ(Wait(pid), 0) << "a loader failed, hung or was killed";
  ExpectNextLoadIsClean("after the file changes");
  EXPECT_EQ(LoadFaces(), whole);
}

TEST_F(Races, LoadersRaceRegistrars) {
  RegisteredFonts(4);
  for (int round = 0; round < Rounds(); round++) {
    std::vector<std::string> dirs;
    for (int r = 0; r < 3; r++) {
      std::string dir = "round" + std::to_string(round) + "-" + std::to_string(r) + "/";
      for (int i = 0; i < 3; i++)
        Font(dir + "extra" + std::to_string(i) + ".ttf",
             vmtest::Face("Extra " + std::to_string(round) + " " + std::to_string(r) + " " +
                          std::to_string(i)));
      dirs.push_back(fonts + "/" + dir);
    }
    std::vector<pid_t> loaders;
    for (int i = 0; i < 3; i++) loaders.push_back(StartLoader(5));
    std::vector<int> registrars;
    for (const std::string &dir : dirs)
      registrars.push_back(vmtest::StartTool({"fonts", "add", dir}, home.dir()));
    for (int pid : registrars) {
      vmtest::ToolResult r = vmtest::WaitTool(pid, home.dir());
      EXPECT_EQ(r.code, 0) << r.out << r.err;
    }
    for (pid_t pid : loaders) EXPECT_EQ(Wait(pid), 0) << "round " << round;
    ExpectNextLoadIsClean("round " + std::to_string(round));
    // Nothing a registrar reported is lost.
    EXPECT_EQ(LoadFaces().size(), 4u + 9u * (round + 1)) << "round " << round;
  }
}

// How long one cold load of the registration takes, to spread the kills
// over it (no bound is placed on it).
long ColdLoadMicroseconds(const std::string &cache) {
  unlink(cache.c_str());
  auto start = std::chrono::steady_clock::now();
  FcInit();
  FcFini();
  auto spent = std::chrono::steady_clock::now() - start;
  return std::max(1L, (long)std::chrono::duration_cast<std::chrono::microseconds>(spent).count());
}

TEST_F(Races, LoadsKilledAtRandomMoments) {
  RegisteredFonts(30);
  const std::vector<CataloguedFace> whole = LoadFaces();
  ASSERT_EQ(whole.size(), 30u);
  long span = ColdLoadMicroseconds(Cache());
  for (int kill_no = 0; kill_no < 10 * Rounds(); kill_no++) {
    // Every other kill hits a cold load; the rest hit warm ones.
    if (kill_no % 2 == 0) unlink(Cache().c_str());
    pid_t pid = StartLoader(1000);
    usleep((useconds_t)(Random()() % (2 * span)));
    kill(pid, SIGKILL);
    EXPECT_EQ(Wait(pid), -1) << "kill " << kill_no << ": "
                             << "the loader ended by itself";
    ExpectIntact("after kill " + std::to_string(kill_no));
  }
  ExpectNextLoadIsClean("after the kills");
  EXPECT_EQ(LoadFaces(), whole);
}

TEST_F(Races, RegistrationsKilledAtRandomMoments) {
  const std::vector<std::string> before = RegisteredFonts(3);
  std::vector<std::string> batch;
  for (int i = 0; i < 20; i++)
    batch.push_back(
        Font("batch/b" + std::to_string(i) + ".ttf", vmtest::Face("Batch " + std::to_string(i))));
  auto start = std::chrono::steady_clock::now();
  vmtest::ToolResult timing = vmtest::RunTool({"fonts", "add", fonts + "/batch"});
  ASSERT_EQ(timing.code, 0) << timing.err;
  long span = std::max(1L, (long)std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count());
  ASSERT_EQ(vmtest::RunTool({"fonts", "remove", fonts + "/batch"}).code, 0);
  for (int kill_no = 0; kill_no < 10 * Rounds(); kill_no++) {
    int pid = vmtest::StartTool({"fonts", "add", fonts + "/batch"}, home.dir());
    usleep((useconds_t)(Random()() % (2 * span)));
    kill(pid, SIGKILL);
    vmtest::WaitTool(pid, home.dir());
    ExpectIntact("after kill " + std::to_string(kill_no));
    // The registrations made before are never lost; the batch is in
    // whole or in part, never damaged.
    std::vector<CataloguedFace> faces = LoadFaces();
    for (const std::string &path : before) {
      bool found = false;
      for (const CataloguedFace &face : faces) found = found || face.path == path;
      EXPECT_TRUE(found) << path << " lost after kill " << kill_no;
    }
    EXPECT_LE(faces.size(), before.size() + batch.size());
  }
  vmtest::ToolResult r = vmtest::RunTool({"fonts", "add", fonts + "/batch"});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  ExpectNextLoadIsClean("after the kills");
  EXPECT_EQ(LoadFaces().size(), before.size() + batch.size());
}

// A loader whose SIGUSR1 handler forks.  Each child returns from the
// handler into whatever the loader was doing, a load most of the time,
// and then ends with 0 when the catalogue it has is whole; the loader
// ends at SIGUSR2 with 0 when every child did.  The handler calls
// _Fork, the async-signal-safe fork: glibc's fork() takes malloc's locks
// first, and so never returns when the signal came in the middle of a
// malloc.
namespace forking {
constexpr int kMost = 4096;
pid_t loader;
pid_t children[kMost];
volatile sig_atomic_t count;
volatile sig_atomic_t stop;

void Fork(int) {
  if (count >= kMost) return;
  pid_t pid = _Fork();
  if (pid == 0) alarm(30);
  if (pid > 0) children[count++] = pid;
}
void Stop(int) { stop = 1; }

pid_t StartLoader(const std::vector<CataloguedFace> &whole, const std::string &cache) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  alarm(120);
  loader = getpid();
  struct sigaction action = {};
  action.sa_handler = Fork;
  sigaction(SIGUSR1, &action, nullptr);
  action.sa_handler = Stop;
  sigaction(SIGUSR2, &action, nullptr);
  for (int i = 0; !stop; i++) {
    // Cold and warm loads in turn.
    if (i % 2 == 0) unlink(cache.c_str());
    bool loaded = FcInit() == 1;
    bool whole_catalogue = loaded && vmtest::CatalogueFaces() == whole;
    FcFini();
    if (getpid() != loader) _exit(whole_catalogue ? 0 : 1);
    if (!loaded) _exit(2);
  }
  sigset_t usr1;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  sigprocmask(SIG_BLOCK, &usr1, nullptr);
  int failed = 0;
  for (int i = 0; i < count; i++) failed += Wait(children[i]) != 0;
  printf("%d children forked in the handler, %d failed\n", (int)count, failed);
  fflush(stdout);
  _exit(failed ? 3 : 0);
}
}  // namespace forking

// fork() is async-signal-safe, and a program may fork in a handler that
// interrupts FcInit: the child goes on with the load, without the status
// helpers, which stay in the parent.  Enough fonts for the helpers, in a
// few folders.
TEST_F(Races, LoadsWhoseProcessForksInASignalHandler) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's allocator takes no lock across a fork, so a child
  // forked while another thread allocates can wait for ever on its lock.
  GTEST_SKIP() << "fork in a handler is not safe under the address sanitizer";
#endif
  RegisteredFontsInFolders(600, 6);
  const std::vector<CataloguedFace> whole = LoadFaces();
  ASSERT_EQ(whole.size(), 600u);
  long span = ColdLoadMicroseconds(Cache());
  pid_t pid = forking::StartLoader(whole, Cache());
  for (int fork_no = 0; fork_no < 10 * Rounds(); fork_no++) {
    usleep((useconds_t)(Random()() % (2 * span)));
    kill(pid, SIGUSR1);
  }
  kill(pid, SIGUSR2);
  EXPECT_EQ(Wait(pid), 0) << "the loader, or a child it forked in its handler, failed or hung";
  ExpectNextLoadIsClean("after the forks");
  EXPECT_EQ(LoadFaces(), whole);
}

// The outcome of a cold and a warm load in a child whose descriptor
// limit leaves `spare` free: 0 when both catalogues are whole, 1 when one
// is not and that load kept the load time (so the next reload is due),
// 2 when a load left faces out as if complete, 3 when FcInit failed.
int LoadsWithSpareDescriptors(rlim_t spare, const std::vector<CataloguedFace> &whole,
                              const std::string &cache) {
  pid_t pid = fork();
  if (pid != 0) return Wait(pid);
  alarm(60);
  int lowest = open("/", O_PATH | O_CLOEXEC);
  if (lowest < 0) _exit(4);
  close(lowest);
  struct rlimit limit;
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = (rlim_t)lowest + spare;
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(4);
  int outcome = 0;
  unlink(cache.c_str());
  for (int load = 0; load < 2; load++) {
    FcState().load_time = 0;
    if (FcInit() != 1) _exit(3);
    if (vmtest::CatalogueFaces() != whole) outcome = FcState().load_time == 0 ? 1 : 2;
    FcFini();
  }
  _exit(outcome);
}

// 5,000 fonts in 40 folders, loaded with few descriptors to spare: each
// load has every face, or knows that it has not.  With a few spare, every
// face is there.
TEST_F(Races, LoadsNearTheDescriptorLimit) {
  RegisteredFontsInFolders(5000, 40);
  const std::vector<CataloguedFace> whole = LoadFaces();
  ASSERT_EQ(whole.size(), 5000u);
  const struct {
    rlim_t spare;
    bool whole;
  } limits[] = {{0, false}, {1, false}, {2, false}, {3, true},
                {4, true},  {8, true},  {20, true}};
  for (const auto &limit : limits) {
    SCOPED_TRACE(limit.spare);
    int outcome = LoadsWithSpareDescriptors(limit.spare, whole, Cache());
    if (limit.whole)
      EXPECT_EQ(outcome, 0);
    else
      EXPECT_TRUE(outcome == 0 || outcome == 1) << outcome;
    ExpectIntact("spare " + std::to_string(limit.spare));
  }
  ExpectNextLoadIsClean("after the loads near the limit");
  EXPECT_EQ(LoadFaces(), whole);
}

}  // namespace
