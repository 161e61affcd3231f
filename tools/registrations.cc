/*
 * Converts the tool's vectors and strings to the registration module's plain arrays, calls it, and
 * copies the resulting list back. Adding and removing are both edits with the other half empty, so
 * they share one write path. A single helper turns the store's status into an error message and a
 * yes or no, and results are copied out only on a yes.
 */
#include "registrations.hh"

#include <limits.h>

#include "command_line.hh"

namespace {

// Says why the registration could not be used; true when it could.
bool usable(FcStoreStatus status, const char *doing) {
  // The location is resolved before the status is looked at, so without one even kStoreOk gives
  // false.
  char name[PATH_MAX];
  if (!FcRegistrationLocation(name, sizeof name)) {
    ToolError("no user profile: set USER_INI, XDG_CONFIG_HOME or HOME");
    return false;
  }
  switch (status) {
    case kStoreOk:
      return true;
    case kStoreForeign:
      ToolError("%s: not a vormask profile store; leaving it untouched", name);
      return false;
    case kStoreBusy:
      ToolError("%s: locked by another program; try again", name);
      return false;
    case kStoreCut:
      ToolError("%s: cannot be %s: out of memory", name, doing);
      return false;
    default:
      ToolError("%s: cannot be %s", name, doing);
      return false;
  }
}

// Appends to *out without clearing it. With states false no file is checked and each entry reads
// kPathPresent.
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

bool EditRegistrations(const std::vector<ToolRemove> &removes, std::vector<ToolAdd> *adds,
                       std::vector<ToolRegistration> *removed) {
  // gone and items borrow c_str() pointers from the caller's vectors, which must stay unchanged
  // until the batch call returns.
  std::vector<FcRegistrationRemove> gone(removes.size());
  for (size_t i = 0; i < removes.size(); i++)
    gone[i] = {removes[i].by, removes[i].what.c_str(), 0};
  std::vector<FcRegistrationAdd> items(adds->size());
  for (size_t i = 0; i < adds->size(); i++) {
    items[i].key_hint = (*adds)[i].key_hint.c_str();
    items[i].path = (*adds)[i].path.c_str();
  }
  FcRegistrationList list;
  bool ok = usable(FcRegistrationEditBatch(gone.data(), gone.size(), items.data(), items.size(),
                                           &list),
                   "written");
  if (ok) take(list, false, removed);
  FcRegistrationListFree(&list);
  // Item i answers add i. After a failure key and added keep their earlier values.
  for (size_t i = 0; ok && i < adds->size(); i++) {
    (*adds)[i].key = items[i].key;
    (*adds)[i].added = items[i].outcome == kAddAdded;
  }
  return ok;
}

bool AddRegistrations(std::vector<ToolAdd> *batch) {
  std::vector<ToolRegistration> removed;
  return EditRegistrations({}, batch, &removed);
}

bool RemoveRegistrations(const std::vector<ToolRemove> &items,
                         std::vector<ToolRegistration> *removed) {
  std::vector<ToolAdd> none;
  return EditRegistrations(items, &none, removed);
}
