// What the tool tells about the cache profile, and how it empties it:
// through the same open as a load, so it names the file loads use.
#ifndef VORMASK_CACHE_REPORT_HH
#define VORMASK_CACHE_REPORT_HH

#include <stddef.h>

#include "base/internal.hh"

// The report stands apart from the cache's record layout, so that the tool
// can use it without the catalogue's internals.
struct FcCacheReport {
  char name[260];             // the file loads use; "" when none opens
  bool in_user_profile;       // no file opens: records live in the user profile
  size_t records;             // cache records held
  bool complete;              // false when memory ran out while counting
};

// Opens the cache profile as a load does (creating the file when
// absent, as a load would) and counts its records; with `clear`, deletes
// them first and counts what was deleted.
FC_INTERNAL void FcCacheReportRead(FcCacheReport *report, bool clear);

#endif
