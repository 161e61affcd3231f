#include "catalogue/codeset.hh"

#include <errno.h>
#include <stddef.h>

namespace {

// Indexed by encoding ID from kFirstPageId.  The IBM names keep IBM's own
// variants where iconv has them; the others are supersets.
constexpr unsigned kFirstPageId = 2;
constexpr FcCodePage kCodePages[] = {
    {2, {"IBM943", "CP932", nullptr}},   // Shift-JIS
    {3, {"IBM1381", "GBK", "CP936"}},    // PRC
    {4, {"IBM950", "CP950", "BIG5"}},    // Big5
    {5, {"IBM949", "CP949", "EUC-KR"}},  // Wansung
};
constexpr size_t kCodePageCount = sizeof kCodePages / sizeof kCodePages[0];

constexpr bool indexed_by_id() {
  for (size_t i = 0; i < kCodePageCount; i++)
    if (kCodePages[i].encoding_id != kFirstPageId + i) return false;
  return true;
}
static_assert(indexed_by_id(), "code pages are indexed by encoding ID");
static_assert(kFirstPageId > kEncodingUnicodeBmp, "symbol and Unicode are no code pages");

int failing_error;  // test seam: 0, or the errno every open fails with

}  // namespace

iconv_t FcConverterOpen(const char *code_set) {
  if (failing_error) {
    errno = failing_error;
    return FcNoConverter();
  }
  return iconv_open("UTF-8", code_set);
}

void FcConverterFailForTest(int error) { failing_error = error; }

const FcCodePage *FcCodePageOf(unsigned encoding_id) {
  if (encoding_id < kFirstPageId || encoding_id - kFirstPageId >= kCodePageCount) return nullptr;
  return &kCodePages[encoding_id - kFirstPageId];
}

iconv_t FcCodePageOpenToUtf8(const FcCodePage &page) {
  int refused = 0;  // an error other than "unknown code set"
  for (const char *local : page.local) {
    if (!local) break;
    iconv_t cd = FcConverterOpen(local);
    if (cd != FcNoConverter()) return cd;
    if (errno != EINVAL) refused = errno;
  }
  errno = refused ? refused : EINVAL;
  return FcNoConverter();
}
