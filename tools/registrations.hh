// The font registration as the tool edits it: the (key, path) pairs of the
// user profile, read, added and removed in one transaction per call.  Every
// call that fails says which profile is at fault and why.
#ifndef VORMASK_TOOL_REGISTRATIONS_HH
#define VORMASK_TOOL_REGISTRATIONS_HH

#include <string>
#include <vector>

struct ToolRegistration {
  std::string key;
  std::string path;  // completed, as a load opens it
};

// Reads every registration in listing order; false when the user profile
// cannot be used.
bool ReadRegistrations(std::vector<ToolRegistration> *out);

// One font to register: the caller fills key_hint and path.
struct ToolAdd {
  std::string key_hint;
  std::string path;
  std::string key;  // filled: the key it is registered under
  bool added = false;  // filled: false when the path was registered already
};

// Registers the batch, in order, in one transaction on the profile as it
// is at commit time: a path registered already keeps its key; a new one
// gets its hint, or "hint #2", "hint #3", ... when another font holds it.
// Nothing registered is overwritten.  False (nothing written) when the
// profile cannot be used.
bool AddRegistrations(std::vector<ToolAdd> *batch);

// Unregisters the fonts whose keys are given, in one transaction; false
// (nothing removed) when the profile cannot be used.  *removed receives the
// registrations that were removed.
bool RemoveRegistrations(const std::vector<std::string> &keys,
                         std::vector<ToolRegistration> *removed);

#endif
