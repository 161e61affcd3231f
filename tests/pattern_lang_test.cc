/*
 * Checks how a pattern keeps its language, which it holds twice: as the string in p->lang and as a
 * language set that FcPatternGetLangSet hands out. The tests store a language through the add and
 * build calls, then read the string directly and the set through LangSetOf, so the two halves
 * drifting apart would show. Others follow both halves through replacement, duplication,
 * destruction and allocation failure. The set handed out belongs to the pattern, so the tests do
 * not destroy it and use it only while that pattern lives.
 */
#include <string.h>

#include <functional>

#include <gtest/gtest.h>

#include "base/alloc.hh"
#include "catalogue/library_state.hh"
#include "pattern/pattern.hh"
#include "support/alloc_failure.hh"
#include "support/pattern_helpers.hh"
#include "vormask/fontconfig.h"

namespace {

using vmtest::C;
using vmtest::ForEachAllocFailure;
using vmtest::PatternPtr;
using vmtest::U;

// The pattern's language set, or null when it has none.
FcLangSet *LangSetOf(const FcPattern *p) {
  FcLangSet *ls = nullptr;
  return FcPatternGetLangSet(p, FC_LANG, 0, &ls) == FcResultMatch ? ls : nullptr;
}

TEST(PatternLang, AddKeepsTheStringAndASetHoldingIt) {
  // A tag of the language table, one outside it, and a territory variant.
  for (const char *tag : {"ja", "x-klingon", "zh-TW"}) {
    PatternPtr p;
    EXPECT_EQ(FcPatternAddString(p.get(), FC_LANG, U(tag)), 1) << tag;
    EXPECT_STREQ(C(p->lang), tag);
    FcLangSet *ls = LangSetOf(p.get());
    ASSERT_NE(ls, nullptr) << tag;
    EXPECT_EQ(FcLangSetHasLang(ls, U(tag)), FcLangEqual) << tag;
    // The set is the pattern's own: the same one on every read.
    EXPECT_EQ(LangSetOf(p.get()), ls);
  }
}

TEST(PatternLang, SecondValueReplacesTheFirst) {
  PatternPtr p;
  FcPatternAddString(p.get(), FC_LANG, U("ja"));
  FcPatternAddString(p.get(), FC_LANG, U("fr"));
  EXPECT_STREQ(C(p->lang), "fr");
  FcLangSet *ls = LangSetOf(p.get());
  ASSERT_NE(ls, nullptr);
  EXPECT_EQ(FcLangSetHasLang(ls, U("fr")), FcLangEqual);
  EXPECT_EQ(FcLangSetHasLang(ls, U("ja")), FcLangDifferentLang);
}

TEST(PatternLang, OwnStringMayBeStoredAgain) {
  PatternPtr p;
  FcPatternAddString(p.get(), FC_LANG, U("ko"));
  // The source is the very string being replaced, so it must be copied before the old one is
  // released.
  EXPECT_EQ(FcPatternAddString(p.get(), FC_LANG, p->lang), 1);
  EXPECT_STREQ(C(p->lang), "ko");
  ASSERT_NE(LangSetOf(p.get()), nullptr);
  EXPECT_EQ(FcLangSetHasLang(LangSetOf(p.get()), U("ko")), FcLangEqual);
}

TEST(PatternLang, GetLangSetReadsTheSetWhateverTheName) {
  PatternPtr p;
  FcPatternAddString(p.get(), FC_LANG, U("de"));
  FcLangSet *own = LangSetOf(p.get());
  ASSERT_NE(own, nullptr);
  // The object name plays no part in this call: a wrong, empty or null name still gives the
  // language set.
  for (const char *name : {"family", "Lang", "", static_cast<const char *>(nullptr)}) {
    FcLangSet *ls = nullptr;
    EXPECT_EQ(FcPatternGetLangSet(p.get(), name, 0, &ls), FcResultMatch) << (name ? name : "null");
    EXPECT_EQ(ls, own);
  }
}

TEST(PatternLang, GetLangSetOrderOfRefusals) {
  PatternPtr fresh;
  PatternPtr with_set;
  FcPatternAddString(with_set.get(), FC_LANG, U("en"));
  // Holds its own address, a recognisable value that is compared but not followed. If ls still
  // equals it after a refusal, the call wrote nothing.
  FcLangSet *marker = reinterpret_cast<FcLangSet *>(&marker);
  // The index is judged before the pattern, so a null pattern gives FcResultNoId for index 1 or -1
  // and FcResultNoMatch for index 0.
  const struct {
    const char *what;
    const FcPattern *p;
    int id;
    FcResult result;
  } cases[] = {
      {"index 1", with_set.get(), 1, FcResultNoId},
      {"index 1 on a null pattern", nullptr, 1, FcResultNoId},
      {"index -1 on a null pattern", nullptr, -1, FcResultNoId},
      {"null pattern", nullptr, 0, FcResultNoMatch},
      {"fresh pattern", fresh.get(), 0, FcResultNoMatch},
  };
  for (const auto &c : cases) {
    FcLangSet *ls = marker;
    EXPECT_EQ(FcPatternGetLangSet(c.p, FC_LANG, c.id, &ls), c.result) << c.what;
    EXPECT_EQ(ls, marker) << c.what << ": nothing written";
  }
  EXPECT_EQ(FcPatternGetLangSet(with_set.get(), FC_LANG, 0, nullptr), FcResultNoMatch);
}

TEST(PatternLang, LangIsNotAStringObject) {
  PatternPtr p;
  FcPatternAddString(p.get(), FC_LANG, U("ja"));
  FcChar8 *s = nullptr;
  // Refused although p->lang holds a string: the language is readable as a set only.
  EXPECT_EQ(FcPatternGetString(p.get(), FC_LANG, 0, &s), FcResultNoMatch);
  EXPECT_EQ(s, nullptr);
}

TEST(PatternLang, ReachedThroughAddAndBuild) {
  PatternPtr p;
  FcValue v;
  memset(&v, 0, sizeof(v));
  v.type = FcTypeString;
  v.u.s = U("th");
  EXPECT_EQ(FcPatternAdd(p.get(), FC_LANG, v, 0), 1);
  EXPECT_STREQ(C(p->lang), "th");

  // A language-set value has no field and is dropped.
  FcLangSet *other = FcLangSetCreate();
  ASSERT_NE(other, nullptr);
  FcLangSet *before = LangSetOf(p.get());
  v.type = FcTypeLangSet;
  v.u.l = other;
  // Dropping the value still returns 1, so the unchanged set pointer and string are what show that
  // nothing was stored.
  EXPECT_EQ(FcPatternAdd(p.get(), FC_LANG, v, 0), 1);
  EXPECT_EQ(LangSetOf(p.get()), before);
  EXPECT_STREQ(C(p->lang), "th");
  FcLangSetDestroy(other);

  char token = 0;
  void *saved = FcState().config;
  FcState().config = &token;  // present a started library
  FcPattern *built = FcPatternBuild(nullptr, FC_LANG, FcTypeString, "ja", (char *)nullptr);
  // Restored straight after the build and before the next ASSERT, which could leave the test with
  // the library state pointing at a dead local variable.
  FcState().config = saved;
  ASSERT_NE(built, nullptr);
  EXPECT_STREQ(C(built->lang), "ja");
  ASSERT_NE(LangSetOf(built), nullptr);
  EXPECT_EQ(FcLangSetHasLang(LangSetOf(built), U("ja")), FcLangEqual);
  FcPatternDestroy(built);
}

TEST(PatternLang, DuplicateHoldsItsOwnCopies) {
  // Counted before the first pattern exists and again after the last is gone. Plain pointers are
  // used so that both are destroyed before the final count; a PatternPtr would release its pattern
  // too late.
  long live = FcAllocLive();
  FcPattern *src = FcPatternCreate();
  ASSERT_NE(src, nullptr);
  FcPatternAddString(src, FC_LANG, U("x-private"));
  FcPattern *dup = FcPatternDuplicate(src);
  ASSERT_NE(dup, nullptr);
  EXPECT_NE(dup->lang, src->lang);
  EXPECT_STREQ(C(dup->lang), "x-private");
  ASSERT_NE(LangSetOf(dup), nullptr);
  EXPECT_NE(LangSetOf(dup), LangSetOf(src));
  EXPECT_EQ(FcLangSetHasLang(LangSetOf(dup), U("x-private")), FcLangEqual);

  // Releasing the duplicate leaves the source's set intact, and back.
  FcPatternDestroy(dup);
  ASSERT_NE(LangSetOf(src), nullptr);
  EXPECT_EQ(FcLangSetHasLang(LangSetOf(src), U("x-private")), FcLangEqual);
  dup = FcPatternDuplicate(src);
  ASSERT_NE(dup, nullptr);
  FcPatternDestroy(src);
  EXPECT_EQ(FcLangSetHasLang(LangSetOf(dup), U("x-private")), FcLangEqual);
  FcPatternDestroy(dup);
  EXPECT_EQ(FcAllocLive(), live) << "destroy releases the language string and set";
}

TEST(PatternLang, LangTakesNoPartInEquality) {
  PatternPtr a, b;
  FcPatternAddString(a.get(), FC_LANG, U("ja"));
  // Equal although only one side has a language, so FcPatternEqual cannot be used to compare
  // languages.
  EXPECT_EQ(FcPatternEqual(a.get(), b.get()), 1);
}

TEST(PatternLang, AllocationFailuresInAdd) {
  // A tag outside the table needs the most allocations; the pattern has
  // a value already, whose set must never survive.
  for (const char *tag : {"ja", "x-klingon"}) {
    FcPattern *p = nullptr;
    FcBool result = 0;
    ForEachAllocFailure(
        [&] {
          p = FcPatternCreate();
          FcPatternAddString(p, FC_LANG, U("de"));
        },
        [&] { result = FcPatternAddString(p, FC_LANG, U(tag)); },
        [&](long n, bool failed) {
          // The add returns 1 even when memory runs out, so the damage shows in the fields alone.
          EXPECT_EQ(result, 1) << tag << " " << n;
          // The first allocation of the add is the copy of the string, and losing it leaves no
          // string. A later failure hits the set, by which time the new tag is already in place.
          if (failed && n == 1) {
            EXPECT_EQ(p->lang, nullptr) << "the copy failed";
          } else {
            EXPECT_STREQ(C(p->lang), tag);
          }
          FcLangSet *ls = LangSetOf(p);
          // Whichever allocation fails, the set must be gone. Keeping the old one would pair a
          // "de" set with a new or missing string.
          if (failed) {
            EXPECT_EQ(ls, nullptr) << tag << " " << n;
          } else if (ls) {
            EXPECT_EQ(FcLangSetHasLang(ls, U(tag)), FcLangEqual);
            EXPECT_EQ(FcLangSetHasLang(ls, U("de")), FcLangDifferentLang);
          } else {
            ADD_FAILURE() << tag << ": no set after a clean run";
          }
          FcPatternDestroy(p);
        });
  }
}

}  // namespace
