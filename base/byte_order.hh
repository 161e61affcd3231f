// Integers in byte buffers: the stored records and status blocks are
// little-endian whatever the machine, SQLite's file header is big-endian.
#ifndef VORMASK_BYTE_ORDER_HH
#define VORMASK_BYTE_ORDER_HH

#include <stdint.h>

inline uint32_t FcLoadLe32(const unsigned char *at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; i--) v = v << 8 | at[i];
  return v;
}

inline uint64_t FcLoadLe64(const unsigned char *at) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; i--) v = v << 8 | at[i];
  return v;
}

inline void FcStoreLe32(unsigned char *at, uint32_t v) {
  for (int i = 0; i < 4; i++) at[i] = (unsigned char)(v >> (8 * i));
}

inline void FcStoreLe64(unsigned char *at, uint64_t v) {
  for (int i = 0; i < 8; i++) at[i] = (unsigned char)(v >> (8 * i));
}

inline uint32_t FcLoadBe16(const unsigned char *at) { return (uint32_t)at[0] << 8 | at[1]; }

inline uint32_t FcLoadBe32(const unsigned char *at) {
  return (uint32_t)at[0] << 24 | (uint32_t)at[1] << 16 | (uint32_t)at[2] << 8 | at[3];
}

#endif
