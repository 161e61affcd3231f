#include "query/postscript_name.hh"

#include <string.h>

#include "base/strings.hh"
#include "catalogue/match_keys.hh"

namespace {

// The words a style suffix is made of, alone or run together
// ("BoldItalic", "SemiboldCondensed").  Longer words first, so that
// "Semibold" is not read as "Semi" and "bold".
constexpr const char *kSuffixWords[] = {
    "CONDENSED", "SEMIBOLD", "OBLIQUE", "REGULAR", "ITALIC", "MEDIUM",
    "LIGHT",     "BLACK",    "ROMAN",   "BOLD",    "BOOK",   "DEMI",
};

// The noise that producers append to a family or a style.
constexpr const char *kNoise[] = {"PSMT", "MT", "PS"};

bool is_subset_tag(const char *name, size_t length) {
  if (length < 8 || name[6] != '+') return false;
  for (int i = 0; i < 6; i++)
    if (name[i] < 'A' || name[i] > 'Z') return false;
  return true;
}

// The length of `text` without its noise suffix, or `length` when it has
// none or nothing would be left.
size_t without_noise(const char *text, size_t length) {
  for (const char *noise : kNoise) {
    const size_t n = strlen(noise);
    if (length > n && memcmp(text + length - n, noise, n) == 0) return length - n;
  }
  return length;
}

size_t word_at(const char *text, size_t length) {
  for (const char *word : kSuffixWords) {
    const size_t n = strlen(word);
    if (n > length) continue;
    size_t i = 0;
    while (i < n && FcAsciiUpper(text[i]) == word[i]) i++;
    if (i == n) return n;
  }
  return 0;
}

// The text is made only of suffix words, with blanks, hyphens or
// underscores between them allowed.
bool is_style_suffix(const char *text, size_t length) {
  if (length == 0) return false;
  while (length) {
    if (FcIsNameSeparator(*text)) {
      text++;
      length--;
      continue;
    }
    const size_t n = word_at(text, length);
    if (!n) return false;
    text += n;
    length -= n;
  }
  return true;
}

// The suffix's weight and slant, from the same keywords as style names.
void read_style(FcPostScriptName *out) {
  char style[kMatchKeyFamilySize];
  const size_t n = out->style_length < sizeof style ? out->style_length : sizeof style - 1;
  memcpy(style, out->style, n);
  style[n] = 0;
  out->weight = FcStyleNamedWeight(style);
  if (FcStrStrIgnoreCase(style, "ITALIC"))
    out->slant = FC_SLANT_ITALIC;
  else if (FcStrStrIgnoreCase(style, "OBLIQUE"))
    out->slant = FC_SLANT_OBLIQUE;
}

// Splits off the style after the first "," or, when what follows it is a
// style, after the last "-".  Returns where the suffix begins, or
// `length` when there is none.
size_t style_split(const char *name, size_t length) {
  const char *comma = (const char *)memchr(name, ',', length);
  if (comma && comma > name) return (size_t)(comma - name);
  for (size_t i = length; i-- > 1;) {
    if (name[i] != '-') continue;
    const char *suffix = name + i + 1;
    const size_t n = length - i - 1;
    return is_style_suffix(suffix, without_noise(suffix, n)) ? i : length;
  }
  return length;
}

}  // namespace

FcPostScriptName FcPostScriptNameRead(const char *name, size_t length) {
  FcPostScriptName out = {name, length, length, nullptr, 0, -1, -1};
  if (is_subset_tag(name, length)) {
    name += 7;
    length -= 7;
  }
  const size_t split = style_split(name, length);
  out.family = name;
  out.length = split;
  out.plain_length = without_noise(name, split);
  if (split + 1 >= length) return out;
  out.style = name + split + 1;
  out.style_length = without_noise(out.style, length - split - 1);
  if (is_style_suffix(out.style, out.style_length))
    read_style(&out);
  else
    out.style = nullptr;
  return out;
}
