// Interned names: one copy of each text for the life of the process.
#include <stddef.h>
#include <string.h>

#include "base/alloc.hh"
#include "base/strings.hh"

namespace {

enum : uint32_t { kStaticNameBuckets = 31 };

// A node of a bucket chain; the text is stored inline after the header.
// Nodes are never freed, so their texts stay valid across FcFini.
struct StaticName {
  StaticName *next;
  uint32_t hash;
  FcChar8 text[1];
};

// Zero-initialised: no constructor runs at load.  Unsynchronised.
StaticName *buckets[kStaticNameBuckets];

}  // namespace

const FcChar8 *FcStrStaticName(const FcChar8 *s) {
  if (!s) return nullptr;
  uint32_t hash = FcStringHash(s);
  StaticName **link = &buckets[hash % kStaticNameBuckets];
  for (; *link; link = &(*link)->next) {
    StaticName *node = *link;
    if (node->hash == hash && strcmp(reinterpret_cast<const char *>(node->text),
                                     reinterpret_cast<const char *>(s)) == 0)
      return node->text;
  }
  size_t size = strlen(reinterpret_cast<const char *>(s)) + 1;
  StaticName *node = static_cast<StaticName *>(FcAlloc(offsetof(StaticName, text) + size));
  if (!node) return nullptr;
  node->next = nullptr;
  node->hash = hash;
  memcpy(node->text, s, size);
  *link = node;
  return node->text;
}
