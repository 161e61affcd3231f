// Fuzz target for matching and sorting: the input is a requested family,
// after two bytes that choose the weight, slant, spacing and style, over a
// fixed catalogue of real family names.  Beyond not crashing, an answer
// must be one of the catalogue's faces, the sort's first face must be the
// match, and a PostScript reading must stay within the name.
#include <stdint.h>
#include <string.h>

#include <string>

#include "fuzz_files.hh"
#include "pattern/pattern.hh"
#include "query/postscript_name.hh"
#include "support/fixture_catalogue.hh"
#include "vormask/fontconfig.h"

namespace {

using vmfuzz::Check;

const int kWeights[] = {0, 50, 80, 100, 180, 200, 210, 40};
const int kSlants[] = {0, 100, 110, -1};
const char *const kStyles[] = {nullptr, "Bold", "Italic", "Light Oblique"};

vmtest::FixtureCatalogue &Catalogue() {
  static vmtest::FixtureCatalogue *fonts = new vmtest::FixtureCatalogue({
      {"DejaVu Sans", "Book"},
      {"DejaVu Sans", "Oblique"},
      {"DejaVu Sans", "Bold"},
      {"DejaVu Sans Mono", "Book"},
      {"Liberation Sans", "Regular"},
      {"Liberation Sans", "Bold Italic"},
      {"Liberation Serif", "Regular"},
      {"Nimbus Sans", "Regular"},
      {"Nimbus Mono PS", "Bold"},
      {"Noto Serif CJK JP", "Regular"},
      {"Times New Roman ", "Regular"},
      {"Courier", "Regular"},
      {"", "Regular"},
      {"URW Bookman", "Demi"},
  });
  return *fonts;
}

bool Listed(const FcFontEntry *entry) {
  const vmtest::FixtureCatalogue &fonts = Catalogue();
  return fonts.RowOf(entry) >= 0;
}

void CheckReading(const std::string &family) {
  const FcPostScriptName n = FcPostScriptNameRead(family.data(), family.size());
  const char *end = family.data() + family.size();
  Check(n.family >= family.data() && n.family + n.length <= end);
  Check(n.length > 0 || family.empty());
  Check(n.plain_length <= n.length && (n.plain_length > 0 || family.empty()));
  Check(!n.style || (n.style >= n.family + n.length && n.style + n.style_length <= end));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  Catalogue();
  const std::string family((const char *)data + 2, size - 2);
  CheckReading(family);
  FcPattern *request = FcPatternCreate();
  FcPatternAddString(request, FC_FAMILY, (const FcChar8 *)family.c_str());
  FcPatternAddInteger(request, FC_WEIGHT, kWeights[data[0] & 7]);
  FcPatternAddInteger(request, FC_SLANT, kSlants[(data[0] >> 3) & 3]);
  if (const char *style = kStyles[(data[0] >> 5) & 3])
    FcPatternAddString(request, FC_STYLE, (const FcChar8 *)style);
  request->spacing = data[1] & 1 ? FC_MONO : 0;
  if (data[1] & 2) FcPatternAddString(request, FC_LANG, (const FcChar8 *)"zh-tw");
  FcResult result;
  FcPattern *match = FcFontMatch(nullptr, request, &result);
  Check(!match || Listed(match->entry));
  FcFontSet *sorted = FcFontSort(nullptr, request, FcTrue, nullptr, &result);
  Check(sorted != nullptr);
  Check(!match || (sorted->nfont == 1 && sorted->fonts[0]->entry == match->entry));
  Check(sorted->nfont == 0 || Listed(sorted->fonts[0]->entry));
  FcFontSetDestroy(sorted);
  FcPatternDestroy(match);
  FcPatternDestroy(request);
  return 0;
}
