// vormask cache [--clear]: where the cache profile is, how many records it
// holds and whether loads use it; --clear empties it.
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "catalogue/cache_report.hh"
#include "registrations.hh"
#include "tool_commands.hh"
#include "tool_output.hh"

namespace {

// Returns a std::string because the buffer is local to this call; when FcRegistrationLocation
// reports failure the result is empty.
std::string user_profile_name() {
  char name[PATH_MAX];
  return FcRegistrationLocation(name, sizeof name) ? name : "";
}

// One FcCacheReportRead call takes the clear flag and fills the report, so the count printed below
// comes from that same call. A report that is not complete is still printed in full before the
// command fails with kExitProfile.
int run_cache(const ToolArgs &args) {
  bool clear = args.has("clear");
  FcCacheReport report;
  FcCacheReportRead(&report, clear);
  char absolute[PATH_MAX];
  // realpath fails when the file does not exist, and the name in the report is then shown as it
  // stands.
  std::string name = report.in_user_profile ? user_profile_name()
                     : realpath(report.name, absolute) ? absolute
                                                       : report.name;
  if (args.json()) {
    json_t *document = json_object();
    json_object_set_new(document, "profile", JsonText(name.c_str()));
    json_object_set_new(document, "in_use", json_boolean(!report.in_user_profile));
    json_object_set_new(document, "records", json_integer((json_int_t)report.records));
    // Echoes the option. An incomplete report shows only on stderr and in the exit code, not in
    // the document.
    json_object_set_new(document, "cleared", json_boolean(clear));
    JsonPrint(document);
  } else if (report.in_user_profile) {
    printf("cache profile: none can be opened in $HOME, $TEMP or the current directory\n"
           "in use: no; loads keep their records in the user profile %s\n",
           RowField(name.c_str()).c_str());
  } else {
    printf("cache profile: %s\nin use: yes\n", RowField(name.c_str()).c_str());
  }
  if (!args.json()) printf("%s: %zu\n", clear ? "records cleared" : "records", report.records);
  if (report.complete) return kExitOk;
  ToolError("cache: the records could not all be listed");
  return kExitProfile;
}

// The names are the keys run_cache asks for, through has("clear") and json(). The null name in the
// last row ends the loops over the table.
const ToolOption kCacheOptions[] = {
    {"clear", nullptr, "delete every record (the next load opens every face again)", 0},
    TOOL_JSON_OPTION,
    TOOL_END_OPTIONS,
};

}  // namespace

const ToolCommand kCacheCommand = {
    "cache", "", "where the cache profile is, how many records it holds, and whether loads use it",
    "The cache profile keeps one record per catalogued face, so that later loads\n"
    "need not open unchanged files again.  It is fccache.ini in $HOME, else $TEMP,\n"
    "else the current directory (created there by the first load); when none can\n"
    "be opened, loads keep the records in the user profile.  --clear empties it.",
    kCacheOptions, 0, 0, run_cache};
