// The font registration as the tool uses it: the registration module's
// lists and batches in C++ form.  Every call that fails says which profile
// is at fault and why.
#ifndef VORMASK_TOOL_REGISTRATIONS_HH
#define VORMASK_TOOL_REGISTRATIONS_HH

#include <string>
#include <vector>

#include "registration/registration.hh"

struct ToolRegistration {
  std::string key;
  std::string path;  // completed, as a load opens it; empty when too long
  FcPathState state = kPathPresent;  // of the file, when read with states
};

// Reads every registration in listing order, with the state of each file
// when `states`; false when the user profile cannot be used.
bool ReadRegistrations(std::vector<ToolRegistration> *out, bool states = false);

// One font to register: the caller fills key_hint and path.
struct ToolAdd {
  std::string key_hint;
  std::string path;
  std::string key;     // filled: the key it is registered under
  bool added = false;  // filled: false when the path was registered already
};

// Registers the batch in one transaction (see FcRegistrationAddBatch);
// false, with nothing written, when the profile cannot be used or a path
// is refused.
bool AddRegistrations(std::vector<ToolAdd> *batch);

struct ToolRemove {
  FcRemoveBy by;
  std::string what;
};

// Unregisters, in one transaction, every font an item names in the
// profile as it is at commit time; *removed receives them.  False, with
// nothing removed, when the profile cannot be used.
bool RemoveRegistrations(const std::vector<ToolRemove> &items,
                         std::vector<ToolRegistration> *removed);

// The removals, then the additions, in one transaction (see
// FcRegistrationEditBatch): *removed and the batch's keys are filled as
// by the two calls above.  False, with nothing written, as they are.
bool EditRegistrations(const std::vector<ToolRemove> &removes, std::vector<ToolAdd> *adds,
                       std::vector<ToolRegistration> *removed);

#endif
