// The schema read from a SQLite file's first page agrees with what SQLite
// itself finds, and no damaged page makes the reader look outside it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/schema_page.hh"
#include "support/hermetic.hh"
#include "support/sqlite_probe.hh"

namespace {

constexpr char kTable[] = VM_PROFILE_TABLE;

// Writes a database with `sql` and returns its first page.
std::string FirstPage(const vmtest::ScopedHome &home, const std::string &name,
                      const std::string &sql) {
  std::string path = home.path(name);
  {
    vmtest::SqliteProbe maker(path);
    EXPECT_TRUE(maker.Exec(sql)) << maker.error();
  }
  std::string bytes = vmtest::ReadFile(path);
  size_t size = bytes.size() >= 100 ? FcSchemaPageSize((const unsigned char *)bytes.data()) : 0;
  EXPECT_GT(size, 0u);
  return bytes.substr(0, size);
}

FcSchemaPage Read(const std::string &page) {
  return FcSchemaPageTable((const unsigned char *)page.data(), page.size(), "profile", kTable);
}

std::string ManyViews(int count, size_t text) {
  std::string sql;
  for (int i = 0; i < count; i++)
    sql += "; CREATE VIEW v" + std::to_string(i) + " AS SELECT '" + std::string(text, 'x') + "'";
  return sql;
}

struct PageCase {
  const char *name;
  std::string sql;
  FcSchemaPage expected;
};

TEST(SchemaPage, AgreesWithWhatTheFileHolds) {
  vmtest::ScopedHome home;
  const PageCase cases[] = {
      {"our table", kTable, FcSchemaPage::kTable},
      {"our table with its rows", std::string(kTable) + "; INSERT INTO profile VALUES('a','k','v')",
       FcSchemaPage::kTable},
      {"our table beside others",
       std::string(kTable) + "; CREATE TABLE t(a); CREATE INDEX i ON t(a)", FcSchemaPage::kTable},
      {"our table in 64 KiB pages", "PRAGMA page_size = 65536; " + std::string(kTable),
       FcSchemaPage::kTable},
      {"our table with reserved bytes in each page",
       "PRAGMA reserve_bytes = 32; " + std::string(kTable), FcSchemaPage::kTable},
      {"no object left", "CREATE TABLE t(a); DROP TABLE t", FcSchemaPage::kEmpty},
      {"our table in other words",
       "create table profile(application text not null, key text not null, data blob not null, "
       "primary key(application, key))",
       FcSchemaPage::kUnknown},
      {"another table", "CREATE TABLE fonts(name TEXT)", FcSchemaPage::kUnknown},
      {"a view of the name", "CREATE VIEW profile AS SELECT 1 AS application",
       FcSchemaPage::kUnknown},
      // Beyond one page the first page is no longer a leaf.
      {"a schema of several pages", kTable + ManyViews(100, 10), FcSchemaPage::kUnknown},
      {"an object whose text spills from the page", kTable + ManyViews(1, 6000),
       FcSchemaPage::kUnknown},
  };
  int n = 0;
  for (const PageCase &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Read(FirstPage(home, "db" + std::to_string(n++), c.sql)), c.expected);
  }
}

// Every byte of the tree's part of the page set to each of a few values:
// the reader stays inside the page (ASan watches) and never finds our
// table where its text is not whole.
TEST(SchemaPage, DamagedPagesAreReadInsideThemselves) {
  vmtest::ScopedHome home;
  std::string page = FirstPage(home, "db", std::string(kTable) + "; CREATE TABLE t(a)");
  ASSERT_EQ(Read(page), FcSchemaPage::kTable);
  size_t text = page.find(kTable);
  ASSERT_NE(text, std::string::npos);
  for (size_t at = 100; at < page.size(); at++) {
    for (unsigned char value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
      std::string damaged = page;
      damaged[at] = (char)value;
      // A heap block of exactly the page, so that a read past it is seen.
      std::vector<unsigned char> copy(damaged.begin(), damaged.end());
      FcSchemaPage read = FcSchemaPageTable(copy.data(), copy.size(), "profile", kTable);
      bool text_whole = damaged.compare(text, sizeof kTable - 1, kTable) == 0;
      if (!text_whole) {
        EXPECT_NE(read, FcSchemaPage::kTable) << "byte " << at;
      }
    }
  }
}

TEST(SchemaPage, OnlyThePageSizesSQLiteWritesAreTaken) {
  unsigned char header[100] = {};
  const struct {
    unsigned char high, low;
    size_t size;
  } cases[] = {{0x02, 0x00, 512}, {0x10, 0x00, 4096}, {0x00, 0x01, 65536}, {0x00, 0x00, 0},
               {0x01, 0x00, 0},   {0x10, 0x01, 0},    {0x80, 0x00, 32768}};
  for (const auto &c : cases) {
    header[16] = c.high;
    header[17] = c.low;
    EXPECT_EQ(FcSchemaPageSize(header), c.size) << (int)c.high << " " << (int)c.low;
  }
}

}  // namespace
