// The file status block the system's services fill.
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_status.hh"
#include "platform/platform.hh"
#include "platform/status_batch.hh"
#include "support/hermetic.hh"

namespace {

const FcPlatformOps &Sys() { return *FcPlatformSystem(); }

// Reads a little-endian number of up to 8 bytes, starting from the highest byte. For 05 01 and a
// count of 2, v becomes 0x01 and then 0x0105.
uint64_t Le(const unsigned char *p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; i--) v = v << 8 | p[i];
  return v;
}

// A status block with its two change values. tag64 is the modification time in nanoseconds; tag32
// also moves when another file takes over the path with the same size and time.
struct Status {
  unsigned char block[kFileStatusSize];
  uint32_t tag32() const { return (uint32_t)Le(block + 48, 4); }
  uint64_t tag64() const { return Le(block + 64, 8); }
};

Status StatusOf(const std::string &path) {
  Status s;
  // The filler makes a byte that the query leaves unwritten visible, as the tail check and the
  // comparisons below need.
  memset(s.block, 0xAA, sizeof s.block);
  EXPECT_EQ(Sys().file_status(path.c_str(), s.block), 0) << path;
  return s;
}

// Sets access and modification time alike. ASSERT leaves only this helper, so a failure is
// recorded but the calling test goes on.
void SetMtime(const std::string &path, time_t seconds, long nanoseconds) {
  struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(FileStatus, ChangeValuesMoveOnRewriteInPlaceAndOnReplaceByRename) {
  vmtest::ScopedHome home;
  std::string font = home.path("font.ttf");
  ASSERT_TRUE(vmtest::WriteFile(font, "first contents"));
  // A fixed time makes tag64 predictable: 10^9 seconds times 10^9, plus 5, which fits in 64 bits.
  SetMtime(font, 1000000000, 5);
  Status original = StatusOf(font);
  EXPECT_EQ(original.tag64(), 1000000000ull * 1000000000ull + 5);
  EXPECT_EQ(Le(original.block + 32, 8), 14u) << "size";
  // The unused tail has to be cleared by the query itself, since StatusOf filled it with 0xAA.
  for (size_t i = kStatusEnd; i < kFileStatusSize; i++)
    EXPECT_EQ(original.block[i], 0) << "byte " << i;
  Status again = StatusOf(font);
  // The first 80 bytes cover both tags, at offsets 48 and 64.
  EXPECT_EQ(memcmp(original.block, again.block, 80), 0) << "stable while unchanged";

  // Same size, rewritten in place, with a distinct modification time.
  {
    // Opened without O_TRUNC, so the file keeps its identity and its 14 bytes and only the
    // contents differ.
    int fd = open(font.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, "FIRST", 5, 0), 5);
    close(fd);
  }
  // One nanosecond later by hand, so the test does not depend on how finely the file system stamps
  // the write.
  SetMtime(font, 1000000000, 6);
  Status rewritten = StatusOf(font);
  EXPECT_NE(rewritten.tag64(), original.tag64());

  // Replaced by a rename: same size and the very same modification time.
  std::string fresh = home.path("font.tmp");
  ASSERT_TRUE(vmtest::WriteFile(fresh, "other contents"));
  SetMtime(fresh, 1000000000, 6);
  // The path now names a different file, which also has 14 bytes. Size and time agree with the
  // previous one, so of the two tags only tag32 can reveal the swap.
  ASSERT_EQ(rename(fresh.c_str(), font.c_str()), 0);
  Status replaced = StatusOf(font);
  EXPECT_EQ(replaced.tag64(), rewritten.tag64());
  EXPECT_NE(replaced.tag32(), rewritten.tag32());
}

// The 32-bit change value is stored in every cached record: these values
// must never change, or every user's cache starts cold.
TEST(FileStatus, ChangeTagValuesAreFrozen) {
  struct Case {
    uint64_t inode, device, size, changed_ns;
    uint32_t tag;
  } cases[] = {
      {0, 0, 0, 0, 0x0b2ae445u},
      {1, 2049, 14, 1000000000000000005ull, 0x278af1a1u},
      {123456789, 64768, 65536, 1700000000123456789ull, 0xa38480f3u},
      {0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull,
       0xFFFFFFFFFFFFFFFFull, 0x5b517625u},
  };
  for (const Case &c : cases)
    EXPECT_EQ(FcFileChangeTag(c.inode, c.device, c.size, c.changed_ns), c.tag)
        << std::hex << "inode " << c.inode << " device " << c.device << " size " << c.size
        << " changed " << c.changed_ns;
}

TEST(FileStatus, BlockCarriesTheChangeTagOfTheFilesStatus) {
  vmtest::ScopedHome home;
  std::string font = home.path("font.ttf");
  ASSERT_TRUE(vmtest::WriteFile(font, "contents"));
  struct stat st;
  ASSERT_EQ(stat(font.c_str(), &st), 0);
  uint64_t changed = (uint64_t)st.st_ctim.tv_sec * 1000000000u + (uint64_t)st.st_ctim.tv_nsec;
  EXPECT_EQ(StatusOf(font).tag32(),
            FcFileChangeTag((uint64_t)st.st_ino, (uint64_t)st.st_dev, (uint64_t)st.st_size, changed));
}

// A series of queries through one cursor gives what each plain query
// gives, failures included, whichever directory the previous one was in.
TEST(FileStatus, QueriesNearTheLastDirectoryEqualPlainOnes) {
  vmtest::ScopedHome home;
  std::string a = home.path("a"), b = home.path("b");
  ASSERT_EQ(mkdir(a.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(b.c_str(), 0700), 0);
  ASSERT_TRUE(vmtest::WriteFile(a + "/one.ttf", "one"));
  ASSERT_TRUE(vmtest::WriteFile(a + "/two.ttf", "two two"));
  ASSERT_TRUE(vmtest::WriteFile(b + "/three.ttf", "three"));
  // A plain open of a FIFO for reading waits for a writer, so a query that opened its target that
  // way would hang here.
  ASSERT_EQ(mkfifo((a + "/pipe.ttf").c_str(), 0600), 0);
  ASSERT_EQ(symlink((a + "/one.ttf").c_str(), (b + "/link.ttf").c_str()), 0);
  ASSERT_EQ(symlink((a + "/gone.ttf").c_str(), (b + "/dangling.ttf").c_str()), 0);
  ASSERT_EQ(symlink(a.c_str(), home.path("a-link").c_str()), 0);
  ASSERT_TRUE(vmtest::WriteFile(home.path("top.ttf"), "top"));
  // The order matters: returns to a directory come after failures and after visits to another one,
  // so a stale directory in the cursor would give a wrong answer. Other entries try a trailing and
  // a doubled slash, a linked directory, a bare relative name, the root, a file used as a
  // directory and an empty path.
  const std::string series[] = {
      a + "/one.ttf",
      a + "/two.ttf",
      a + "/missing.ttf",
      a + "/pipe.ttf",
      a + "/",
      b + "/three.ttf",
      b + "/link.ttf",
      b + "/dangling.ttf",
      a + "/one.ttf",
      home.path("nothing") + "/x.ttf",
      a + "/two.ttf",
      home.path("a-link") + "/one.ttf",
      a + "//two.ttf",
      "top.ttf",
      home.path("top.ttf") + "/x.ttf",
      "/top.ttf",
      b,
      b + "/three.ttf",
      "",
  };
  // An all-zero cursor is the starting state; file_status_done brings fd_plus_one back to zero
  // after the series.
  FcStatusCursor cursor = {};
  for (const std::string &path : series) {
    SCOPED_TRACE(path);
    unsigned char plain[kFileStatusSize], near[kFileStatusSize];
    // The block is compared in failing cases too, so a query that fails without filling it would
    // leave 0xAA and be caught.
    memset(near, 0xAA, sizeof near);
    int expected = Sys().file_status(path.c_str(), plain);
    EXPECT_EQ(Sys().file_status_near(&cursor, path.c_str(), near), expected);
    EXPECT_EQ(memcmp(plain, near, kFileStatusSize), 0);
  }
  Sys().file_status_done(&cursor);
  EXPECT_EQ(cursor.fd_plus_one, 0);
  Sys().file_status_done(&cursor);  // ending twice is harmless
}

// A batch answers each path as a plain query does, failures included,
// whether it is shared with threads or answered in one loop.  The batch is
// large enough for the pool and mixes directories, so that threads take
// slices that start and end in the middle of one.
TEST(FileStatus, BatchAnswersEqualPlainQueries) {
  vmtest::ScopedHome home;
  const std::string kinds[] = {"regular.ttf", "missing.ttf", "folder", "pipe.ttf",
                               "link.ttf",    "dangling.ttf", "shut/inner.ttf", ""};
  std::vector<std::string> paths;
  for (int d = 0; d < 5; d++) {
    std::string dir = home.path("d" + std::to_string(d));
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    // Sizes run from 1 to 5 bytes by directory, so an answer mixed up between directories shows.
    ASSERT_TRUE(vmtest::WriteFile(dir + "/regular.ttf", std::string(d + 1, 'x')));
    ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo((dir + "/pipe.ttf").c_str(), 0600), 0);
    ASSERT_EQ(symlink((dir + "/regular.ttf").c_str(), (dir + "/link.ttf").c_str()), 0);
    ASSERT_EQ(symlink((dir + "/gone.ttf").c_str(), (dir + "/dangling.ttf").c_str()), 0);
    ASSERT_EQ(mkdir((dir + "/shut").c_str(), 0700), 0);
    ASSERT_TRUE(vmtest::WriteFile(dir + "/shut/inner.ttf", "inner"));
    // The expected answer is taken from a plain query later on, so the test also holds for a user
    // whom permissions do not stop.
    ASSERT_EQ(chmod((dir + "/shut").c_str(), 0), 0);  // unreadable, unsearchable
    // Eight rounds of eight kinds in five directories give 320 paths, and the two added below make
    // 322. The empty kind stands for the directory itself.
    for (int i = 0; i < 8; i++)
      for (const std::string &kind : kinds) paths.push_back(kind.empty() ? dir : dir + "/" + kind);
  }
  paths.push_back("");
  paths.push_back("relative.ttf");
  ASSERT_GE(paths.size(), 300u);

  std::vector<std::vector<unsigned char>> plain(paths.size());
  std::vector<int> expected(paths.size());
  // Plain answers are gathered first and serve as the reference for all the ways below.
  for (size_t i = 0; i < paths.size(); i++) {
    plain[i].resize(kFileStatusSize);
    expected[i] = Sys().file_status(paths[i].c_str(), plain[i].data());
  }
  // The n-th batch of a series (from 0) starts as each way says.
  const struct {
    const char *name;
    void (*start)(FcStatusBatch *, FcStatusQuery *, size_t, unsigned n);
  } ways[] = {
      {"plain loop at the finish",
       [](FcStatusBatch *b, FcStatusQuery *q, size_t c, unsigned) { FcFileStatusStartOver(b, q, c, 0); }},
      {"four helpers",
       [](FcStatusBatch *b, FcStatusQuery *q, size_t c, unsigned) { FcFileStatusStartOver(b, q, c, 4); }},
      {"more helpers than allowed",
       [](FcStatusBatch *b, FcStatusQuery *q, size_t c, unsigned) { FcFileStatusStartOver(b, q, c, 99); }},
      {"helpers hired as the series goes on",
       [](FcStatusBatch *b, FcStatusQuery *q, size_t c, unsigned n) {
         // Asks for 0, 3, 6, 9 and 12 helpers over the five batches, so the pool has to grow
         // between batches.
         FcFileStatusStartOver(b, q, c, n * 3);
       }},
      {"the system's service",
       [](FcStatusBatch *b, FcStatusQuery *q, size_t c, unsigned) { Sys().file_status_start(b, q, c); }},
  };
  // One series per way: a small batch, which starts no thread, then the
  // batches that follow share the threads started since.
  for (const auto &way : ways) {
    SCOPED_TRACE(way.name);
    FcStatusBatch batch = {};
    unsigned nth = 0;
    // Counts of 3, 322, 0, 321 and 322: an empty batch in mid-series must leave the batch usable
    // for the next.
    for (size_t count : {size_t{3}, paths.size(), size_t{0}, paths.size() - 1, paths.size()}) {
      SCOPED_TRACE(count);
      // Sized for all paths even when count is smaller, so the entries past the batch can be
      // checked for stray writes.
      std::vector<FcStatusQuery> queries(paths.size());
      for (size_t i = 0; i < paths.size(); i++) {
        queries[i].path = paths[i].c_str();
        // Neither the 0 of a found file nor the -1 of a missing one, so an unanswered query stands
        // out.
        queries[i].result = 7;
        memset(queries[i].status, 0xAA, kFileStatusSize);
      }
      way.start(&batch, queries.data(), count, nth++);
      // Results may be read only after this call, since helpers can still be filling the queries
      // until then.
      Sys().file_status_finish(&batch);
      for (size_t i = 0; i < count; i++) {
        SCOPED_TRACE(paths[i]);
        EXPECT_EQ(queries[i].result, expected[i]);
        EXPECT_EQ(memcmp(queries[i].status, plain[i].data(), kFileStatusSize), 0);
      }
      for (size_t i = count; i < paths.size(); i++) EXPECT_EQ(queries[i].result, 7) << "past the batch";
    }
    // The pool outlives single batches and is given up only here, once per series.
    Sys().file_status_end(&batch);
    EXPECT_EQ(batch.pool, nullptr);
  }
  // Gives the closed folders their permissions back, as an ordinary user could not delete their
  // contents otherwise.
  for (int d = 0; d < 5; d++) chmod(home.path("d" + std::to_string(d) + "/shut").c_str(), 0700);
}

// Regular and missing files in a few folders, with the plain answer for
// each: enough of them for a pool of helpers.
struct StatusFixture {
  vmtest::ScopedHome home;
  std::vector<std::string> paths;
  std::vector<std::vector<unsigned char>> plain;
  std::vector<int> expected;

  StatusFixture() {
    for (int d = 0; d < 4; d++) {
      std::string dir = home.path("d" + std::to_string(d));
      EXPECT_EQ(mkdir(dir.c_str(), 0700), 0);
      for (int i = 0; i < 150; i++) {
        std::string file = dir + "/f" + std::to_string(i) + ".ttf";
        if (i % 5 != 0) {
          EXPECT_TRUE(vmtest::WriteFile(file, std::string(i, 'x')));
        }
        paths.push_back(file);
      }
    }
    for (const std::string &path : paths) {
      plain.emplace_back(kFileStatusSize);
      expected.push_back(Sys().file_status(path.c_str(), plain.back().data()));
    }
  }

  // Fresh queries, marked unanswered.
  std::vector<FcStatusQuery> Queries() const {
    std::vector<FcStatusQuery> queries(paths.size());
    for (size_t i = 0; i < paths.size(); i++) {
      queries[i].path = paths[i].c_str();
      queries[i].result = 7;
      memset(queries[i].status, 0xAA, kFileStatusSize);
    }
    return queries;
  }

  bool Answered(const std::vector<FcStatusQuery> &queries) const {
    for (size_t i = 0; i < paths.size(); i++)
      if (queries[i].result != expected[i] ||
          memcmp(queries[i].status, plain[i].data(), kFileStatusSize) != 0)
        return false;
    return true;
  }
};

// The child of a fork made by the signal handler: 0 in the child, as
// fork() returned it there.  The child gets a bound on its life.
volatile pid_t forked_child = -1;
void ForkInHandler(int) {
  forked_child = fork();
  if (forked_child == 0) alarm(20);
}

// fork() is async-signal-safe, so a handler may fork in the middle of a
// series: the child returns into the series without the helpers, which
// stay in the parent.  Both must end the series with every answer, and
// the child must not wait for threads it does not have.
TEST(FileStatus, ChildForkedInASignalHandlerAnswersEveryQueryItself) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's allocator takes no lock across fork(): a child forked
  // while a helper thread of the parent starts can wait for ever on a lock
  // that no thread of its own holds, whatever the library does.
  GTEST_SKIP() << "fork in a handler is not safe under the address sanitizer";
#endif
  StatusFixture fixture;
  struct sigaction action = {}, saved;
  action.sa_handler = ForkInHandler;
  ASSERT_EQ(sigaction(SIGUSR1, &action, &saved), 0);
  enum Moment { kBatchPosted, kBatchAnswered, kSecondBatchPosted };
  for (Moment moment : {kBatchPosted, kBatchAnswered, kSecondBatchPosted}) {
    SCOPED_TRACE(moment);
    forked_child = -1;
    FcStatusBatch batch = {};
    std::vector<FcStatusQuery> first = fixture.Queries(), second = fixture.Queries();
    FcFileStatusStartOver(&batch, first.data(), first.size(), 4);
    if (moment == kBatchPosted) raise(SIGUSR1);
    Sys().file_status_finish(&batch);
    if (moment == kBatchAnswered) raise(SIGUSR1);
    FcFileStatusStartOver(&batch, second.data(), second.size(), 4);
    if (moment == kSecondBatchPosted) raise(SIGUSR1);
    Sys().file_status_finish(&batch);
    Sys().file_status_end(&batch);
    bool whole = fixture.Answered(first) && fixture.Answered(second) && !batch.pool;
    if (forked_child == 0) _exit(whole ? 0 : 1);
    ASSERT_GT(forked_child, 0) << "the handler did not fork";
    EXPECT_TRUE(whole) << "the parent's answers";
    int status = 0;
    ASSERT_EQ(waitpid(forked_child, &status, 0), forked_child);
    EXPECT_TRUE(WIFEXITED(status)) << "the child hung (ended by its alarm) or crashed";
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << "the child's answers";
  }
  sigaction(SIGUSR1, &saved, nullptr);
}

// Each helper holds a folder open while it answers, so a process near its
// descriptor limit starts none and answers the batch itself; a pool that
// has its helpers lets them sit a batch out.
TEST(FileStatus, FewDescriptorsFreeMeanFewerHelpers) {
  StatusFixture fixture;
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  int lowest = open("/", O_PATH | O_CLOEXEC);
  ASSERT_GE(lowest, 0);
  close(lowest);
  FcStatusBatch hired = {};
  std::vector<FcStatusQuery> before = fixture.Queries();
  FcFileStatusStartOver(&hired, before.data(), before.size(), 4);
  Sys().file_status_finish(&hired);
  ASSERT_NE(hired.pool, nullptr) << "with descriptors to spare";
  for (rlim_t free_left : {rlim_t{0}, rlim_t{4}, rlim_t{12}}) {
    SCOPED_TRACE(free_left);
    struct rlimit tight = saved;
    tight.rlim_cur = (rlim_t)lowest + free_left;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    FcStatusBatch batch = {};
    std::vector<FcStatusQuery> queries = fixture.Queries(), again = fixture.Queries();
    FcFileStatusStartOver(&batch, queries.data(), queries.size(), 4);
    EXPECT_EQ(batch.pool, nullptr) << "helpers started";
    Sys().file_status_finish(&batch);
    Sys().file_status_end(&batch);
    FcFileStatusStartOver(&hired, again.data(), again.size(), 4);
    Sys().file_status_finish(&hired);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_TRUE(fixture.Answered(queries));
    EXPECT_TRUE(fixture.Answered(again)) << "the pool that had its helpers";
  }
  Sys().file_status_end(&hired);
}

// On failure the block is cleared, not left as it was, so a caller never sees old bytes as a
// status.
TEST(FileStatus, MissingFileFailsWithAZeroBlock) {
  vmtest::ScopedHome home;
  unsigned char block[kFileStatusSize];
  memset(block, 0xAA, sizeof block);
  EXPECT_EQ(Sys().file_status(home.path("missing.ttf").c_str(), block), -1);
  for (unsigned char b : block) EXPECT_EQ(b, 0);
  EXPECT_EQ(Sys().boot_drive(), 3u);
}

}  // namespace
