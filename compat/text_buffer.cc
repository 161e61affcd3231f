/*
 * Every append reserves space for its bytes and a terminator before writing, so length stays below
 * room once there is data. Handing out copies the text to a separate block, then resets the
 * buffer, failure mark included, for reuse.
 */
#include "compat/text_buffer.hh"

#include <stdint.h>
#include <string.h>

#include "base/alloc.hh"

namespace {

bool make_room(FcTextBuffer *buffer, size_t more) {
  if (buffer->failed) return false;
  size_t needed = buffer->length + more + 1;
  // A wrapped sum is smaller than `more`; the assignment yields true, so its negation returns
  // false.
  if (needed < more) return !(buffer->failed = true);
  if (needed <= buffer->room) return true;
  // Doubling keeps repeated appends cheap: with room 64 and length 60, adding 10 needs 71 and gets
  // 128.
  size_t room = buffer->room ? buffer->room : 64;
  while (room < needed) room = room > SIZE_MAX / 2 ? needed : room * 2;
  char *grown = (char *)FcRealloc(buffer->data, room);
  if (!grown) return !(buffer->failed = true);
  buffer->data = grown;
  buffer->room = room;
  return true;
}

}  // namespace

void FcTextAppend(FcTextBuffer *buffer, const char *text, size_t length) {
  if (!make_room(buffer, length)) return;
  memcpy(buffer->data + buffer->length, text, length);
  buffer->length += length;
  buffer->data[buffer->length] = '\0';
}

void FcTextAppendString(FcTextBuffer *buffer, const char *text) {
  FcTextAppend(buffer, text, strlen(text));
}

void FcTextAppendEscaped(FcTextBuffer *buffer, const char *text, const char *special) {
  for (const char *c = text; *c; c++) {
    // The loop stops before the terminator, which strchr would otherwise find in any `special`.
    if (strchr(special, *c)) FcTextAppend(buffer, "\\", 1);
    FcTextAppend(buffer, c, 1);
  }
}

void FcTextAppendRepeated(FcTextBuffer *buffer, char c, size_t count) {
  if (!make_room(buffer, count)) return;
  memset(buffer->data + buffer->length, c, count);
  buffer->length += count;
  buffer->data[buffer->length] = '\0';
}

void FcTextRelease(FcTextBuffer *buffer) {
  FcFree(buffer->data);
  *buffer = FcTextBuffer{};
}

FcChar8 *FcTextHandOut(FcTextBuffer *buffer) {
  FcChar8 *out = nullptr;
  if (!buffer->failed) out = (FcChar8 *)FcAllocPlain(buffer->length + 1);
  if (out) {
    // An empty buffer may have null data, yet still yields an empty string.
    if (buffer->length) memcpy(out, buffer->data, buffer->length);
    out[buffer->length] = '\0';
  }
  FcTextRelease(buffer);
  return out;
}
