// Fuzz target for the store opened on arbitrary bytes: the input becomes
// both the user profile (the font registration) and the cache profile of
// a load with the system's own services, and the cache file is then
// opened, listed and read directly.  Nothing may crash, hang or leak.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "catalogue/cache_profile.hh"
#include "fuzz_files.hh"
#include "platform/platform.hh"
#include "vormask/fontconfig.h"

namespace {

const std::string kUserIni = "user.ini";

const std::string &Setup() {
  static const std::string cache = [] {
    setenv("HOME", vmfuzz::WorkDir().c_str(), 1);
    setenv("TEMP", vmfuzz::WorkDir().c_str(), 1);
    setenv("USER_INI", vmfuzz::WorkPath(kUserIni.c_str()).c_str(), 1);
    // A refused store sends the cache to the current directory: keep that
    // one in the work directory too.
    if (chdir(vmfuzz::WorkDir().c_str()) != 0) abort();
    return vmfuzz::WorkPath("fccache.ini");
  }();
  return cache;
}

// Writes the input as a store file, without the journal a killed run of
// the last input may have left beside it.
void PlaceStore(const std::string &path, const uint8_t *data, size_t size) {
  unlink((path + "-journal").c_str());
  unlink((path + "-wal").c_str());
  vmfuzz::WriteBytes(path, data, size);
}

void ReadDirectly(const std::string &path) {
  const FcPlatformOps *ops = FcPlatform();
  FcProfile store = ops->open_profile(path.c_str());
  if (store == kProfileNone) return;
  size_t need = ops->key_list_size(store, kCacheApplication);
  if (need > 0 && need < (1u << 24)) {
    std::vector<char> keys(need + 1);
    ops->list_keys(store, kCacheApplication, keys.data(), keys.size());
    keys.back() = 0;
    for (const char *k = keys.data(); *k && k < keys.data() + need; k += strlen(k) + 1) {
      size_t size = 0;
      ops->query_data(store, kCacheApplication, k, nullptr, &size);
      unsigned char value[1024];
      size = sizeof value;
      ops->query_data(store, kCacheApplication, k, value, &size);
    }
  }
  ops->close_profile(store);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string &cache = Setup();
  PlaceStore(cache, data, size);
  PlaceStore(vmfuzz::WorkPath(kUserIni.c_str()), data, size);
  FcInit();
  FcFini();
  PlaceStore(cache, data, size);
  ReadDirectly(cache);
  return 0;
}
