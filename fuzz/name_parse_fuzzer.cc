// Fuzz target for FcNameParse, with one allocation of the parse failing as
// the input's first byte chooses.  Beyond not crashing, every pattern the
// parser returns must be readable, duplicable, equal to its duplicate and
// destroyable, leaving no block; anything else aborts so that the fuzzer
// reports it.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "failing_input.hh"
#include "vormask/fontconfig.h"

namespace {

using vmfuzz::Check;

const char *const kIntegers[] = {"slant", "weight", "hintstyle", "rgba", "spacing", "index"};
const char *const kDoubles[] = {"size", "pixelsize"};
const char *const kStrings[] = {"family", "style", "file", "lang"};
const char *const kBools[] = {"hinting",  "antialias",      "embolden", "verticallayout",
                              "autohint", "embeddedbitmap", "outline"};

// Everything a client can read from a pattern, in a form two patterns can
// be compared by.
struct Reading {
  FcResult integer_results[6];
  int integers[6];
  FcResult double_results[2];
  double doubles[2];
  FcResult string_results[4];
  const FcChar8 *strings[4];
  FcResult bool_results[7];
  FcBool bools[7];
};

Reading Read(const FcPattern *p) {
  Reading r;
  memset(&r, 0, sizeof r);
  for (int i = 0; i < 6; i++)
    r.integer_results[i] = FcPatternGetInteger(p, kIntegers[i], 0, &r.integers[i]);
  for (int i = 0; i < 2; i++)
    r.double_results[i] = FcPatternGetDouble(p, kDoubles[i], 0, &r.doubles[i]);
  for (int i = 0; i < 4; i++) {
    FcChar8 *s = nullptr;
    r.string_results[i] = FcPatternGetString(p, kStrings[i], 0, &s);
    Check(r.string_results[i] != FcResultMatch || s != nullptr);
    if (s) Check(strlen(reinterpret_cast<const char *>(s)) < 1u << 30);
    r.strings[i] = s;
  }
  for (int i = 0; i < 7; i++) r.bool_results[i] = FcPatternGetBool(p, kBools[i], 0, &r.bools[i]);
  FcLangSet *ls = nullptr;
  FcPatternGetLangSet(p, "lang", 0, &ls);
  struct FT_FaceRec_ *face = nullptr;
  Check(FcPatternGetFTFace(p, "ftface", 0, &face) != FcResultMatch);
  return r;
}

bool SameDouble(double a, double b) { return memcmp(&a, &b, sizeof a) == 0; }

bool SameString(const FcChar8 *a, const FcChar8 *b) {
  if (!a || !b) return a == b;
  return strcmp(reinterpret_cast<const char *>(a), reinterpret_cast<const char *>(b)) == 0;
}

void CheckSame(const Reading &a, const Reading &b) {
  for (int i = 0; i < 6; i++) {
    Check(a.integer_results[i] == b.integer_results[i]);
    Check(a.integers[i] == b.integers[i]);
  }
  for (int i = 0; i < 2; i++) {
    Check(a.double_results[i] == b.double_results[i]);
    Check(SameDouble(a.doubles[i], b.doubles[i]));
  }
  for (int i = 0; i < 4; i++) {
    Check(a.string_results[i] == b.string_results[i]);
    Check(SameString(a.strings[i], b.strings[i]));
  }
  for (int i = 0; i < 7; i++) {
    Check(a.bool_results[i] == b.bool_results[i]);
    Check(a.bools[i] == b.bools[i]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vmfuzz::FailingInput input(data, size);
  char *name = strdup(input.text().c_str());
  if (!name) return 0;
  input.Arm();
  FcPattern *p = FcNameParse(reinterpret_cast<const FcChar8 *>(name));
  input.Disarm();
  // The pattern must not point into the caller's text.
  free(name);
  if (!p) {
    input.CheckNothingLeft();
    return 0;
  }

  Reading original = Read(p);
  FcPattern *copy = FcPatternDuplicate(p);
  Check(copy != nullptr);
  CheckSame(original, Read(copy));
  Check(FcPatternEqual(p, copy));
  Check(FcPatternEqual(copy, p));
  FcPatternDestroy(p);
  // The duplicate owns its own strings.
  Read(copy);
  FcPatternDestroy(copy);
  input.CheckNothingLeft();
  return 0;
}
