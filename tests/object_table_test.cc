/*
 * Checks the lookups that turn text into object types, named constants and booleans. Hand-written
 * case tables pair an input with its expected outcome, and a loop over each table names the
 * current input with SCOPED_TRACE so a failure can be placed. Two further tests walk kObjectTable
 * and kConstantTable themselves, so a row added there is checked without a new case here. Object
 * names must match exactly, while constants and booleans ignore case.
 */
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "base/alloc.hh"
#include "pattern/object_table.hh"

namespace {

const FcChar8 *U(const char *s) { return reinterpret_cast<const FcChar8 *>(s); }

struct ObjectCase {
  const char *name;
  bool found;
  FcType type;
};

// The refused names sit close to a real one: other capitals, one letter short, one letter long. A
// lookup that folded case or compared only a prefix would accept one of them. The type in a
// refused row is filler and is not compared.
const ObjectCase kObjectCases[] = {
    {"pixelsize", true, FcTypeDouble},
    {"lang", true, FcTypeLangSet},
    {"family", true, FcTypeString},
    {"weight", true, FcTypeInteger},
    {"antialias", true, FcTypeBool},
    {"matrix", true, FcTypeMatrix},
    {"charset", true, FcTypeCharSet},
    {"lcdfilter", true, FcTypeInteger},
    {"ftface", false, FcTypeVoid},
    {"Pixelsize", false, FcTypeVoid},
    {"pixelSize", false, FcTypeVoid},
    {"PIXELSIZE", false, FcTypeVoid},
    {"pixelsiz", false, FcTypeVoid},
    {"pixelsizes", false, FcTypeVoid},
    {"", false, FcTypeVoid},
};

TEST(ObjectTable, LooksUpObjectNamesByExactName) {
  for (const ObjectCase &c : kObjectCases) {
    SCOPED_TRACE(c.name);
    const FcObjectType *row = FcNameGetObjectType(c.name);
    if (!c.found) {
      EXPECT_EQ(row, nullptr);
      continue;
    }
    // ASSERT rather than EXPECT, because the lines below dereference row; a miss ends the whole
    // test, not just this case.
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->object, c.name);
    EXPECT_EQ(row->type, c.type);
  }
  EXPECT_EQ(FcNameGetObjectType(nullptr), nullptr);
}

TEST(ObjectTable, EveryRowIsFoundByACopyOfItsName) {
  for (const FcObjectType &row : kObjectTable) {
    // A copy, so that the lookup cannot succeed by comparing pointers.
    std::string name = row.object;
    // Comparing addresses also catches duplicates: if two rows shared a name, the lookup could
    // return only one of them and the other would fail here.
    EXPECT_EQ(FcNameGetObjectType(name.c_str()), &row) << name;
  }
}

struct ConstantCase {
  const char *word;
  const char *object;  // null: not a constant
  int value;
};

const ConstantCase kConstantCases[] = {
    {"BOLD", "weight", 200},
    {"bold", "weight", 200},
    {"Bold", "weight", 200},
    {"demibold", "weight", 180},
    {"semibold", "weight", 180},
    {"extralight", "weight", 40},
    {"ultralight", "weight", 40},
    {"thin", "weight", 0},
    {"heavy", "weight", 210},
    {"Italic", "slant", 100},
    {"oblique", "slant", 110},
    {"condensed", "width", 75},
    {"mono", "spacing", 100},
    {"charcell", "spacing", 110},
    {"NONE", "rgba", 5},
    {"hintfull", "hintstyle", 3},
    {"embeddedbitmap", "embeddedbitmap", 1},
    {"lcdlegacy", "lcdfilter", 3},
    {"bol", nullptr, 0},
    {"bolder", nullptr, 0},
    {" bold", nullptr, 0},
    {"", nullptr, 0},
};

TEST(ConstantTable, FindsConstantsIgnoringCase) {
  for (const ConstantCase &c : kConstantCases) {
    SCOPED_TRACE(c.word);
    const FcConstant *row = FcNameGetConstant(U(c.word));
    if (!c.object) {
      EXPECT_EQ(row, nullptr);
      continue;
    }
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->object, c.object);
    EXPECT_EQ(row->value, c.value);
  }
  EXPECT_EQ(FcNameGetConstant(nullptr), nullptr);
}

TEST(ConstantTable, NameConstantWritesOnlyWhenFound) {
  int value = -7;
  EXPECT_TRUE(FcNameConstantValue(U("ExtraBold"), &value));
  EXPECT_EQ(value, 205);
  // Reset needed, since the successful call above left 205 in value.
  value = -7;
  EXPECT_FALSE(FcNameConstantValue(U("boldish"), &value));
  EXPECT_EQ(value, -7);
}

TEST(ConstantTable, EveryConstantNamesAKnownObject) {
  for (const FcConstant &c : kConstantTable) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FcNameGetConstant(U(c.name)), &c);
    // Object lookup is case-sensitive, so a constant whose object is misspelt or wrongly
    // capitalised fails here.
    EXPECT_NE(FcNameGetObjectType(c.object), nullptr);
  }
}

struct BoolCase {
  const char *text;
  bool recognised;
  FcBool value;
};

const BoolCase kBoolCases[] = {
    {"true", true, FcTrue},   {"T", true, FcTrue},       {"yes", true, FcTrue},
    {"Y", true, FcTrue},      {"1", true, FcTrue},       {"10", true, FcTrue},
    {"on", true, FcTrue},     {"ON", true, FcTrue},      {"onion", true, FcTrue},
    {"false", true, FcFalse}, {"F", true, FcFalse},      {"no", true, FcFalse},
    {"N", true, FcFalse},     {"0", true, FcFalse},      {"off", true, FcFalse},
    {"Of", true, FcFalse},    {"oblique", false, FcFalse}, {"o", false, FcFalse},
    {"", false, FcFalse},     {"2", false, FcFalse},     {"maybe", false, FcFalse},
    {" true", false, FcFalse}, {"\xd4n", false, FcFalse},
};

// One byte decides unless it is an o, which needs the second: "10" is true by its 1, "onion" by
// "on", "Of" is false, while "oblique" and a lone "o" are refused.
TEST(NameBool, ReadsTheFirstOneOrTwoBytes) {
  for (const BoolCase &c : kBoolCases) {
    SCOPED_TRACE(c.text);
    // 42 is neither FcTrue nor FcFalse, so a write on refused text would show.
    FcBool value = 42;
    EXPECT_EQ(FcNameBool(U(c.text), &value), c.recognised ? FcTrue : FcFalse);
    EXPECT_EQ(value, c.recognised ? c.value : 42);
  }
  FcBool value = 42;
  EXPECT_FALSE(FcNameBool(nullptr, &value));
  EXPECT_EQ(value, 42);
}

}  // namespace
