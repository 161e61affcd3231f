#include "catalogue/codeset.hh"

#include <string.h>

namespace {

constexpr int kMaxLocalNames = 3;

// Local names of one code page, most specific first: the IBM names keep
// IBM's own variants where iconv has them, the others are supersets.
struct CodesetNames {
  const char *name;
  const char *local[kMaxLocalNames];
};

constexpr CodesetNames kCodesets[] = {
    {"IBM-943", {"IBM943", "CP932", nullptr}},
    {"IBM-1381", {"IBM1381", "GBK", "CP936"}},
    {"IBM-950", {"IBM950", "CP950", "BIG5"}},
    {"IBM-949", {"IBM949", "CP949", "EUC-KR"}},
};

}  // namespace

iconv_t FcCodesetOpenToUtf8(const char *codeset) {
  if (!codeset) return FcNoConverter();
  for (const CodesetNames &entry : kCodesets) {
    if (strcmp(entry.name, codeset) != 0) continue;
    for (const char *local : entry.local) {
      if (!local) break;
      iconv_t cd = iconv_open("UTF-8", local);
      if (cd != FcNoConverter()) return cd;
    }
    return FcNoConverter();
  }
  return iconv_open("UTF-8", codeset);
}
