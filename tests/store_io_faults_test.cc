// Every read, write, sync, lock and file-size query of the stores fails in
// turn, through a load and through registration edits.  Each run must end
// no worse than a cache miss, leave every store passing integrity_check,
// never hang, and change the registration only as the edit reported.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "catalogue/cache_profile.hh"
#include "platform/platform.hh"
#include "platform/user_profile.hh"
#include "registration/registration.hh"
#include "support/catalogue_faces.hh"
#include "support/faulty_vfs.hh"
#include "support/font_builder.hh"
#include "support/hermetic.hh"
#include "support/sqlite_probe.hh"
#include "vormask/fontconfig.h"

namespace {

using vmtest::CataloguedFace;
using vmtest::Face;
using vmtest::IoOp;

constexpr long kMaxRuns = 2000;  // far above any operation count here

std::vector<std::string> Registration(const std::string &path) {
  vmtest::SqliteProbe probe(path);
  return probe.Column(
      "SELECT key || '=' || CAST(data AS TEXT) FROM profile WHERE application = 'PM_Fonts' "
      "ORDER BY rowid");
}

std::string Integrity(const std::string &path) {
  if (access(path.c_str(), F_OK) != 0) return "ok";
  vmtest::SqliteProbe probe(path);
  std::vector<std::string> rows = probe.Column("PRAGMA integrity_check");
  return rows.size() == 1 ? rows[0] : "not one row";
}

class StoreIoFaults : public testing::Test {
 protected:
  void SetUp() override {
    std::vector<FcRegistrationAdd> items;
    for (const char *name : {"Alpha", "Beta", "Gamma"}) {
      paths_.push_back(home_.path(std::string(name) + ".ttf"));
      ASSERT_TRUE(vmtest::WriteFont(paths_.back(), Face(name)));
    }
    paths_.push_back(home_.path("pair.ttc"));
    ASSERT_TRUE(vmtest::WriteFile(paths_.back(),
                                  vmtest::BuildCollection({Face("Pair"), Face("Pair", "Bold")})));
    for (const std::string &p : paths_) items.push_back({"", p.c_str(), {}, kAddRefused});
    ASSERT_EQ(FcRegistrationAddBatch(items.data(), items.size()), kStoreOk);
    ASSERT_EQ(FcInit(), 1);
    expected_ = vmtest::CatalogueFaces();
    FcFini();
    ASSERT_EQ(expected_.size(), 5u);
    registration_ = Registration(home_.user_ini());
    profile_bytes_ = vmtest::ReadFile(home_.user_ini());
    warm_cache_ = vmtest::ReadFile(cache());
  }
  void TearDown() override { FcUserProfileRelease(); }

  std::string cache() const { return home_.path("fccache.ini"); }

  // Puts the files back as SetUp left them (the cache cold or warm).
  void Restore(bool warm) {
    unlink((cache() + "-journal").c_str());
    unlink((home_.user_ini() + "-journal").c_str());
    if (warm)
      ASSERT_TRUE(vmtest::WriteFile(cache(), warm_cache_));
    else
      unlink(cache().c_str());
    ASSERT_TRUE(vmtest::WriteFile(home_.user_ini(), profile_bytes_));
    FcUserProfileRelease();
  }

  // For each kind of operation, runs a step with its n-th operation of
  // that kind failing, for n = 1, 2, ... until a run sees no failure.
  // `prepare` readies the files and returns the step; the step returns
  // the check, which runs with no failure armed, after the stores are
  // checked.  Returns the faults injected.
  using Check = std::function<void()>;
  using Step = std::function<Check()>;
  long ForEachIoFailure(const std::string &label, const std::function<Step()> &prepare) {
    long injected = 0;
    for (IoOp op : vmtest::kIoOps) {
      for (long n = 1; n < kMaxRuns; n++) {
        SCOPED_TRACE(label + ", " + vmtest::IoOpName(op) + " " + std::to_string(n) + " failing");
        Step step = prepare();
        vfs_.FailAt(op, n);
        alarm(30);  // a hang fails the run instead of stalling it
        Check check = step();
        alarm(0);
        bool hit = vfs_.Injected();
        vfs_.FailAt(op, 0);
        EXPECT_EQ(Integrity(home_.user_ini()), "ok");
        EXPECT_EQ(Integrity(cache()), "ok");
        check();
        if (!hit) break;
        injected++;
      }
    }
    return injected;
  }

  vmtest::ScopedHome home_;
  vmtest::FaultyVfs vfs_;
  std::vector<std::string> paths_;
  std::vector<CataloguedFace> expected_;
  std::vector<std::string> registration_;
  std::string profile_bytes_, warm_cache_;
};

// A failing load at worst misses the cache (the faces come from the fonts)
// or, when the registration itself cannot be read, catalogues nothing.
TEST_F(StoreIoFaults, EveryFailureDuringALoadEndsInACacheMissAtWorst) {
  long injected = 0;
  for (bool warm : {false, true}) {
    injected += ForEachIoFailure(warm ? "warm load" : "cold load", [&] {
      Restore(warm);
      return [this] {
        EXPECT_EQ(FcInit(), 1);
        std::vector<CataloguedFace> faces = vmtest::CatalogueFaces();
        FcFini();
        return [this, faces] {
          EXPECT_TRUE(faces == expected_ || faces.empty());
          EXPECT_EQ(Registration(home_.user_ini()), registration_);
          // The next load is whole again.
          FcUserProfileRelease();
          ASSERT_EQ(FcInit(), 1);
          EXPECT_EQ(vmtest::CatalogueFaces(), expected_);
          FcFini();
        };
      };
    });
  }
  RecordProperty("faults_injected", (int)injected);
  EXPECT_GT(injected, 0);
}

// Edits either happen as reported or not at all: an addition, a removal,
// and both in one transaction (neither may land without the other).
TEST_F(StoreIoFaults, EveryFailureDuringAnEditLeavesTheRegistrationAsReported) {
  struct Edit {
    const char *label;
    bool add, remove;
  };
  std::vector<std::string> added = {home_.path("new1.ttf"), home_.path("new2.ttf")};
  long injected = 0;
  for (Edit edit : {Edit{"add", true, false}, Edit{"remove", false, true},
                    Edit{"remove and add", true, true}}) {
    injected += ForEachIoFailure(edit.label, [&] {
      Restore(false);
      return [this, edit, &added] {
        std::vector<FcRegistrationAdd> items;
        if (edit.add)
          for (const std::string &p : added) items.push_back({"New", p.c_str(), {}, kAddRefused});
        FcRegistrationRemove gone[] = {{kRemovePath, paths_[1].c_str(), 0}};
        FcRegistrationList removed;
        FcStoreStatus status = FcRegistrationEditBatch(gone, edit.remove ? 1 : 0, items.data(),
                                                       items.size(), &removed);
        std::vector<std::string> dropped, appended;
        for (size_t i = 0; i < removed.count; i++)
          dropped.push_back(std::string(removed.fonts[i].key) + "=" + removed.fonts[i].value);
        FcRegistrationListFree(&removed);
        for (const FcRegistrationAdd &i : items)
          if (status == kStoreOk && i.outcome == kAddAdded)
            appended.push_back(std::string(i.key) + "=" + i.path);
        return [this, edit, status, dropped, appended] {
          std::vector<std::string> expected = registration_;
          if (status == kStoreOk) {
            EXPECT_EQ(appended.size(), edit.add ? 2u : 0u);
            EXPECT_EQ(dropped.size(), edit.remove ? 1u : 0u);
            for (const std::string &d : dropped)
              expected.erase(std::remove(expected.begin(), expected.end(), d), expected.end());
            expected.insert(expected.end(), appended.begin(), appended.end());
          } else {
            EXPECT_TRUE(dropped.empty());
          }
          EXPECT_EQ(Registration(home_.user_ini()), expected) << "status " << status;
        };
      };
    });
  }
  RecordProperty("faults_injected", (int)injected);
  EXPECT_GT(injected, 0);
}

using Rows = std::vector<std::pair<std::string, std::string>>;

bool Collect(void *context, const char *key, size_t key_length, const void *data, size_t size) {
  ((Rows *)context)->emplace_back(std::string(key, key_length),
                                  std::string((const char *)data, size));
  return true;
}

// A scan either gives every row or reports why it could not, as a listing
// would; a store whose scan failed writes nothing back, and one that was
// read commits what was written after.
TEST_F(StoreIoFaults, EveryFailureDuringAScanIsReportedAndLosesNothing) {
  const FcPlatformOps &ops = *FcPlatformSystem();
  Restore(true);
  Rows cached, registered;
  FcProfile p = ops.open_profile(cache().c_str());
  ASSERT_EQ(ops.scan_data(p, kCacheApplication, Collect, &cached), kStoreOk);
  ops.close_profile(p);
  ASSERT_EQ(ops.scan_data(kUserProfile, kRegistrationApplication, Collect, &registered), kStoreOk);
  ASSERT_EQ(cached.size(), expected_.size());
  ASSERT_EQ(registered.size(), paths_.size());
  long injected = ForEachIoFailure("scans", [&] {
    Restore(true);
    return [&] {
      Rows store_rows, user_rows;
      FcStoreStatus store_error = kStoreFailed;
      bool wrote = false;
      FcProfile store = ops.open_profile(cache().c_str());
      if (store != kProfileNone) {
        store_error = ops.scan_data(store, kCacheApplication, Collect, &store_rows);
        wrote = ops.write_data(store, kCacheApplication, "added", "v", 1) == kStoreOk;
        ops.close_profile(store);
      }
      FcStoreStatus user_error =
          ops.scan_data(kUserProfile, kRegistrationApplication, Collect, &user_rows);
      return [&, store_rows, user_rows, store_error, user_error, wrote] {
        const FcStoreStatus reported[] = {kStoreOk, kStoreFailed, kStoreForeign, kStoreBusy};
        for (FcStoreStatus error : {store_error, user_error})
          EXPECT_NE(std::find(std::begin(reported), std::end(reported), error),
                    std::end(reported))
              << error;
        if (store_error == kStoreOk) {
          EXPECT_EQ(store_rows, cached);
        } else {
          EXPECT_FALSE(wrote) << "a store that could not be read takes no write";
        }
        if (user_error == kStoreOk) {
          EXPECT_EQ(user_rows, registered);
        }
        // Every row is still there, whatever was committed.
        FcUserProfileRelease();
        Rows after;
        FcProfile again = ops.open_profile(cache().c_str());
        ASSERT_EQ(ops.scan_data(again, kCacheApplication, Collect, &after), kStoreOk);
        ops.close_profile(again);
        if (!after.empty() && after.back().first == "added") after.pop_back();
        EXPECT_EQ(after, cached);
        EXPECT_EQ(Registration(home_.user_ini()), registration_);
      };
    };
  });
  RecordProperty("faults_injected", (int)injected);
  EXPECT_GT(injected, 0);
}

}  // namespace
