#include "platform/platform.hh"

namespace {
const FcPlatformOps *replaced;  // set by tests; null: the system's
}

const FcPlatformOps *FcPlatform() { return replaced ? replaced : FcPlatformSystem(); }

void FcPlatformSet(const FcPlatformOps *ops) { replaced = ops; }
