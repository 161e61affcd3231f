// Files the fuzz targets write their input into: one private directory
// per process, removed at exit.
#ifndef VORMASK_FUZZ_FILES_HH
#define VORMASK_FUZZ_FILES_HH

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

namespace vmfuzz {

// Gives the fuzz targets a scratch directory made on first use, paths inside it and whole-file
// writes, and turns a failed setup step or check into abort().
inline const std::string &WorkDir() {
  static std::string dir = [] {
    const char *tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vormask-fuzz.XXXXXX";
    if (!mkdtemp(&pattern[0])) abort();
    static std::string removal;
    removal = "rm -rf '" + pattern + "'";
    // Registered after removal is constructed, so at exit it runs before that string is destroyed.
    // The lambda captures nothing, as atexit takes a plain function pointer.
    atexit([] {
      if (system(removal.c_str()) != 0) return;
    });
    return pattern;
  }();
  return dir;
}

inline std::string WorkPath(const char *name) { return WorkDir() + "/" + name; }

inline void WriteBytes(const std::string &path, const uint8_t *data, size_t size) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) abort();
  if (size && fwrite(data, 1, size, f) != size) abort();
  if (fclose(f) != 0) abort();
}

inline void Check(bool ok) {
  if (!ok) abort();
}

}  // namespace vmfuzz

#endif
