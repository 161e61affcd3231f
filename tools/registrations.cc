#include "registrations.hh"

#include <limits.h>

#include "command_line.hh"

namespace {

// Says why the registration could not be used; true when it could.
bool usable(FcRegistrationStatus status, const char *doing) {
  char name[PATH_MAX];
  if (!FcRegistrationLocation(name, sizeof name)) {
    ToolError("no user profile: set USER_INI, XDG_CONFIG_HOME or HOME");
    return false;
  }
  switch (status) {
    case kRegistrationRead:
      return true;
    case kRegistrationForeign:
      ToolError("%s: not a vormask profile store; leaving it untouched", name);
      return false;
    case kRegistrationBusy:
      ToolError("%s: locked by another program; try again", name);
      return false;
    case kRegistrationCut:
    case kRegistrationNoMemory:
      ToolError("%s: cannot be %s: out of memory", name, doing);
      return false;
    default:
      ToolError("%s: cannot be %s", name, doing);
      return false;
  }
}

void take(const FcRegistrationList &list, bool states, std::vector<ToolRegistration> *out) {
  for (size_t i = 0; i < list.count; i++) {
    const FcRegisteredFont &font = list.fonts[i];
    out->push_back({font.key, font.path, states ? FcRegisteredPathState(&font) : kPathPresent});
  }
}

}  // namespace

bool ReadRegistrations(std::vector<ToolRegistration> *out, bool states) {
  FcRegistrationList list;
  bool ok = usable(FcRegistrationRead(&list), "read");
  if (ok) take(list, states, out);
  FcRegistrationListFree(&list);
  return ok;
}

bool AddRegistrations(std::vector<ToolAdd> *batch) {
  std::vector<FcRegistrationAdd> items(batch->size());
  for (size_t i = 0; i < batch->size(); i++) {
    items[i].key_hint = (*batch)[i].key_hint.c_str();
    items[i].path = (*batch)[i].path.c_str();
  }
  if (!usable(FcRegistrationAddBatch(items.data(), items.size()), "written")) return false;
  for (size_t i = 0; i < batch->size(); i++) {
    (*batch)[i].key = items[i].key;
    (*batch)[i].added = items[i].outcome == kAddAdded;
  }
  return true;
}

bool RemoveRegistrations(const std::vector<ToolRemove> &items,
                         std::vector<ToolRegistration> *removed) {
  std::vector<FcRegistrationRemove> batch(items.size());
  for (size_t i = 0; i < items.size(); i++) batch[i] = {items[i].by, items[i].what.c_str(), 0};
  FcRegistrationList list;
  bool ok = usable(FcRegistrationRemoveBatch(batch.data(), batch.size(), &list), "written");
  if (ok) take(list, false, removed);
  FcRegistrationListFree(&list);
  return ok;
}
