// Replays fuzz inputs without libFuzzer, so that builds with any compiler
// run every committed input.  Arguments are files or directories of files.
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Collects the files named on the command line, sorts them and passes the bytes of each to the
// fuzz target linked into this program. All inputs run in one process, so static state in the
// target carries over from one to the next, and an abort in the target ends the run at that input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

bool IsDirectory(const std::string &path) {
  struct stat st;
  // A path that stat cannot read counts as a file, so main reports it when Replay fails to open
  // it.
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ListFiles(const std::string &dir, std::vector<std::string> *files) {
  DIR *d = opendir(dir.c_str());
  if (!d) return false;
  while (dirent *e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    files->push_back(dir + "/" + name);
  }
  closedir(d);
  return true;
}

bool Replay(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s FILE_OR_DIRECTORY...\n", argv[0]);
    return 2;
  }
  std::vector<std::string> files;
  for (int i = 1; i < argc; i++) {
    if (!IsDirectory(argv[i])) {
      files.push_back(argv[i]);
    } else if (!ListFiles(argv[i], &files)) {
      fprintf(stderr, "%s: cannot read directory %s\n", argv[0], argv[i]);
      return 1;
    }
  }
  // An empty directory is an error, so a run that tested nothing cannot pass.
  if (files.empty()) {
    fprintf(stderr, "%s: no inputs to replay\n", argv[0]);
    return 1;
  }
  // readdir gives no fixed order; sorting makes runs repeatable.
  std::sort(files.begin(), files.end());
  for (const std::string &file : files) {
    if (!Replay(file)) {
      fprintf(stderr, "%s: cannot read %s\n", argv[0], file.c_str());
      return 1;
    }
  }
  printf("replayed %zu inputs\n", files.size());
  return 0;
}
