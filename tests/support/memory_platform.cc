/*
 * Implements the platform's function table over maps held by one MemoryPlatform. The constructor
 * publishes the object in `current` and installs the table; the static functions take no object,
 * so they reach stores, counters and failure settings through that pointer. A profile handle is
 * first resolved to a store name and the rows are then found by that name, so several handles can
 * share one store. File status is different: it comes from the real file and is then altered by
 * the test's settings.
 */
#include "support/memory_platform.hh"

#include <string.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/file_status.hh"
#include "platform/platform.hh"
#include "platform/store_table.hh"

namespace vmtest {

namespace {
// The table's functions dereference this without a check, so they may be called only while a
// MemoryPlatform exists.
MemoryPlatform *current;
}

// One friend declaration in MemoryPlatform opens its private stores and handles to all of these
// functions.
struct MemoryPlatformOps {
  static MemoryPlatform &P() { return *current; }

  // The user profile is answered without a look at handles_, so it needs no Open. Null means that
  // the handle is unknown or already closed. Other names point into the map and are valid until
  // Close erases the entry.
  static const std::string *NameOf(FcProfile profile) {
    if (profile == kUserProfile) {
      static const std::string user = MemoryPlatform::kUser;
      return &user;
    }
    auto it = P().handles_.find(profile);
    return it == P().handles_.end() ? nullptr : &it->second;
  }

  static FcProfile Open(const char *name) {
    MemoryPlatform &p = P();
    if (!name || !*name) return kProfileNone;  // as the system: no file has no name
    // Logged before the refusal is decided, so `opened` lists refused names too.
    p.opened.push_back(name);
    if (p.refuse_every_open || p.refused.count(name)) return kProfileNone;
    // Creates an empty store for a new name. Opening the same name twice gives two handles to one
    // store.
    p.StoreOf(name);
    FcProfile handle = p.next_handle_++;
    p.handles_[handle] = name;
    return handle;
  }

  static void Close(FcProfile profile) {
    const std::string *name = NameOf(profile);
    // The name has to be copied out before the erase below, which destroys the string it points
    // to.
    P().closed.push_back(name ? *name : "<bad handle>");
    P().handles_.erase(profile);
  }

  static size_t QueryString(FcProfile profile, const char *app, const char *key,
                            const char *fallback, char *buffer, size_t size) {
    MemoryPlatform &p = P();
    const std::string *name = NameOf(profile);
    if (!buffer || size == 0) return 0;
    std::string value = fallback ? fallback : "";
    const MemoryPlatform::Store *store = name && app && key ? p.FindStore(*name) : nullptr;
    if (store)
      for (const auto &row : store->rows)
        if (row.app == app && row.key == key) value = row.data;
    // A string value ends at its first NUL, as the system reads it.
    size_t n = std::min(strnlen(value.c_str(), value.size()), size - 1);
    memcpy(buffer, value.data(), n);
    buffer[n] = 0;
    // The result counts the closing NUL. The value "abc" with a size of 3 delivers "ab" and
    // returns 3.
    return n + 1;
  }

  // Whole keys that fit, then the empty name; kStoreCut reports a cut.
  static FcStoreStatus List(FcProfile profile, const char *app, char *buffer, size_t size) {
    MemoryPlatform &p = P();
    if (!buffer || size == 0) return kStoreOk;
    // Ended before anything can fail, so that a failed listing still reads as an empty one.
    buffer[0] = 0;
    if (!app) return kStoreOk;
    const std::string *name = NameOf(profile);
    p.listing_sizes.push_back(size);
    if (!name) return kStoreFailed;  // a handle not open
    auto failing = p.listing_errors.find(*name);
    if (failing != p.listing_errors.end()) return failing->second;
    std::vector<std::string> keys = p.Keys(*name, app);
    size_t used = 0;
    for (const auto &k : keys) {
      // Besides the key, room is needed for its own NUL and for the empty name that ends the list.
      // Keys "ab" and "cd" fit a size of 7 exactly (3 + 2 + 2); with 6, only "ab" is delivered and
      // the cut is reported.
      if (used + k.size() + 2 > size) {
        buffer[used] = 0;
        return kStoreCut;
      }
      memcpy(buffer + used, k.c_str(), k.size() + 1);
      used += k.size() + 1;
    }
    buffer[used] = 0;
    return kStoreOk;
  }

  static size_t KeyListSize(FcProfile profile, const char *app) {
    if (!P().report_list_size) return 0;
    const std::string *name = NameOf(profile);
    // Starts at 1 for the empty name at the end, so "ab" and "cd" give 7, the smallest size that
    // List fills without a cut. An unknown handle gives 1.
    size_t total = 1;
    if (name)
      for (const auto &k : P().Keys(*name, app)) total += k.size() + 1;
    return total;
  }

  // `size` carries the buffer's capacity in and the value's length out. A stored empty value
  // returns 1 with size 0, while a missing one returns 0 with size 0, so callers must look at the
  // result to tell them apart.
  static int QueryData(FcProfile profile, const char *app, const char *key, void *buffer,
                       size_t *size) {
    MemoryPlatform &p = P();
    p.data_queries++;
    if (!size) return 0;
    const std::string *name = NameOf(profile);
    if (!name || !app || !key || !p.Has(*name, app, key)) {
      *size = 0;
      return 0;
    }
    // As the system's: a null buffer asks for the size, and a value larger
    // than the buffer is not delivered at all.
    std::string data = p.Get(*name, app, key);
    if (buffer && data.size() > *size) {
      *size = 0;
      return 0;
    }
    *size = data.size();
    if (buffer) memcpy(buffer, data.data(), data.size());
    return 1;
  }

  // As a listing followed by a data query per key.
  static FcStoreStatus ScanData(FcProfile profile, const char *app, FcRowVisitor row,
                                void *context) {
    MemoryPlatform &p = P();
    p.scans++;
    const std::string *name = NameOf(profile);
    if (!name || !app || !row) return kStoreFailed;
    auto failing = p.listing_errors.find(*name);
    if (failing != p.listing_errors.end()) return failing->second;
    const MemoryPlatform::Store *store = p.FindStore(*name);
    if (!store) return kStoreOk;
    // The visitor sees the live rows, not a copy, so it must not add or remove rows of this store.
    // When it returns false the scan stops early and still counts as a success.
    for (const auto &r : store->rows) {
      if (r.app != app || r.key.empty()) continue;
      if (!row(context, r.key.c_str(), r.key.size(), r.data.data(), r.data.size())) break;
    }
    return kStoreOk;
  }

  static FcStoreStatus WriteData(FcProfile profile, const char *app, const char *key,
                                 const void *data, size_t size) {
    MemoryPlatform &p = P();
    const std::string *name = NameOf(profile);
    // Null data is a deletion and is accepted only with size 0. An empty value is written by
    // passing a non-null pointer with size 0.
    if (!name || !app || !*app || !key || !*key || (!data && size)) return kStoreFailed;
    // Checked before both deletion and write, so a locked store keeps its rows and either attempt
    // counts as a busy write.
    if (p.locked.count(*name)) {
      p.busy_writes++;
      return kStoreBusy;
    }
    if (!data) {
      // Logged even when no such row exists. Deletions do not add to data_writes.
      p.deleted.push_back(key);
      p.Erase(*name, app, key);
      return kStoreOk;
    }
    p.data_writes++;
    p.Put(*name, app, key, std::string((const char *)data, size));
    return kStoreOk;
  }

  // An edit works on the user profile's rows and puts them back as they
  // were unless the editor commits.  The handle it gives is the store.
  static FcStoreStatus Edit(int, FcProfileEditor editor, void *context) {
    MemoryPlatform &p = P();
    p.edits++;
    const std::string user = MemoryPlatform::kUser;
    auto failing = p.listing_errors.find(user);
    if (failing != p.listing_errors.end()) return failing->second;
    if (p.locked.count(user)) return kStoreBusy;
    MemoryPlatform::Store &store = p.StoreOf(user);
    // The editor changes the store in place, so the undo needs a full copy taken beforehand. The
    // reference stays valid if the editor causes other stores to be created, because std::map does
    // not move its elements.
    MemoryPlatform::Store before = store;
    FcStoreStatus status = editor(context, (FcProfileEdit *)&store);
    if (status != kStoreOk) store = before;
    return status;
  }
  // Reverses the cast made in Edit. The handle never points to a real FcProfileEdit, so nothing
  // may read it as one.
  static MemoryPlatform::Store &Edited(FcProfileEdit *edit) {
    return *(MemoryPlatform::Store *)edit;
  }
  // The first row that the table does not take ends the copy with kStoreFailed; rows put before it
  // are not taken back here.
  static FcStoreStatus EditRows(FcProfileEdit *edit, const char *app, FcStoreTable *rows) {
    for (const auto &r : Edited(edit).rows)
      if (r.app == app && !FcStoreTablePut(rows, r.app.data(), r.app.size(), r.key.data(),
                                           r.key.size(), r.data.data(), r.data.size(), false))
        return kStoreFailed;
    return kStoreOk;
  }
  // An existing row keeps its data and the call still returns kStoreOk, so only `*inserted` tells
  // whether the new value was stored.
  static FcStoreStatus EditInsert(FcProfileEdit *edit, const char *app, const char *key,
                                  const void *data, size_t size, bool *inserted) {
    MemoryPlatform::Store &store = Edited(edit);
    *inserted =
        std::none_of(store.rows.begin(), store.rows.end(),
                     [&](const MemoryPlatform::Row &r) { return r.app == app && r.key == key; });
    if (*inserted) store.rows.push_back({app, key, std::string((const char *)data, size)});
    return kStoreOk;
  }
  static FcStoreStatus EditDelete(FcProfileEdit *edit, const char *app, const char *key) {
    auto &rows = Edited(edit).rows;
    rows.erase(
        std::remove_if(rows.begin(), rows.end(),
                       [&](const MemoryPlatform::Row &r) { return r.app == app && r.key == key; }),
        rows.end());
    return kStoreOk;
  }

  static uint32_t BootDrive() { return P().boot_drive; }
  // The cursor is not needed here: every query is the plain one.
  static int FileStatusNear(FcStatusCursor *, const char *path,
                            unsigned char status[kFileStatusSize]) {
    return FileStatus(path, status);
  }
  static void FileStatusDone(FcStatusCursor *) { P().status_series++; }
  // Answered at once, so that what the tests count does not depend on
  // when the load finishes the batch.
  static void FileStatusStart(FcStatusBatch *, FcStatusQuery *queries, size_t count) {
    // Each query also passes through FileStatus: a batch of three adds 1 to status_batches and 3
    // to status_queries.
    P().status_batches++;
    for (size_t i = 0; i < count; i++) queries[i].result = FileStatus(queries[i].path, queries[i].status);
  }
  // Nothing is left to wait for, since FileStatusStart has already filled in the results.
  static void FileStatusFinish(FcStatusBatch *) {}
  static void FileStatusEnd(FcStatusBatch *) {}
  static time_t Now() { return P().clock; }
  static void Release() { P().releases++; }

  // Real status of the file: nanosecond mtime, and a mix of inode, size
  // and change time, at the two places that the library compares.
  static int FileStatus(const char *path, unsigned char status[kFileStatusSize]) {
    MemoryPlatform &p = P();
    // Counted before the forced failure and the real stat, so failed queries are included. On
    // failure the caller's status bytes stay untouched.
    p.status_queries++;
    struct stat st;
    if (p.status_fails.count(path) || stat(path, &st) != 0) return -1;
    memset(status, 0, kFileStatusSize);
    // Widened to 64 bits before multiplying: 2 s and 5 ns become 2000000005.
    uint64_t mtime = (uint64_t)st.st_mtim.tv_sec * 1000000000u + (uint64_t)st.st_mtim.tv_nsec;
    uint32_t mix = (uint32_t)st.st_ino * 2654435761u ^ (uint32_t)st.st_size ^
                   (uint32_t)st.st_ctim.tv_nsec ^ (uint32_t)st.st_ctim.tv_sec;
    auto bump = p.status_bump.find(path);
    if (bump != p.status_bump.end()) mix += bump->second;
    // Applied last, so a path with fixed values ignores its bump.
    auto fixed = p.status_fixed.find(path);
    if (fixed != p.status_fixed.end()) {
      mix = fixed->second.first;
      mtime = fixed->second.second;
    }
    uint32_t mode = st.st_mode;
    // Copied bytewise because the status is a plain byte array without alignment for wider types.
    // The places not written here stay zero from the memset.
    memcpy(status + kStatusMode, &mode, 4);
    memcpy(status + 48, &mix, 4);
    memcpy(status + 64, &mtime, 8);
    return 0;
  }
};

namespace {
// The initializers are positional and must follow the field order of FcPlatformOps. Neighbours
// with the same signature, such as FileStatusFinish and FileStatusEnd, could be swapped without a
// compile error.
constexpr FcPlatformOps memory_ops = {MemoryPlatformOps::Open,
                                      MemoryPlatformOps::Close,
                                      MemoryPlatformOps::List,
                                      MemoryPlatformOps::QueryString,
                                      MemoryPlatformOps::KeyListSize,
                                      MemoryPlatformOps::QueryData,
                                      MemoryPlatformOps::ScanData,
                                      MemoryPlatformOps::WriteData,
                                      MemoryPlatformOps::Edit,
                                      MemoryPlatformOps::EditRows,
                                      MemoryPlatformOps::EditInsert,
                                      MemoryPlatformOps::EditDelete,
                                      MemoryPlatformOps::BootDrive,
                                      MemoryPlatformOps::FileStatus,
                                      MemoryPlatformOps::FileStatusNear,
                                      MemoryPlatformOps::FileStatusDone,
                                      MemoryPlatformOps::FileStatusStart,
                                      MemoryPlatformOps::FileStatusFinish,
                                      MemoryPlatformOps::FileStatusEnd,
                                      MemoryPlatformOps::Now,
                                      MemoryPlatformOps::Release};
}  // namespace

MemoryPlatform::MemoryPlatform() {
  // Set before the table is installed, so that no call can find it null; the destructor goes the
  // opposite way for the same reason.
  current = this;
  FcPlatformSet(&memory_ops);
}

MemoryPlatform::~MemoryPlatform() {
  FcPlatformSet(nullptr);
  current = nullptr;
}

// Creates the store when it is missing, unlike FindStore, which returns null and leaves the map as
// it was.
MemoryPlatform::Store &MemoryPlatform::StoreOf(const std::string &name) { return stores_[name]; }

const MemoryPlatform::Store *MemoryPlatform::FindStore(const std::string &name) const {
  auto it = stores_.find(name);
  return it == stores_.end() ? nullptr : &it->second;
}

void MemoryPlatform::Put(const std::string &store, const std::string &app, const std::string &key,
                         const std::string &data) {
  // Replacing in place keeps one row per application and key, and keeps the key's position. New
  // rows go to the end, so Keys lists them in the order of insertion.
  for (auto &row : StoreOf(store).rows)
    if (row.app == app && row.key == key) {
      row.data = data;
      return;
    }
  StoreOf(store).rows.push_back({app, key, data});
}

void MemoryPlatform::Erase(const std::string &store, const std::string &app,
                           const std::string &key) {
  auto &rows = StoreOf(store).rows;
  rows.erase(
      std::remove_if(rows.begin(), rows.end(),
                     [&](const MemoryPlatform::Row &r) { return r.app == app && r.key == key; }),
      rows.end());
}

bool MemoryPlatform::Has(const std::string &store, const std::string &app,
                         const std::string &key) const {
  const Store *s = FindStore(store);
  if (!s) return false;
  for (const auto &row : s->rows)
    if (row.app == app && row.key == key) return true;
  return false;
}

// A missing row and an empty value both give an empty string; Has tells them apart.
std::string MemoryPlatform::Get(const std::string &store, const std::string &app,
                                const std::string &key) const {
  const Store *s = FindStore(store);
  if (s)
    for (const auto &row : s->rows)
      if (row.app == app && row.key == key) return row.data;
  return std::string();
}

std::vector<std::string> MemoryPlatform::Keys(const std::string &store,
                                              const std::string &app) const {
  std::vector<std::string> keys;
  const Store *s = FindStore(store);
  if (s)
    for (const auto &row : s->rows)
      if (row.app == app) keys.push_back(row.key);
  return keys;
}

void MemoryPlatform::Register(const std::string &key, const std::string &path) {
  Put(kUser, "PM_Fonts", key, path);
}

}  // namespace vmtest
