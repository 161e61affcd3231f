// Catalogues of a given size and one measurement per process, for the
// scale benchmark (run.sh beside this file runs it in fresh processes).
//   scale make DIR FACES    writes FACES faces: distinct families of four
//                           faces each (Regular, Bold, Italic, Bold Italic),
//                           one face per file, 400 files per folder, all
//                           registered in DIR/user.ini
//   scale make DIR real     registers the installed fonts instead (the
//                           TrueType, OpenType and Type 1 files under
//                           /usr/share/fonts); fails with 3 when there are none
//   scale run DIR WHAT      prints one figure for WHAT:
//     cold        ms of FcInit with no cache profile
//     cold-floor  ms of FreeType's opens of every file: one to count its
//                 faces, one per face, with one status query per face
//     warm        ms of FcInit with the cache profile in place
//     warm-floor  ms of one status query per file plus one sequential read
//                 of the cache profile
//     match       µs per FcFontMatch of a family no face has (every pass runs)
//     list        µs per FcFontList of everything
//     faces       the number of faces catalogued
//     rss         KiB of peak resident memory after a warm FcInit
//     rss-base    KiB of peak resident memory of a process that has the
//                 library and did not start it
//     parts       KiB resident after a warm FcInit, by holder, a line
//                 "holder KiB" each: the SQLite and FreeType libraries'
//                 pages, the C and C++ runtimes', this program's (the
//                 library is linked in), the heap, other anonymous memory
//                 (large blocks such as the catalogue's arena, thread
//                 stacks), the main stack, the rest
//     parts-base  the same for a process that has the library and did not
//                 start it
//     spawn-bare  ms from the start of a child process to its end, a child
//                 that does nothing (probe.c beside this file)
//     spawn-load  the same for a child that loads libvormask.so.1
//     spawn-init  the same for a child that loads it and calls FcInit
// Each make writes DIR/paths, the registered files one a line, which the
// floors go through.
#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "support/font_builder.hh"
#include "support/sqlite_probe.hh"
#include "vormask/fontconfig.h"

extern char **environ;

namespace {

constexpr int kFilesPerFolder = 400;
const char *const kStyles[4] = {"Regular", "Bold", "Italic", "Bold Italic"};

double Now() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

std::string FilePath(const std::string &dir, int i) {
  return dir + "/fonts/" + std::to_string(i / kFilesPerFolder) + "/face-" + std::to_string(i) +
         ".ttf";
}

using Registration = std::vector<std::pair<std::string, std::string>>;

bool Register(const std::string &dir, const Registration &fonts) {
  FILE *list = fopen((dir + "/paths").c_str(), "w");
  if (!list) return false;
  for (const auto &font : fonts) fprintf(list, "%s\n", font.second.c_str());
  return fclose(list) == 0 && vmtest::WriteRegistration(dir + "/user.ini", fonts);
}

std::vector<std::string> *installed;  // the walk's findings

int Found(const char *path, const struct stat *, int type, struct FTW *) {
  static const char *const kSuffixes[] = {".ttf", ".otf", ".ttc", ".otc", ".pfb"};
  std::string name = path;
  if (type != FTW_F || name.size() < 4) return 0;
  std::string suffix = name.substr(name.size() - 4);
  std::transform(suffix.begin(), suffix.end(), suffix.begin(), ::tolower);
  for (const char *known : kSuffixes)
    if (suffix == known) installed->push_back(name);
  return 0;
}

// The installed fonts, in the order of their paths, each registered by its
// file name (unique within the set).
int MakeReal(const std::string &dir) {
  std::vector<std::string> paths;
  installed = &paths;
  nftw("/usr/share/fonts", Found, 16, FTW_PHYS);
  if (paths.empty()) return 3;
  std::sort(paths.begin(), paths.end());
  Registration fonts;
  for (size_t i = 0; i < paths.size(); i++)
    fonts.emplace_back(std::to_string(i) + " " + paths[i].substr(paths[i].rfind('/') + 1),
                       paths[i]);
  return Register(dir, fonts) ? 0 : 1;
}

int Make(const std::string &dir, const std::string &size) {
  mkdir(dir.c_str(), 0755);
  mkdir((dir + "/fonts").c_str(), 0755);
  mkdir((dir + "/home").c_str(), 0755);
  if (size == "real") return MakeReal(dir);
  int faces = atoi(size.c_str());
  Registration fonts;
  for (int i = 0; i < faces; i++) {
    if (i % kFilesPerFolder == 0)
      mkdir((dir + "/fonts/" + std::to_string(i / kFilesPerFolder)).c_str(), 0755);
    vmtest::FaceSpec face = vmtest::Face("Scale Family " + std::to_string(i / 4), kStyles[i % 4]);
    face.bold = i % 4 == 1 || i % 4 == 3;
    face.italic = i % 4 >= 2;
    std::string path = FilePath(dir, i);
    if (!vmtest::WriteFont(path, face)) return 1;
    // Dated long before any load, as installed fonts are.
    struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, path.c_str(), old, 0);
    fonts.emplace_back("Scale " + std::to_string(i / 4) + " " + kStyles[i % 4], path);
  }
  return Register(dir, fonts) ? 0 : 1;
}

std::vector<std::string> Paths(const std::string &dir) {
  std::vector<std::string> paths;
  FILE *list = fopen((dir + "/paths").c_str(), "r");
  if (!list) return paths;
  char line[4096];
  while (fgets(line, sizeof line, list)) {
    line[strcspn(line, "\n")] = 0;
    paths.push_back(line);
  }
  fclose(list);
  return paths;
}

void Print(double figure) { printf("%.3f\n", figure); }

long PeakKiB() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// As the catalogue benchmark's floor: per file the counting open and the
// face opens, one status query per face.
double ColdFloor(const std::vector<std::string> &paths) {
  FT_Library library;
  if (FT_Init_FreeType(&library) != 0) return -1;
  double start = Now();
  for (const std::string &path : paths) {
    FT_Face face;
    if (FT_New_Face(library, path.c_str(), -1, &face) != 0) continue;
    long count = face->num_faces;
    FT_Done_Face(face);
    for (long index = 0; index < count; index++) {
      struct stat st;
      stat(path.c_str(), &st);
      if (FT_New_Face(library, path.c_str(), index, &face) == 0) FT_Done_Face(face);
    }
  }
  double elapsed = Now() - start;
  FT_Done_FreeType(library);
  return elapsed;
}

double WarmFloor(const std::string &dir, const std::vector<std::string> &paths) {
  std::vector<char> buffer(1 << 20);
  double start = Now();
  for (const std::string &path : paths) {
    struct stat st;
    stat(path.c_str(), &st);
  }
  int fd = open((dir + "/home/fccache.ini").c_str(), O_RDONLY);
  if (fd >= 0) {
    while (read(fd, buffer.data(), buffer.size()) > 0) {
    }
    close(fd);
  }
  return Now() - start;
}

// The holder a mapping of /proc/self/smaps counts for, by its name.
const char *Holder(const std::string &name, const std::string &program) {
  static const struct {
    const char *part, *holder;
  } kLibraries[] = {{"libsqlite3", "sqlite"},   {"libfreetype", "freetype"},
                    {"libc.so", "c-runtime"},   {"libm.so", "c-runtime"},
                    {"ld-linux", "c-runtime"},  {"libstdc++", "c++-runtime"},
                    {"libgcc_s", "c++-runtime"}};
  if (name.empty()) return "anonymous";
  if (name == "[heap]" || name == "[stack]") return name == "[heap]" ? "heap" : "stack";
  if (name == program) return "program";
  for (const auto &library : kLibraries)
    if (name.find(library.part) != std::string::npos) return library.holder;
  return "other";
}

// Prints the resident KiB of each holder, in a fixed order.
int PrintParts() {
  static const char *const kOrder[] = {"sqlite", "freetype",  "c-runtime", "c++-runtime", "program",
                                       "heap",   "anonymous", "stack",     "other"};
  char exe[4096];
  ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string program(exe, length > 0 ? (size_t)length : 0);
  FILE *maps = fopen("/proc/self/smaps", "r");
  if (!maps) return 1;
  std::vector<std::pair<std::string, long>> sizes;
  for (const char *holder : kOrder) sizes.emplace_back(holder, 0);
  const char *holder = "other";
  char line[4096];
  while (fgets(line, sizeof line, maps)) {
    long kib;
    if (sscanf(line, "Rss: %ld kB", &kib) == 1) {
      for (auto &size : sizes)
        if (size.first == holder) size.second += kib;
      continue;
    }
    // A mapping's first line: address range, permissions, offset, device,
    // inode, and the name when there is one.
    char range[64], name[4096] = "";
    if (sscanf(line, "%63s %*s %*s %*s %*s %4095[^\n]", range, name) >= 1 && strchr(range, '-'))
      holder = Holder(name, program);
  }
  fclose(maps);
  for (const auto &size : sizes) printf("%s %ld\n", size.first.c_str(), size.second);
  return 0;
}

double PerCall(int calls, void (*call)()) {
  double start = Now();
  for (int i = 0; i < calls; i++) call();
  return (Now() - start) / calls;
}

// The probe program, told to do `what` (bare, load or init), timed from
// before its start to after its end.
int Spawn(const std::string &what) {
  std::string probe = VORMASK_SCALE_PROBE, library = VORMASK_SHARED_LIBRARY;
  char *argv[] = {&probe[0], const_cast<char *>(what.c_str()), &library[0], nullptr};
  double start = Now();
  pid_t child;
  if (posix_spawn(&child, argv[0], nullptr, nullptr, argv, environ) != 0) return 1;
  int status;
  if (waitpid(child, &status, 0) != child) return 1;
  Print((Now() - start) * 1e3);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

int Run(const std::string &dir, const std::string &what) {
  setenv("USER_INI", (dir + "/user.ini").c_str(), 1);
  setenv("HOME", (dir + "/home").c_str(), 1);
  setenv("TEMP", (dir + "/home").c_str(), 1);
  if (what == "rss-base" || what == "parts-base") {
    FcConfigUptoDate(nullptr);  // the library is loaded, and nothing started
    if (what == "parts-base") return PrintParts();
    printf("%ld\n", PeakKiB());
    return 0;
  }
  if (what == "cold") {
    // A cache of its own, so that the warm figures keep reading the one
    // written before the rounds began, as a warm start does.
    std::string home = dir + "/cold-home";
    mkdir(home.c_str(), 0700);
    setenv("HOME", home.c_str(), 1);
    setenv("TEMP", home.c_str(), 1);
    unlink((home + "/fccache.ini").c_str());
    double start = Now();
    FcBool ok = FcInit();
    Print((Now() - start) * 1e3);
    return ok ? 0 : 1;
  }
  if (what == "cold-floor") {
    Print(ColdFloor(Paths(dir)) * 1e3);
    return 0;
  }
  if (what == "warm-floor") {
    Print(WarmFloor(dir, Paths(dir)) * 1e3);
    return 0;
  }
  if (what.compare(0, 6, "spawn-") == 0) return Spawn(what.substr(6));
  double start = Now();
  if (!FcInit()) return 1;
  double warm = Now() - start;
  if (what == "warm") {
    Print(warm * 1e3);
  } else if (what == "faces") {
    FcPattern *everything = FcPatternCreate();
    FcFontSet *set = FcFontList(nullptr, everything, nullptr);
    printf("%d\n", set ? set->nfont : 0);
    FcFontSetDestroy(set);
    FcPatternDestroy(everything);
  } else if (what == "rss") {
    printf("%ld\n", PeakKiB());
  } else if (what == "parts") {
    if (PrintParts() != 0) return 1;
  } else if (what == "match") {
    Print(PerCall(2000,
                  [] {
                    FcPattern *request = FcPatternCreate();
                    FcPatternAddString(request, FC_FAMILY,
                                       (const FcChar8 *)"No Such Family At All");
                    FcPatternAddInteger(request, FC_WEIGHT, FC_WEIGHT_BOLD);
                    FcResult result;
                    FcPatternDestroy(FcFontMatch(nullptr, request, &result));
                    FcPatternDestroy(request);
                  }) *
          1e6);
  } else if (what == "list") {
    Print(PerCall(50,
                  [] {
                    FcPattern *everything = FcPatternCreate();
                    FcFontSetDestroy(FcFontList(nullptr, everything, nullptr));
                    FcPatternDestroy(everything);
                  }) *
          1e6);
  } else {
    fprintf(stderr, "scale: unknown measurement \"%s\"\n", what.c_str());
    return 2;
  }
  FcFini();
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 4 && strcmp(argv[1], "make") == 0) return Make(argv[2], argv[3]);
  if (argc == 4 && strcmp(argv[1], "run") == 0) return Run(argv[2], argv[3]);
  fprintf(stderr, "usage: scale make DIR FACES|real | scale run DIR WHAT\n");
  return 2;
}
