// The schema rows a SQLite file keeps on its first page, read from the
// bytes as they are: a look at a file before any connection to it, which
// takes no lock and rolls no journal back.
#ifndef VORMASK_SCHEMA_PAGE_HH
#define VORMASK_SCHEMA_PAGE_HH

#include <stddef.h>

#include "base/internal.hh"

enum class FcSchemaPage {
  kEmpty,    // the schema holds no object
  kTable,    // a table of the name is there with exactly the text asked for
  kUnknown,  // anything else: another text, no such table, a schema beyond
             // the first page, bytes that are not a page of a table
};

// The page size a SQLite file's 100-byte header gives, or 0 when it is
// not one SQLite writes.
FC_INTERNAL size_t FcSchemaPageSize(const unsigned char *header);
// What the first page (`size` bytes, the file's page size, its header
// included) says of the table `name` and its text `sql`.
FC_INTERNAL FcSchemaPage FcSchemaPageTable(const unsigned char *page, size_t size, const char *name,
                                           const char *sql);

#endif
