#include "registrations.hh"

#include <limits.h>
#include <string.h>

#include <set>

#include "command_line.hh"
#include "platform/platform.hh"
#include "platform/user_profile.hh"

namespace {

constexpr char kApplication[] = "PM_Fonts";

const FcPlatformOps &sys() { return *FcPlatformSystem(); }

std::string profile_name() {
  char path[PATH_MAX];
  return FcUserProfilePath(path, sizeof path) ? std::string(path) : std::string();
}

bool write(const std::string &key, const std::string *path) {
  int ok = sys().write_data(kUserProfile, kApplication, key.c_str(),
                            path ? path->data() : nullptr, path ? path->size() : 0);
  if (!ok) ToolError("%s: cannot be written", profile_name().c_str());
  return ok;
}

}  // namespace

bool ReadRegistrations(std::vector<ToolRegistration> *out) {
  const FcStoreTable *view = nullptr;
  FcStoreStatus status = FcUserProfileLoad(&view);
  std::string name = profile_name();
  if (name.empty()) {
    ToolError("no user profile: set USER_INI, XDG_CONFIG_HOME or HOME");
    return false;
  }
  if (status == kStoreForeign) {
    ToolError("%s: not a vormask profile store; leaving it untouched", name.c_str());
    return false;
  }
  if (status != kStoreOk) {
    ToolError("%s: cannot be read", name.c_str());
    return false;
  }
  size_t size = sys().key_list_size(kUserProfile, kApplication);
  std::string keys(size, '\0');
  sys().query_string(kUserProfile, kApplication, nullptr, nullptr, &keys[0], size);
  for (const char *key = keys.c_str(); *key; key += strlen(key) + 1) {
    size_t length = 0;
    sys().query_data(kUserProfile, kApplication, key, nullptr, &length);
    std::string path(length, '\0');
    if (!sys().query_data(kUserProfile, kApplication, key, &path[0], &length)) length = 0;
    path.resize(strnlen(path.c_str(), length));
    out->push_back({key, path});
  }
  return true;
}

bool AddRegistrations(std::vector<ToolAdd> *batch) {
  std::vector<ToolRegistration> registered;
  if (!ReadRegistrations(&registered)) return false;
  std::set<std::string> keys;
  for (const ToolRegistration &r : registered) keys.insert(r.key);
  for (ToolAdd &item : *batch) {
    item.added = true;
    for (const ToolRegistration &r : registered)
      if (r.path == item.path) {
        item.key = r.key;
        item.added = false;
      }
    if (!item.added) continue;
    item.key = item.key_hint;
    for (int n = 2; keys.count(item.key); n++) item.key = item.key_hint + " #" + std::to_string(n);
    if (!write(item.key, &item.path)) return false;
    keys.insert(item.key);
    registered.push_back({item.key, item.path});
  }
  return true;
}

bool RemoveRegistrations(const std::vector<std::string> &keys,
                         std::vector<ToolRegistration> *removed) {
  std::vector<ToolRegistration> registered;
  if (!ReadRegistrations(&registered)) return false;
  for (const ToolRegistration &r : registered) {
    bool chosen = false;
    for (const std::string &key : keys) chosen = chosen || key == r.key;
    if (!chosen) continue;
    if (!write(r.key, nullptr)) return false;
    removed->push_back(r);
  }
  return true;
}
