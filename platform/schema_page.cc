#include "platform/schema_page.hh"

#include <stdint.h>
#include <string.h>

#include "base/byte_order.hh"

namespace {

enum : size_t {
  kHeaderPageSize = 16,
  kHeaderReserved = 20,  // bytes at the end of each page that are not the tree's
  kTreeHeader = 100,     // page 1's tree header follows the file's header
  kLeafHeaderSize = 8,
  kLargestPage = 65536,
};
enum : unsigned char { kTableLeaf = 0x0D };
// A cell of a table leaf keeps its whole payload on the page up to the
// usable size less this; a larger one spills to overflow pages.
constexpr size_t kLocalPayloadMargin = 35;
// sqlite_master: type, name, tbl_name, rootpage, sql.
constexpr int kMasterColumns = 5;

// A varint at `at`, not read past `end`; false when it is cut.
bool read_varint(const unsigned char *&at, const unsigned char *end, uint64_t *value) {
  uint64_t v = 0;
  for (int i = 0; i < 9 && at < end; i++) {
    unsigned char byte = *at++;
    if (i == 8) {
      *value = v << 8 | byte;
      return true;
    }
    v = v << 7 | (byte & 0x7F);
    if (!(byte & 0x80)) {
      *value = v;
      return true;
    }
  }
  return false;
}

// The bytes of a value of serial type `type`; false for the reserved ones.
bool value_size(uint64_t type, uint64_t *size) {
  static constexpr unsigned char kFixed[10] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0};
  if (type < 10) {
    *size = kFixed[type];
    return true;
  }
  if (type < 12) return false;
  *size = (type - 12) / 2;
  return true;
}

struct Value {
  uint64_t type;
  const unsigned char *data;
  uint64_t size;
};

// Whether the value is the TEXT `text`, byte for byte.
bool is_text(const Value &value, const char *text) {
  size_t length = strlen(text);
  return value.type >= 13 && (value.type & 1) && value.size == length &&
         memcmp(value.data, text, length) == 0;
}

// The first `count` values of the record of `size` bytes at `at`.
bool read_record(const unsigned char *at, uint64_t size, Value *values, int count) {
  const unsigned char *end = at + size, *p = at;
  uint64_t header = 0;
  if (!read_varint(p, end, &header) || header > size) return false;
  const unsigned char *types_end = at + header, *data = types_end;
  for (int i = 0; i < count; i++) {
    uint64_t type = 0, bytes = 0;
    if (!read_varint(p, types_end, &type) || !value_size(type, &bytes) ||
        bytes > (uint64_t)(end - data))
      return false;
    values[i] = {type, data, bytes};
    data += bytes;
  }
  return true;
}

// The schema row of the cell at `offset`: false when it cannot be read
// from the page alone.
bool read_row(const unsigned char *page, size_t usable, size_t offset, Value *row) {
  if (offset < kTreeHeader + kLeafHeaderSize || offset >= usable) return false;
  const unsigned char *p = page + offset, *end = page + usable;
  uint64_t payload = 0, rowid = 0;
  if (!read_varint(p, end, &payload) || !read_varint(p, end, &rowid)) return false;
  if (payload > usable - kLocalPayloadMargin || payload > (uint64_t)(end - p)) return false;
  return read_record(p, payload, row, kMasterColumns);
}

}  // namespace

size_t FcSchemaPageSize(const unsigned char *header) {
  uint32_t size = FcLoadBe16(header + kHeaderPageSize);
  if (size == 1) size = kLargestPage;
  if (size < 512 || (size & (size - 1))) return 0;
  return size;
}

FcSchemaPage FcSchemaPageTable(const unsigned char *page, size_t size, const char *name,
                               const char *sql) {
  if (size < 512 || page[kTreeHeader] != kTableLeaf) return FcSchemaPage::kUnknown;
  size_t reserved = page[kHeaderReserved];
  size_t usable = size - reserved;
  size_t cells = FcLoadBe16(page + kTreeHeader + 3);
  if (cells == 0) return FcSchemaPage::kEmpty;
  const unsigned char *pointers = page + kTreeHeader + kLeafHeaderSize;
  if (kTreeHeader + kLeafHeaderSize + 2 * cells > usable) return FcSchemaPage::kUnknown;
  bool found = false;
  for (size_t i = 0; i < cells; i++) {
    Value row[kMasterColumns];
    if (!read_row(page, usable, FcLoadBe16(pointers + 2 * i), row)) return FcSchemaPage::kUnknown;
    if (!is_text(row[0], "table") || !is_text(row[1], name)) continue;
    if (!is_text(row[4], sql)) return FcSchemaPage::kUnknown;
    found = true;
  }
  return found ? FcSchemaPage::kTable : FcSchemaPage::kUnknown;
}
