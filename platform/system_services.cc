#include "platform.hh"

// Placeholder services: no store can be opened and nothing is registered.
namespace {
FcProfile open_profile(const char *) { return kProfileNone; }
void close_profile(FcProfile) {}
size_t query_string(FcProfile, const char *, const char *, const char *, char *buffer,
                    size_t size) {
  if (size >= 2) buffer[0] = buffer[1] = 0;
  return 0;
}
size_t key_list_size(FcProfile, const char *) { return 1; }
int query_data(FcProfile, const char *, const char *, void *, size_t *size) {
  *size = 0;
  return 0;
}
int write_data(FcProfile, const char *, const char *, const void *, size_t) { return 0; }
uint32_t last_error() { return 0; }
uint32_t boot_drive() { return 3; }
int file_status(const char *, unsigned char *) { return -1; }
time_t now() { return time(nullptr); }

constexpr FcPlatformOps system_ops = {open_profile, close_profile, query_string,
                                      key_list_size, query_data,   write_data,
                                      last_error,   boot_drive,    file_status,
                                      now};
}  // namespace

const FcPlatformOps *FcPlatformSystem() { return &system_ops; }
