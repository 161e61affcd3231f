// A growing text in library memory, for the strings the compat functions
// hand to clients.  An append that runs out of memory marks the buffer
// failed and later appends do nothing, so a caller checks once, at the end.
#ifndef VORMASK_COMPAT_TEXT_BUFFER_HH
#define VORMASK_COMPAT_TEXT_BUFFER_HH

#include <stddef.h>

#include "base/internal.hh"
#include "vormask/fontconfig.h"

struct FcTextBuffer {
  char *data;  // NUL-terminated once anything is appended; owned
  size_t length;
  size_t room;
  bool failed;
};

// Appends `length` bytes of `text`.
FC_INTERNAL void FcTextAppend(FcTextBuffer *buffer, const char *text, size_t length);
// Appends a NUL-terminated text.
FC_INTERNAL void FcTextAppendString(FcTextBuffer *buffer, const char *text);
// Appends `text`, a backslash before every byte of `special`.
FC_INTERNAL void FcTextAppendEscaped(FcTextBuffer *buffer, const char *text,
                                     const char *special);
// Appends `count` copies of `c`.
FC_INTERNAL void FcTextAppendRepeated(FcTextBuffer *buffer, char c, size_t count);
// Releases the buffer's memory and empties it.
FC_INTERNAL void FcTextRelease(FcTextBuffer *buffer);
// The text in a block from malloc itself (clients free it with
// free() or FcStrFree); null when the buffer failed or that block cannot
// be had.  The buffer is released either way.
FC_INTERNAL FcChar8 *FcTextHandOut(FcTextBuffer *buffer);

#endif
