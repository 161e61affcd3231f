// Character sets as their base-85 text form and as lists of pages, for the
// tests of the parser and of the sets the library hands out.
#ifndef VORMASK_TEST_CHARSET_TEXT_HH
#define VORMASK_TEST_CHARSET_TEXT_HH

#include <stdint.h>
#include <string.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "lang/charset.hh"

namespace vmtest {

// The digits in value order, written out rather than derived.
inline constexpr char kDigits[] =
    "!#$%&()*+./0123456789;<>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^abcdefghijklmnopqrstuvwxyz{|}~";

inline std::string Word(uint32_t v) {
  char out[6] = {};
  for (int i = 4; i >= 0; i--, v /= 85) out[i] = kDigits[v % 85];
  return out;
}

using Leaf = std::array<uint32_t, 8>;

inline std::string Group(uint32_t code_point, const Leaf &leaf) {
  std::string s = Word(code_point);
  for (uint32_t w : leaf) s += w ? Word(w) : " ";
  return s;
}

using Pages = std::vector<std::pair<unsigned, Leaf>>;

inline Pages PagesOf(const FcCharSet *fcs) {
  Pages out;
  for (int i = 0; i < fcs->num; i++) {
    Leaf leaf;
    memcpy(leaf.data(), FcCharSetLeaf(fcs, i)->map, sizeof leaf);
    out.push_back({FcCharSetNumbers(fcs)[i], leaf});
  }
  return out;
}

// The text form of a set, one group per page.
inline std::string TextOf(const FcCharSet *fcs) {
  std::string text;
  for (const auto &page : PagesOf(fcs)) text += Group(page.first << 8, page.second);
  return text;
}

}  // namespace vmtest

#endif
