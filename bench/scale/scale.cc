// Catalogues of a given size and one measurement per process, for the
// scale benchmark (run.sh beside this file runs it in fresh processes).
//   scale make DIR FACES    writes FACES faces: distinct families of four
//                           faces each (Regular, Bold, Italic, Bold Italic),
//                           one face per file, 400 files per folder, all
//                           registered in DIR/user.ini
//   scale run DIR WHAT      prints one figure for WHAT:
//     cold        ms of FcInit with no cache profile
//     cold-floor  ms of FreeType's opens of every file: one to count its
//                 faces, one per face, with one status query per face
//     warm        ms of FcInit with the cache profile in place
//     warm-floor  ms of one status query per file plus one sequential read
//                 of the cache profile
//     match       µs per FcFontMatch of a family no face has (every pass runs)
//     list        µs per FcFontList of everything
//     rss         KiB of peak resident memory after a warm FcInit
//     rss-base    KiB of peak resident memory of a process that has the
//                 library and did not start it
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>


#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "support/font_builder.hh"
#include "support/sqlite_probe.hh"
#include "vormask/fontconfig.h"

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

int Make(const std::string &dir, int faces) {
  mkdir(dir.c_str(), 0755);
  mkdir((dir + "/fonts").c_str(), 0755);
  mkdir((dir + "/home").c_str(), 0755);
  std::vector<std::pair<std::string, std::string>> fonts;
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
  return vmtest::WriteRegistration(dir + "/user.ini", fonts) ? 0 : 1;
}

int FaceCount(const std::string &dir) {
  int faces = 0;
  struct stat st;
  while (stat(FilePath(dir, faces).c_str(), &st) == 0) faces++;
  return faces;
}

void Print(double figure) { printf("%.3f\n", figure); }

long PeakKiB() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// As the catalogue benchmark's floor: per file the counting open and the
// face opens, one status query per face.
double ColdFloor(const std::string &dir, int faces) {
  FT_Library library;
  if (FT_Init_FreeType(&library) != 0) return -1;
  double start = Now();
  for (int i = 0; i < faces; i++) {
    std::string path = FilePath(dir, i);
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

double WarmFloor(const std::string &dir, int faces) {
  std::vector<std::string> paths;
  for (int i = 0; i < faces; i++) paths.push_back(FilePath(dir, i));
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

double PerCall(int calls, void (*call)()) {
  double start = Now();
  for (int i = 0; i < calls; i++) call();
  return (Now() - start) / calls;
}

int Run(const std::string &dir, const std::string &what) {
  setenv("USER_INI", (dir + "/user.ini").c_str(), 1);
  setenv("HOME", (dir + "/home").c_str(), 1);
  setenv("TEMP", (dir + "/home").c_str(), 1);
  if (what == "rss-base") {
    FcConfigUptoDate(nullptr);  // the library is loaded, and nothing started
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
    Print(ColdFloor(dir, FaceCount(dir)) * 1e3);
    return 0;
  }
  if (what == "warm-floor") {
    Print(WarmFloor(dir, FaceCount(dir)) * 1e3);
    return 0;
  }
  double start = Now();
  if (!FcInit()) return 1;
  double warm = Now() - start;
  if (what == "warm") {
    Print(warm * 1e3);
  } else if (what == "rss") {
    printf("%ld\n", PeakKiB());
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
  if (argc == 4 && strcmp(argv[1], "make") == 0) return Make(argv[2], atoi(argv[3]));
  if (argc == 4 && strcmp(argv[1], "run") == 0) return Run(argv[2], argv[3]);
  fprintf(stderr, "usage: scale make DIR FACES | scale run DIR WHAT\n");
  return 2;
}
