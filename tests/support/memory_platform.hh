// An in-memory stand-in for the platform services, so that tests control
// what the stores hold and report: listing growth and its error, refused
// opens, failed reads and status queries, the clock and the boot drive.
// File status still comes from the real files, which the tests write.
#ifndef VORMASK_TEST_MEMORY_PLATFORM_HH
#define VORMASK_TEST_MEMORY_PLATFORM_HH

#include <stdint.h>
#include <time.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.hh"

namespace vmtest {

// Installs itself for its lifetime (one at a time); restores the
// system's services when destroyed.  Not thread-safe.
class MemoryPlatform {
 public:
  // The store name that stands for the user profile.
  static constexpr const char *kUser = "<user profile>";

  MemoryPlatform();
  ~MemoryPlatform();
  MemoryPlatform(const MemoryPlatform &) = delete;
  MemoryPlatform &operator=(const MemoryPlatform &) = delete;

  // Stores by file name; kUser is the user profile.
  void Put(const std::string &store, const std::string &app, const std::string &key,
           const std::string &data);
  void Erase(const std::string &store, const std::string &app, const std::string &key);
  bool Has(const std::string &store, const std::string &app, const std::string &key) const;
  std::string Get(const std::string &store, const std::string &app, const std::string &key) const;
  std::vector<std::string> Keys(const std::string &store, const std::string &app) const;
  // A font registration in the user profile.
  void Register(const std::string &key, const std::string &path);

  // What the library did.
  std::vector<std::string> opened;    // names given to open_profile, in order
  std::vector<std::string> closed;    // names of the stores closed, in order
  std::vector<std::string> deleted;   // keys deleted (write of null data), in order
  std::vector<size_t> listing_sizes;  // buffer size of every key listing query
  long data_queries = 0;
  long data_writes = 0;
  long scans = 0;  // calls of scan_data
  long edits = 0;  // calls of edit_user_profile
  long status_queries = 0;
  long releases = 0;       // calls of release
  long status_series = 0;  // series of status queries ended
  long status_batches = 0;  // batches of status queries answered

  // What it sees.
  std::set<std::string> refused;  // store names whose open fails
  // Stores that cannot be read: their listing is empty and reports this
  // error (kStoreFailed, kStoreBusy, kStoreForeign); for the user profile,
  // edits fail with it too.
  std::map<std::string, FcStoreStatus> listing_errors;
  // Stores locked by another program for longer than the wait bound:
  // writes (and, for the user profile, edits) fail with kStoreBusy; writes
  // are counted.
  std::set<std::string> locked;
  long busy_writes = 0;
  bool refuse_every_open = false;
  bool report_list_size = true;                 // false: key_list_size reports 0
  std::set<std::string> status_fails;           // paths whose status query fails
  std::map<std::string, uint32_t> status_bump;  // added to the 32-bit change value
  // Change values a path reports whatever happens to the file (32-bit
  // value, modification time in nanoseconds), as on a file system whose
  // timestamps are too coarse to show a rewrite.
  std::map<std::string, std::pair<uint32_t, uint64_t>> status_fixed;
  uint32_t boot_drive = 3;
  // An hour ahead of the real clock, so that files the test writes are
  // older than its loads, as on a machine where nothing changes meanwhile.
  time_t clock = time(nullptr) + 3600;

 private:
  struct Row {
    std::string app, key, data;
  };
  struct Store {
    std::vector<Row> rows;
  };
  friend struct MemoryPlatformOps;
  Store &StoreOf(const std::string &name);
  const Store *FindStore(const std::string &name) const;

  std::map<std::string, Store> stores_;
  std::map<int32_t, std::string> handles_;
  int32_t next_handle_ = 1;
};

}  // namespace vmtest

#endif
