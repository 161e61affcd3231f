// The committed corpus of broken fonts (tests/fonts/bad, written by
// fuzz/make_corpora): each file is loaded cold, loaded warm and queried,
// and must be refused or catalogued as the table says, without a crash or
// a leak, and within a bound of memory and time.
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/alloc.hh"
#include "catalogue/freetype_face.hh"
#include "support/catalogue_faces.hh"
#include "support/hermetic.hh"
#include "support/memory_platform.hh"
#include "vormask/fontconfig.h"

namespace {

// What a file gives: the count FcFreeTypeQuery reports for face 0 (0 when
// it cannot be opened) and the faces the load catalogues.
struct Outcome {
  int query_count;
  std::vector<std::string> families;
  bool operator==(const Outcome &o) const {
    return query_count == o.query_count && families == o.families;
  }
};

void PrintTo(const Outcome &o, std::ostream *out) {
  *out << "count " << o.query_count << ", faces {";
  for (const std::string &f : o.families) *out << " '" << f << "'";
  *out << " }";
}

// FreeType refuses the file: nothing is queried or catalogued.
const Outcome kRefused = {0, {}};
// FreeType opens the face but neither the name table nor FreeType gives a
// family: queried, never catalogued.
const Outcome kNoFamily = {1, {}};
// FreeType does without the broken table: catalogued as if whole.
const Outcome kWhole = {1, {"Broken Sans"}};

const std::map<std::string, Outcome> kExpected = {
    {"empty.ttf", kRefused},
    {"cut_in_offset_table.ttf", kRefused},
    {"cut_in_table_directory.ttf", kRefused},
    {"every_offset_zero.ttf", kRefused},
    {"cut_before_cmap.ttf", kRefused},
    {"cut_before_glyf.ttf", kRefused},
    {"cut_before_head.ttf", kRefused},
    {"cut_before_maxp.ttf", kNoFamily},
    {"cut_before_name.ttf", kNoFamily},
    {"cut_inside_cmap.ttf", kRefused},
    {"cut_inside_glyf.ttf", kRefused},
    {"cut_inside_head.ttf", kRefused},
    {"cut_inside_maxp.ttf", kNoFamily},
    {"cut_inside_name.ttf", kNoFamily},
    {"length_huge_cmap.ttf", kWhole},
    {"length_huge_glyf.ttf", kWhole},
    {"length_huge_head.ttf", kRefused},
    {"length_huge_maxp.ttf", kWhole},
    {"length_huge_name.ttf", kNoFamily},
    {"offset_beyond_end_cmap.ttf", kWhole},
    {"offset_beyond_end_glyf.ttf", kWhole},
    {"offset_beyond_end_head.ttf", kRefused},
    {"offset_beyond_end_maxp.ttf", kWhole},
    {"offset_beyond_end_name.ttf", kNoFamily},
    {"zero_length_cmap.ttf", kWhole},
    {"zero_length_glyf.ttf", kWhole},
    {"zero_length_head.ttf", kRefused},
    {"zero_length_maxp.ttf", kWhole},
    {"zero_length_name.ttf", kNoFamily},
    // A family chosen from 2,400 records over one 32 KiB string.
    {"name_2400_records_one_string.ttf", kWhole},
    // Made 1 GiB long and sparse by the test: the cmap's block is refused,
    // and FreeType does without the table.
    {"sparse_cmap_1gib.ttf", kWhole},
    // Collections whose face count lies or whose offsets are wrong: the
    // faces that open are catalogued, the others left out.
    {"collection_count_0.ttc", kRefused},
    {"collection_count_200.ttc", kRefused},
    {"collection_count_2147483647.ttc", kRefused},
    {"collection_count_3.ttc", {3, {"Broken Pair", "Broken Pair"}}},
    {"collection_cut_after_header.ttc", kRefused},
    {"collection_second_offset_at_header.ttc", {2, {"Broken Pair"}}},
    {"collection_second_offset_beyond_end.ttc", {2, {"Broken Pair"}}},
    // Face 1's only family does not convert: it has none, and is left out.
    {"collection_face_1_family_not_shift_jis.ttc", {2, {"Broken Pair"}}},
    // Every face but the first at the header: none of them opens, and the
    // warm load opens none of them again.
    {"collection_2000_faces_at_header.ttc", {2000, {"Broken Pair"}}},
    // A load reads the first kFcFreeTypeFacesPerFile faces.
    {"collection_1100_faces_shared.ttc",
     {1100, std::vector<std::string>(kFcFreeTypeFacesPerFile, "Broken Pair")}},
};

// Files the test makes this long, sparse, before loading them: the length
// their tables claim lies inside the file, yet costs no disk.
const std::map<std::string, off_t> kSparseSizes = {
    {"sparse_cmap_1gib.ttf", (off_t{1} << 30) + (off_t{1} << 16)},
};

// The cost bound of one file, for a cold load, a warm load and a query
// together: generous, a guard against costs that the file's bytes
// control, not a measure of speed.  Time is the child's processor time,
// which a busy machine does not inflate.
// Under AddressSanitizer freed blocks wait in a quarantine of up to
// 256 MiB before they are used again, and the peak counts them; its checks
// make the code several times slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kPeakBoundKiB = (64 + 256) * 1024;
constexpr double kTimeBoundSeconds = 5.0;
#else
constexpr long kPeakBoundKiB = 64 * 1024;
constexpr double kTimeBoundSeconds = 1.0;
#endif

std::vector<std::string> CorpusFiles(const std::string &dir) {
  std::vector<std::string> names;
  DIR *d = opendir(dir.c_str());
  if (!d) return names;
  while (dirent *e = readdir(d))
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// What a child reports of one file.
struct FileRun {
  Outcome outcome;
  std::vector<std::string> warm_families;
  long warm_opens = 0;  // files opened by the warm load
  bool leaked = false;
  long peak_kib = 0;    // growth of the child's peak resident size
  double seconds = 0;
};

// The processor time this process has used, user and system.
double Now() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return (double)(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         (double)(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long PeakKiB() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

std::vector<std::string> Families() {
  std::vector<std::string> families;
  for (const vmtest::CataloguedFace &face : vmtest::CatalogueFaces())
    families.push_back(face.family);
  return families;
}

// Loads the registered file cold, queries face 0, then loads it warm.
std::string LoadAndQuery(const std::string &path) {
  long live = FcAllocLive();
  long peak = PeakKiB();
  double start = Now();
  FileRun run;
  {
    vmtest::MemoryPlatform platform;
    platform.Register("Bad", path);
    if (FcInit() != 1) return "FcInit failed";
    run.outcome.query_count = -1;
    FcPattern *p =
        FcFreeTypeQuery((const FcChar8 *)path.c_str(), 0, nullptr, &run.outcome.query_count);
    FcPatternDestroy(p);
    run.outcome.families = Families();
    FcFini();
    long opens = FcFreeTypeOpenCalls();
    if (FcInit() != 1) return "warm FcInit failed";
    run.warm_opens = FcFreeTypeOpenCalls() - opens;
    run.warm_families = Families();
    FcFini();
  }
  run.seconds = Now() - start;
  run.peak_kib = PeakKiB() - peak;
  run.leaked = FcAllocLive() != live;
  std::ostringstream out;
  out << run.outcome.query_count << "\n" << run.warm_opens << "\n" << run.leaked << "\n"
      << run.peak_kib << "\n" << run.seconds << "\n";
  for (const std::string &f : run.outcome.families) out << "c" << f << "\n";
  for (const std::string &f : run.warm_families) out << "w" << f << "\n";
  return out.str();
}

// Runs LoadAndQuery in a child of its own, so that each file's peak is its
// own; false with *why when the child did not report.
bool RunInChild(const std::string &path, FileRun *run, std::string *why) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return false;
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    std::string report = LoadAndQuery(path);
    bool written = write(pipe_fds[1], report.data(), report.size()) == (ssize_t)report.size();
    _exit(written ? 0 : 1);
  }
  close(pipe_fds[1]);
  std::string report;
  char buffer[4096];
  for (ssize_t got; (got = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, got);
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *why = "the child ended with status " + std::to_string(status) + ": " + report;
    return false;
  }
  std::istringstream in(report);
  in >> run->outcome.query_count >> run->warm_opens >> run->leaked >> run->peak_kib >> run->seconds;
  if (!in) {
    *why = report;
    return false;
  }
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    (line[0] == 'c' ? run->outcome.families : run->warm_families).push_back(line.substr(1));
  }
  return true;
}

TEST(BadFonts, EachIsRefusedOrLoadedAsDocumentedWithinItsCost) {
  const char *source = getenv("VORMASK_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const std::string dir = std::string(source) + "/tests/fonts/bad";
  std::vector<std::string> names = CorpusFiles(dir);
  ASSERT_GE(names.size(), 20u) << dir;
  for (const std::string &name : names) {
    vmtest::ScopedHome home;
    std::string path = home.path(name);
    ASSERT_TRUE(vmtest::WriteFile(path, vmtest::ReadFile(dir + "/" + name)));
    auto sparse = kSparseSizes.find(name);
    if (sparse != kSparseSizes.end()) {
      ASSERT_EQ(truncate(path.c_str(), sparse->second), 0) << name;
    }
    FileRun run;
    std::string why;
    if (!RunInChild(path, &run, &why)) {
      ADD_FAILURE() << name << ": " << why;
      continue;
    }
    EXPECT_FALSE(run.leaked) << name;
    EXPECT_LT(run.peak_kib, kPeakBoundKiB) << name << ": peak memory grew by " << run.peak_kib
                                           << " KiB";
    EXPECT_LT(run.seconds, kTimeBoundSeconds) << name;
    // A failure is remembered for the file's status as a success is.
    EXPECT_EQ(run.warm_opens, 0) << name << ": opened again by a warm load";
    EXPECT_EQ(run.warm_families, run.outcome.families) << name;
    auto expected = kExpected.find(name);
    if (expected == kExpected.end()) {
      ADD_FAILURE() << name << " is not in the table; it gives "
                    << testing::PrintToString(run.outcome);
      continue;
    }
    EXPECT_EQ(run.outcome, expected->second) << name;
  }
}

}  // namespace
