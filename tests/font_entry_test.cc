#include "catalogue/font_entry.hh"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "platform/file_status.hh"
#include "support/font_builder.hh"

namespace {

using vmtest::Face;

// A FreeType instance and one face opened from bytes built by the test.
class OpenFace {
 public:
  OpenFace(const std::string &bytes, long index) : bytes_(bytes) {
    EXPECT_EQ(FT_Init_FreeType(&library_), 0);
    EXPECT_EQ(FT_New_Memory_Face(library_, (const FT_Byte *)bytes_.data(), (FT_Long)bytes_.size(),
                                 index, &face_),
              0);
  }
  ~OpenFace() {
    FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }
  FT_Face face() const { return face_; }

 private:
  std::string bytes_;
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

void Put64(unsigned char *at, uint64_t v) { memcpy(at, &v, 8); }

// A file status with the two change values and the file's timestamps.
struct Status {
  unsigned char bytes[kFileStatusSize] = {};
  Status(uint32_t tag32, uint64_t modified_s, uint64_t changed_s) {
    memcpy(bytes + kStatusChange32, &tag32, 4);
    Put64(bytes + kStatusChange64, modified_s * 1000000000u + 5);
    Put64(bytes + kStatusChangedAt, changed_s * 1000000000u + 7);
  }
};

TEST(FontEntry, FilledFromAFaceWithItsCountInTheTail) {
  OpenFace open(vmtest::BuildCollection({Face("Tail", "Book"), Face("Tail", "Bold"), Face("Tail")}),
                1);
  Status status(7, 100, 100);
  FcFontEntry block;
  memset(&block, 0xAA, sizeof block);
  ASSERT_TRUE(FcFontEntryFromFace(&block, open.face(), "/f.ttc", 1, status.bytes, 200));
  EXPECT_STREQ(block.path, "/f.ttc");
  EXPECT_STREQ(block.family, "Tail");
  EXPECT_STREQ(block.style, "Bold");
  EXPECT_EQ(block.index, 1);
  EXPECT_EQ(block.stored_next, 0u);
  EXPECT_EQ(memcmp(block.status, status.bytes, kFileStatusSize), 0);
  EXPECT_EQ(std::string((const char *)block.status + kEntryTailAt, 4), "VMfc");
  long count = 0;
  ASSERT_TRUE(FcFontEntryFaceCount(&block, &count));
  EXPECT_EQ(count, 3);
  // Bytes after each name's terminator are zero, as in a record built anew.
  EXPECT_EQ(block.path[sizeof block.path - 1], 0);
  EXPECT_EQ(block.family[sizeof block.family - 1], 0);
}

TEST(FontEntry, TailWithoutMarkerOrCountCarriesNoCount) {
  FcFontEntry block;
  memset(&block, 0, sizeof block);
  long count = -1;
  EXPECT_FALSE(FcFontEntryFaceCount(&block, &count));
  memcpy(block.status + kEntryTailAt, "VMfc", 4);
  EXPECT_FALSE(FcFontEntryFaceCount(&block, &count)) << "a count of 0";
  int32_t negative = -3;
  memcpy(block.status + kEntryTailAt + 4, &negative, 4);
  EXPECT_FALSE(FcFontEntryFaceCount(&block, &count));
  EXPECT_EQ(count, -1);
}

TEST(FontEntry, CurrentReadsOnlyTheTwoChangeValues) {
  FcFontEntry stored;
  memset(&stored, 0, sizeof stored);
  memcpy(stored.family, "F", 2);
  for (size_t i = 0; i < kFileStatusSize; i++) stored.status[i] = (unsigned char)(i * 7 + 1);
  struct Case {
    size_t offset;  // byte of the fresh status that differs
    bool current;
  } cases[] = {{0, true},  {47, true},  {48, false}, {51, false}, {52, true},
               {63, true}, {64, false}, {71, false}, {72, true},  {95, true}};
  for (const Case &c : cases) {
    unsigned char fresh[kFileStatusSize];
    memcpy(fresh, stored.status, sizeof fresh);
    fresh[c.offset] ^= 0xFF;
    EXPECT_EQ(FcFontEntryCurrent(&stored, fresh), c.current) << "byte " << c.offset;
  }
}

// A record filled while the file's modification time is not older than the
// load may describe the file as it was before a rewrite in the same tick:
// it is checked again at the next load, even with the status unchanged.
TEST(FontEntry, RecordOfAFileChangedDuringItsLoadIsCheckedAgain) {
  OpenFace open(vmtest::BuildFont(Face("Racy")), 0);
  struct Case {
    uint64_t modified, changed;
    time_t load_started;
    bool current;
  } cases[] = {
      {99, 99, 100, true}, {100, 99, 100, false}, {101, 50, 100, false},
      {50, 50, 100, true}, {99, 100, 100, true},  // a fresh status change alone
      {5, 5, 0, false},                           // no clock: always checked again
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.modified << " " << c.changed << " " << c.load_started);
    Status status(7, c.modified, c.changed);
    FcFontEntry block;
    ASSERT_TRUE(
        FcFontEntryFromFace(&block, open.face(), "/r.ttf", 0, status.bytes, c.load_started));
    EXPECT_EQ(FcFontEntryCurrent(&block, status.bytes), c.current);
    long count = 0;
    EXPECT_TRUE(FcFontEntryFaceCount(&block, &count));
    EXPECT_EQ(count, 1);
  }
}

// A remembered failure is current as a face record is, with the count it
// was given (0 included: a file of no face).  It also sets the flag that
// makes libraries without this record see one to check again.
TEST(FontEntry, RememberedFailureIsCheckedLikeAFaceAndHiddenFromOlderLibraries) {
  struct Case {
    uint64_t modified;
    long count;
    bool current;
  } cases[] = {{99, 3, true}, {99, 0, true}, {100, 3, false}, {101, 0, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.modified << " " << c.count);
    Status status(7, c.modified, c.modified);
    FcFontEntry block;
    memset(&block, 0xAA, sizeof block);
    FcFontEntryNoFace(&block, "/n.ttc", 2, status.bytes, c.count, 100);
    EXPECT_FALSE(FcFontEntryIsFace(&block));
    EXPECT_STREQ(block.path, "/n.ttc");
    EXPECT_EQ(block.family[0], 0);
    EXPECT_EQ(block.index, 2);
    EXPECT_EQ(FcFontEntryCurrent(&block, status.bytes), c.current);
    long count = -1;
    EXPECT_TRUE(FcFontEntryFaceCount(&block, &count));
    EXPECT_EQ(count, c.count);
    uint32_t flags;
    memcpy(&flags, block.status + kEntryTailAt + 8, 4);
    EXPECT_TRUE(flags & 1u) << "older libraries check it again";
    Status changed(8, c.modified, c.modified);
    EXPECT_FALSE(FcFontEntryCurrent(&block, changed.bytes));
  }
}

TEST(FontEntry, AcceptTakesOnlyThisFacesRecordAndEndsItsNames) {
  FcFontEntry block;
  memset(&block, 'x', sizeof block);
  strcpy(block.path, "/a.ttf");
  block.index = 2;
  EXPECT_FALSE(FcFontEntryAccept(&block, "/a.ttf", 1));
  EXPECT_FALSE(FcFontEntryAccept(&block, "/b.ttf", 2));
  ASSERT_TRUE(FcFontEntryAccept(&block, "/a.ttf", 2));
  EXPECT_EQ(strlen(block.family), kEntryNameSize - 1);
  EXPECT_EQ(strlen(block.style), kEntryNameSize - 1);
  EXPECT_EQ(block.stored_next, 0u);
}

}  // namespace
