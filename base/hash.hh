// The hash of the library's in-memory tables: 32-bit FNV-1a.  Nothing
// stored depends on it, so it may change; the hashes that are part of the
// stored format live beside their formats, frozen (the tail of long cache
// keys, the change value of a file's status).
#ifndef VORMASK_HASH_HH
#define VORMASK_HASH_HH

#include <stddef.h>
#include <stdint.h>

enum : uint32_t { kHashStart = 2166136261u };

// One more byte into `hash`, for keys hashed as they are walked.
constexpr uint32_t FcHashByte(uint32_t hash, unsigned char byte) {
  return (hash ^ byte) * 16777619u;
}

// `length` bytes into `hash` (kHashStart for a fresh one).
inline uint32_t FcHashBytes(const void *data, size_t length, uint32_t hash = kHashStart) {
  const unsigned char *bytes = (const unsigned char *)data;
  for (size_t i = 0; i < length; i++) hash = FcHashByte(hash, bytes[i]);
  return hash;
}

// The bytes of a NUL-terminated string.
inline uint32_t FcHashString(const char *s) {
  uint32_t hash = kHashStart;
  for (; *s; s++) hash = FcHashByte(hash, (unsigned char)*s);
  return hash;
}

#endif
