#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "base/alloc.hh"
#include "pattern/name_parser.hh"
#include "pattern/object_table.hh"
#include "pattern/pattern.hh"
#include "support/alloc_failure.hh"
#include "support/hermetic.hh"
#include "vormask/fontconfig.h"

namespace {

const FcChar8 *U(const char *s) { return reinterpret_cast<const FcChar8 *>(s); }

using Fields = std::map<std::string, std::string>;

// The four lists sort the fields by the getter that reads them. Together they must name the same
// fields as the defaults in ExpectedFields, because the maps are compared whole and a field found
// on one side only makes every comparison fail.
const char *const kIntegerObjects[] = {"slant", "weight", "spacing", "hintstyle", "rgba"};
const char *const kDoubleObjects[] = {"size", "pixelsize"};
const char *const kStringObjects[] = {"family", "style"};
const char *const kBoolObjects[] = {"hinting",  "antialias",      "embolden", "verticallayout",
                                    "autohint", "embeddedbitmap", "outline"};

// Every field a parsed pattern can hold, as text; "-" for a string that
// is not set.
Fields ReadFields(const FcPattern *p) {
  Fields f;
  char buf[64];
  for (const char *o : kIntegerObjects) {
    // No case expects this number, so a getter that leaves its output alone is caught. The doubles
    // start the same way.
    int i = -12345;
    EXPECT_EQ(FcPatternGetInteger(p, o, 0, &i), FcResultMatch) << o;
    f[o] = std::to_string(i);
  }
  for (const char *o : kDoubleObjects) {
    double d = -12345;
    EXPECT_EQ(FcPatternGetDouble(p, o, 0, &d), FcResultMatch) << o;
    // 17 significant digits are enough to tell any two doubles apart. Fractions in the cases
    // should be exact in binary, as 10.5 and 14.25 are, because 0.1 would print as
    // 0.10000000000000001.
    snprintf(buf, sizeof buf, "%.17g", d);
    f[o] = buf;
  }
  for (const char *o : kStringObjects) {
    FcChar8 *s = nullptr;
    // Keeps an unset string apart from an empty one: "Sans:style=" must give an empty style, not
    // "-".
    f[o] = FcPatternGetString(p, o, 0, &s) == FcResultMatch ? reinterpret_cast<char *>(s) : "-";
  }
  for (const char *o : kBoolObjects) {
    FcBool b = -1;
    EXPECT_EQ(FcPatternGetBool(p, o, 0, &b), FcResultMatch) << o;
    // Written as a number, so a true value has to be stored as exactly 1 to equal the expectation.
    f[o] = std::to_string(b);
  }
  return f;
}

// The fields of a new pattern with `changes` applied: "name=value" items
// separated by "|" (so that values may hold spaces and commas).
Fields ExpectedFields(const std::string &changes) {
  // The values of a newly created pattern. Hinting, antialias, embeddedbitmap and outline start
  // out true, which is why "Sans:hinting=false:hinting" ends with no visible change.
  Fields f = {{"slant", "0"},     {"weight", "0"},         {"spacing", "0"},
              {"hintstyle", "0"}, {"rgba", "0"},           {"size", "0"},
              {"pixelsize", "0"}, {"family", "-"},         {"style", "-"},
              {"hinting", "1"},   {"antialias", "1"},      {"embolden", "0"},
              {"verticallayout", "0"}, {"autohint", "0"}, {"embeddedbitmap", "1"},
              {"outline", "1"}};
  std::stringstream items(changes);
  std::string item;
  while (std::getline(items, item, '|')) {
    if (item.empty()) continue;
    // Splits at the first "=", so "style=" gives an empty value and any later "=" stays part of
    // the value.
    size_t eq = item.find('=');
    std::string name = item.substr(0, eq);
    // Looks the name up before assigning it. A misspelt field would otherwise slip into the map as
    // a new key and show up only as a puzzling mismatch.
    EXPECT_EQ(f.count(name), 1u) << "unknown field in expectation: " << name;
    f[name] = item.substr(eq + 1);
  }
  return f;
}

// An empty expectation and a null one are different: "" demands a pattern that equals a new one,
// while null demands that no pattern is returned at all.
struct NameCase {
  const char *name;
  const char *expected;  // fields that differ from a new pattern; null: no pattern
};

const char kOneLetterA[] = "   !!!!$     ";  // a charset holding U+0041 only

// Lists keep their last usable value, so "Sans-10,14" gives 14 and "Sans-14,abc" stays at 14.
// After an object name, though, an unreadable number is stored as 0, so "Sans-12:size=abc" loses
// its 12. "Sans-12-14:bold" stops at the second dash, and the weight is never reached. Constants
// are plain numbers once parsed, so "weight=italic" gives 100. Each backslash is doubled for C++,
// and the parser sees a single one. A refusal covers the whole name, including elements already
// read.
const NameCase kNameCases[] = {
    {"", ""},
    // Families.
    {"Sans", "family=Sans"},
    {"Sans,Serif", "family=Serif"},
    {"Sans,,:bold", "family=Sans|weight=200"},
    {",Sans,", "family=Sans"},
    {"DejaVu Sans Mono", "family=DejaVu Sans Mono"},
    // Sizes.
    {"Sans-12:bold", "family=Sans|size=12|weight=200"},
    {"Sans-10,14", "family=Sans|size=14"},
    {"Sans-14,abc", "family=Sans|size=14"},
    {"Sans-abc", "family=Sans"},
    {"Sans-12abc", "family=Sans|size=12"},
    {"Sans-12-14", "family=Sans|size=12"},
    {"Sans-12-14:bold", "family=Sans|size=12"},
    {"Sans-10.5", "family=Sans|size=10.5"},
    {"-9", "size=9"},
    {"Sans-", "family=Sans"},
    // The escape.
    {"Nimbus\\-Sans-9", "family=Nimbus-Sans|size=9"},
    {"Nimbus\\-Sans", "family=Nimbus-Sans"},
    {"Sans\\:Mono\\,X", "family=Sans:Mono,X"},
    {"A\\\\B", "family=A\\B"},
    {"\\S\\a\\n\\s", "family=Sans"},
    {"Sans\\", "family=Sans"},
    {"\\", ""},
    {"Sans:style=A\\:B\\,C", "family=Sans|style=A:B,C"},
    // Integer elements and constants as values.
    {"Sans:weight=bold", "family=Sans|weight=200"},
    {"Sans:weight=200", "family=Sans|weight=200"},
    {"Sans:weight=Bold", "family=Sans|weight=200"},
    {"Sans:weight=italic", "family=Sans|weight=100"},
    {"Sans:weight=heavy,light", "family=Sans|weight=50"},
    {"Sans:weight=-5:slant=oblique", "family=Sans|weight=-5|slant=110"},
    {"Sans:weight=12abc", "family=Sans|weight=12"},
    {"Sans:weight=abc", "family=Sans"},
    {"Sans:bold:weight=", "family=Sans"},
    {"Sans:weight=99999999999999", "family=Sans|weight=2147483647"},
    {"Sans:weight=-99999999999999", "family=Sans|weight=-2147483648"},
    {"Sans:weight_bold", "family=Sans|weight=200"},
    {"Sans:Weight=bold", "family=Sans"},
    {"Sans:rgba=vbgr:hintstyle=hintmedium", "family=Sans|rgba=4|hintstyle=2"},
    // Bare words.
    {"Sans:BOLD:ITALIC", "family=Sans|weight=200|slant=100"},
    {"Sans:ExtraBold:Roman", "family=Sans|weight=205"},
    {"Sans:rgb:hintfull", "family=Sans|rgba=1|hintstyle=3"},
    {"Sans:embolden:autohint", "family=Sans|embolden=1|autohint=1"},
    {"Sans:hinting=false:hinting", "family=Sans"},
    {"Sans:bold,italic", "family=Sans"},
    {"Sans:nosuchword:italic", "family=Sans|slant=100"},
    {"::bold::", "weight=200"},
    // Spacing.
    {"Sans:mono", "family=Sans|spacing=100"},
    {"Sans:dual:charcell", "family=Sans|spacing=110"},
    {"Sans:spacing=mono", "family=Sans|spacing=100"},
    {"Sans:spacing=90", "family=Sans|spacing=90"},
    {"Sans:mono:proportional", "family=Sans"},
    // Booleans.
    {"Sans:antialias=false", "family=Sans|antialias=0"},
    {"Sans:antialias=0", "family=Sans|antialias=0"},
    {"Sans:antialias=maybe", "family=Sans|antialias=0"},
    {"Sans:antialias=", "family=Sans|antialias=0"},
    {"Sans:antialias=false:antialias", "family=Sans"},
    {"Sans:hinting=off:embeddedbitmap=no:outline=F", "family=Sans|hinting=0|embeddedbitmap=0|outline=0"},
    {"Sans:verticallayout=on:embolden=Yes", "family=Sans|verticallayout=1|embolden=1"},
    // Doubles.
    {"Sans:size=10.5:pixelsize=14", "family=Sans|size=10.5|pixelsize=14"},
    {"Sans-12:size=abc", "family=Sans"},
    {"Sans:pixelsize=1e1", "family=Sans|pixelsize=10"},
    // Strings.
    {"Sans:style=Bold Italic", "family=Sans|style=Bold Italic"},
    {"Sans:style=", "family=Sans|style="},
    {"Sans:family=Serif,Mono", "family=Mono"},
    {"Sans:family=", "family="},
    // Values the pattern cannot hold are parsed and dropped.
    {"Sans:lang=ja", "family=Sans"},
    {"Sans:lang=ja|en-us:bold", "family=Sans|weight=200"},
    {"Sans:charset=20", "family=Sans"},
    {"Sans:charset=20:bold", "family=Sans|weight=200"},
    {"Sans:matrix=1 0.5 0 1:bold", "family=Sans|weight=200"},
    {"Sans:matrix=junk", "family=Sans"},
    // Objects outside the table are skipped with their values.
    {"Sans:nosuchobject=1,2:bold", "family=Sans|weight=200"},
    {"Sans:ftface=1:italic", "family=Sans|slant=100"},
    // An element name that is empty but ends in "=" stops the parse.
    {"Sans:=5:bold", "family=Sans"},
    // Objects and constants the pattern cannot store fail the parse.
    {"Sans:condensed", nullptr},
    {"Sans:ULTRAEXPANDED", nullptr},
    {"Sans:width=100", nullptr},
    {"Sans:file=x", nullptr},
    {"Sans:index=0", nullptr},
    {"Sans:foundry=urw", nullptr},
    {"Sans:dpi=75", nullptr},
    {"Sans:fullname=Sans Bold", nullptr},
    {"Sans:lcdfilter=lcdlight", nullptr},
    {"Sans:lcdlight", nullptr},
    {"Sans:scalable", nullptr},
    {"Sans:globaladvance", nullptr},
    {"Sans:minspace", nullptr},
    {"Sans:decorative", nullptr},
    {"Sans:bold:decorative=false", nullptr},
    {"Sans:nosuchobject=1,2:width=75", nullptr},
};

TEST(NameParse, TableOfNames) {
  for (const NameCase &c : kNameCases) {
    SCOPED_TRACE(std::string("name: ") + c.name);
    FcPattern *p = FcNameParse(U(c.name));
    // Handled before the ASSERT below, which would end the whole table for a case that is meant to
    // give null.
    if (!c.expected) {
      EXPECT_EQ(p, nullptr);
      FcPatternDestroy(p);
      continue;
    }
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ReadFields(p), ExpectedFields(c.expected));
    EXPECT_EQ(p->ref, 1);
    // A parsed pattern describes a wish and is not tied to a catalogue face. The two language
    // fields must stay null as well, even for the cases that name a language.
    EXPECT_EQ(p->entry, nullptr);
    EXPECT_EQ(p->lang, nullptr);
    EXPECT_EQ(p->lang_set, nullptr);
    FcPatternDestroy(p);
  }
}

TEST(NameParse, ValidCharsetIsParsedAndDropped) {
  std::string name = std::string("Sans:charset=") + kOneLetterA + ":italic";
  // Taken after the name is built and before the parse, so that the charset made on the way must
  // be released again, although the pattern never shows it. The trailing "italic" proves that the
  // parser carries on behind the charset value.
  long live = FcAllocLive();
  FcPattern *p = FcNameParse(U(name.c_str()));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(ReadFields(p), ExpectedFields("family=Sans|slant=100"));
  FcPatternDestroy(p);
  EXPECT_EQ(FcAllocLive(), live);
}

// A program that takes its numeric locale from the user may have a comma
// as the decimal point; font names write sizes with a dot all the same.
class NameParseInCommaLocale : public testing::Test {
 protected:
  void SetUp() override {
    // Copied into a string at once, because later setlocale calls may overwrite the text the
    // returned pointer refers to.
    saved_ = setlocale(LC_NUMERIC, nullptr);
    // A locale of our own, with only its numbers defined, so that the test
    // needs no installed locale.
    const std::string source = home_.path("comma.src");
    ASSERT_TRUE(vmtest::WriteFile(source,
                                  "LC_NUMERIC\ndecimal_point \"<U002C>\"\n"
                                  "thousands_sep \"<U002E>\"\ngrouping 3;3\nEND LC_NUMERIC\n"));
    // The -c option makes localedef write its output in spite of warnings, which a source defining
    // a single category brings about. The paths are quoted for the shell.
    const std::string command = "localedef -c -i '" + source + "' -f UTF-8 '" +
                                home_.path("comma.UTF-8") + "' >/dev/null 2>&1";
    // Catches only the case where no child process could be started. A missing or failing
    // localedef shows itself below, when the locale cannot be loaded.
    if (system(command.c_str()) == -1) GTEST_SKIP() << "localedef cannot be run";
    // Must be set before setlocale looks for the locale. It is held by pointer because it is
    // created halfway through SetUp and has to last for the whole test.
    locpath_.reset(new vmtest::ScopedEnv("LOCPATH", home_.dir().c_str()));
    if (!setlocale(LC_NUMERIC, "comma.UTF-8")) {
      GTEST_SKIP() << "localedef could not make a locale with a comma decimal point";
    }
    // Makes sure the locale really has a comma. With a dot the cases would pass without testing
    // anything.
    ASSERT_STREQ(localeconv()->decimal_point, ",");
    // The comma locale is in force only inside Parse. Left on, it would make ReadFields print 10.5
    // as "10,5" and the comparison fail.
    Restore();
  }
  // Also runs when an ASSERT leaves SetUp early, so a comma locale cannot leak into later tests.
  void TearDown() override { Restore(); }

  // Parses with the comma locale in force; the test itself formats
  // numbers in the locale it started with.
  FcPattern *Parse(const char *name) {
    setlocale(LC_NUMERIC, "comma.UTF-8");
    FcPattern *p = FcNameParse(U(name));
    Restore();
    return p;
  }

 private:
  void Restore() { setlocale(LC_NUMERIC, saved_.c_str()); }

  // Declared before locpath_ and so destroyed after it, which keeps the directory in place for as
  // long as LOCPATH names it.
  vmtest::ScopedHome home_;
  std::unique_ptr<vmtest::ScopedEnv> locpath_;
  std::string saved_;
};

TEST_F(NameParseInCommaLocale, DecimalPointIsADot) {
  // The commas are escaped so that they reach the number reader. A bare one would separate list
  // values, and "Sans-10,5" would give size 5, whereas "10,5" read as one value has to stop at the
  // comma and give 10.
  const NameCase cases[] = {
      {"Sans-10.5", "family=Sans|size=10.5"},
      {"Sans-.5", "family=Sans|size=0.5"},
      {"Sans:size=10.5:pixelsize=14.25", "family=Sans|size=10.5|pixelsize=14.25"},
      {"Sans:pixelsize=1.5e1", "family=Sans|pixelsize=15"},
      // The locale's own decimal point is not one in a font name.
      {"Sans-10\\,5", "family=Sans|size=10"},
      {"Sans-\\,5", "family=Sans"},
      {"Sans:size=\\,5", "family=Sans"},
  };
  for (const NameCase &c : cases) {
    SCOPED_TRACE(std::string("name: ") + c.name);
    FcPattern *p = Parse(c.name);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ReadFields(p), ExpectedFields(c.expected));
    FcPatternDestroy(p);
  }
}

TEST(NameParse, NullNameIsRefused) { EXPECT_EQ(FcNameParse(nullptr), nullptr); }

// Uses a writable array, so the caller's text can be overwritten after the parse. Strings that
// still pointed into it would then read as a row of x.
TEST(NameParse, PatternOwnsItsStrings) {
  char name[] = "Sans:style=Bold";
  FcPattern *p = FcNameParse(U(name));
  ASSERT_NE(p, nullptr);
  memset(name, 'x', sizeof name - 1);
  FcChar8 *family = nullptr;
  FcChar8 *style = nullptr;
  ASSERT_EQ(FcPatternGetString(p, "family", 0, &family), FcResultMatch);
  ASSERT_EQ(FcPatternGetString(p, "style", 0, &style), FcResultMatch);
  EXPECT_STREQ(reinterpret_cast<char *>(family), "Sans");
  EXPECT_STREQ(reinterpret_cast<char *>(style), "Bold");
  FcPatternDestroy(p);
}

// The name comes to 8091 bytes: 5000 for the family, 3090 for the 200 elements and 1 for the final
// backslash, which escapes nothing and is dropped. Each element ends its list with "bold", so the
// weight finishes at 200 whatever number came before.
TEST(NameParse, LongNameWithManyTokensFitsTheWorkBuffer) {
  std::string family(5000, 'F');
  std::string name = family;
  for (int i = 0; i < 200; i++) name += ":weight=" + std::to_string(i) + ",bold";
  name += "\\";
  FcPattern *p = FcNameParse(U(name.c_str()));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(ReadFields(p), ExpectedFields("family=" + family + "|weight=200"));
  FcPatternDestroy(p);
}

// Where a refused name went wrong: the start of the element holding the
// value the pattern would not take, found in the one parse.
TEST(NameParse, ReportsWhereItRefused) {
  const std::string many_bold = [] {
    std::string name = "Sans";
    for (int i = 0; i < 2000; i++) name += ":bold";
    return name;
  }();
  struct Case {
    std::string name;
    ptrdiff_t refused_at;  // -1: parsed
  } cases[] = {
      {"Sans-12:bold", -1},
      {"Sans:condensed", 5},
      {"Sans-12:bold:file=x:italic", 13},
      {"Sans\\:Odd:width=100", 10},
      {"Sans:nosuch=1:index=0", 14},
      {"::foundry=x", 2},
      {"Sans-12-14:file=x", -1},  // after a second dash nothing is read
      {many_bold + ":foundry=x", (ptrdiff_t)many_bold.size() + 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name.substr(0, 40));
    ptrdiff_t at = 99;
    FcPattern *p = FcNameParseWhere(U(c.name.c_str()), &at);
    EXPECT_EQ(at, c.refused_at);
    EXPECT_EQ(p != nullptr, c.refused_at < 0);
    FcPattern *plain = FcNameParse(U(c.name.c_str()));
    EXPECT_EQ(plain != nullptr, p != nullptr);
    FcPatternDestroy(p);
    FcPatternDestroy(plain);
  }
}

class NameParseAllocation : public testing::Test {
 protected:
  // Switches the injected failure off again even when a check has cut the test short, so the next
  // test does not inherit it.
  void TearDown() override { FcAllocFailAt(0); }
};

// A name whose parse allocates in every way a parse can: the work buffer,
// the pattern, the family copy, a language set with a tag outside the
// language table, a charset and the style copy.
const std::string kRichName =
    std::string("Sans-12:lang=ja|xx-yy:charset=") + kOneLetterA + ":style=Bold Italic:bold";

TEST_F(NameParseAllocation, EveryFailureGivesNullOrTheDocumentedPattern) {
  const Fields full = ExpectedFields("family=Sans|size=12|weight=200|style=Bold Italic");
  // The result with both strings lost. The numbers are the same in the two maps, so a failed
  // allocation is allowed to cost a string but never a size or a weight.
  Fields without_strings = full;
  without_strings["family"] = "-";
  without_strings["style"] = "-";
  int failures = 0;
  FcPattern *p = nullptr;
  vmtest::ForEachAllocFailure(
      [&] { p = FcNameParse(U(kRichName.c_str())); },
      [&](long n, bool failed) {
        SCOPED_TRACE(n);
        // Counts the rounds in which an allocation really failed, which the check after the loop
        // uses as evidence that the parse was followed far enough.
        if (failed) failures++;
        if (!failed) {
          // An ASSERT inside the lambda leaves only this round, and as p is null at that point,
          // skipping the destroy loses nothing.
          ASSERT_NE(p, nullptr);
          EXPECT_EQ(ReadFields(p), full);
        } else if (n <= 2) {
          // The work buffer, then the pattern.
          EXPECT_EQ(p, nullptr);
        } else {
          // A later failure costs at most the string it was copying.
          ASSERT_NE(p, nullptr);
          for (const auto &field : ReadFields(p)) {
            const std::string &name = field.first;
            // Judges each field by itself, since a round may lose the family and keep the style or
            // the other way round.
            EXPECT_TRUE(field.second == full.at(name) || field.second == without_strings.at(name))
                << name << " is " << field.second;
          }
        }
        FcPatternDestroy(p);
      });
  // The loop must have reached the language set and the charset.
  EXPECT_GE(failures, 8);
}

// New family, style and language texts in each round would make the count grow if the parser kept
// values for reuse. The second family replaces the first, so the copy that is given up has to be
// freed too.
TEST_F(NameParseAllocation, DistinctValuesLeaveNothingBehind) {
  long live = FcAllocLive();
  for (int i = 0; i < 100; i++) {
    std::string name = "Family" + std::to_string(i) + ":style=Style" + std::to_string(i) +
                       ":family=Other" + std::to_string(i) + ":lang=x" + std::to_string(i);
    FcPatternDestroy(FcNameParse(U(name.c_str())));
  }
  EXPECT_EQ(FcAllocLive(), live);
}

// The element that causes the refusal comes last, so size, style, languages and weight have been
// read by then and must all be released with the rejected pattern.
TEST_F(NameParseAllocation, RefusedNameNeverLeaks) {
  const char *name = "Sans-12:style=Bold:lang=ja|xx-yy:bold:condensed";
  FcPattern *p = nullptr;
  vmtest::ForEachAllocFailure([&] { p = FcNameParse(U(name)); },
                              [&](long n, bool) {
                                // Null is expected in every round, whether the parse ended at the
                                // failed allocation or went on to the refused word.
                                EXPECT_EQ(p, nullptr) << "failure at " << n;
                                FcPatternDestroy(p);
                              });
}

}  // namespace
