// vormask fonts add | remove | list | check | sync: edits and inspects the
// font registration.  Every argument is checked before anything is
// written, so bad input leaves the registration as it was.
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "font_scan.hh"
#include "registrations.hh"
#include "tool_commands.hh"
#include "tool_output.hh"

namespace {

// Holds off the signals that end a program from a terminal, from the
// commit until its report is written, so that an interrupted run's log
// always tells what was registered.
class DeferInterrupts {
 public:
  // The mask in force before is kept in old_. A signal that arrives while blocked stays pending in
  // the kernel and takes effect when the destructor restores the mask, so an interrupt is delayed,
  // not lost.
  DeferInterrupts() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~DeferInterrupts() {
    // The flush has to come before the mask is restored: a pending signal may end the process
    // inside that call, and rows still in stdout's buffer would go with it.
    fflush(stdout);
    // Restores the saved mask instead of unblocking the four signals, so one that was blocked
    // before the constructor ran stays blocked.
    sigprocmask(SIG_SETMASK, &old_, nullptr);
  }

 private:
  sigset_t old_;
};

// The absolute form of a path that need not exist any more.
std::string absolute(const std::string &path) {
  // realpath succeeds only for a path that exists, and also resolves symbolic links, which puts
  // the result in the same form as FoundFont::path. What follows serves paths whose file is gone:
  // an absolute one is kept as typed, a relative one is joined to the working directory, so
  // "fonts/a.ttf" in /srv gives "/srv/fonts/a.ttf".
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved)) return resolved;
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  return getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : path;
}

// The slash at the end of the prefix keeps siblings apart: "/srv/fonts" covers "/srv/fonts/a.ttf"
// but not "/srv/fonts2/a.ttf", nor the directory itself. The root has its slash already, and a
// second one would match nothing. `dir` must otherwise come without a trailing slash, as realpath
// gives it.
bool below(const std::string &path, const std::string &dir) {
  std::string prefix = dir == "/" ? dir : dir + "/";
  return path.compare(0, prefix.size(), prefix) == 0;
}

// stat follows symbolic links, so a link to a directory counts as one. A path that does not exist
// gives false, which makes removal_for treat it as a file's path.
bool is_directory(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void print_registration(const char *what, const std::string &key, const std::string &path) {
  printf("%s\t%s\t%s\n", what, RowField(key.c_str()).c_str(), RowField(path.c_str()).c_str());
}

// What a registration edit changed: rows as they happen and a summary, or,
// with --json, one document {"changes": [{"change", "key", "path"}], counts}.
class ChangeReport {
 public:
  // A null changes_ is also the sign of text mode, which Row and Finish test.
  explicit ChangeReport(bool json) : changes_(json ? json_array() : nullptr) {}
  // Releases the rows when Finish was not reached; after Finish in JSON mode changes_ is null and
  // nothing is left to free.
  ~ChangeReport() {
    if (changes_) json_decref(changes_);
  }
  // A copy would hold the same array and release it a second time.
  ChangeReport(const ChangeReport &) = delete;
  ChangeReport &operator=(const ChangeReport &) = delete;

  void Row(const char *change, const std::string &key, const std::string &path) {
    if (!changes_) {
      print_registration(change, key, path);
      return;
    }
    json_t *row = json_object();
    // The "_new" calls of Jansson take over the reference they are given, so the new values need
    // no release here. json_string returns null for text that is not valid UTF-8, so it gets only
    // the fixed change words, while keys and paths go through JsonText.
    json_object_set_new(row, "change", json_string(change));
    json_object_set_new(row, "key", JsonText(key.c_str()));
    json_object_set_new(row, "path", JsonText(path.c_str()));
    json_array_append_new(changes_, row);
  }

  // `summary` is the text line; `counts` the same figures under JSON keys.
  void Finish(const std::string &summary,
              std::initializer_list<std::pair<const char *, long>> counts) {
    if (!changes_) {
      printf("%s\n", summary.c_str());
      return;
    }
    json_t *document = json_object();
    // The document takes over the array, and clearing the member keeps the destructor from
    // releasing it again. Since null also means text mode, Finish must be the last call on a
    // report.
    json_object_set_new(document, "changes", changes_);
    changes_ = nullptr;
    for (const auto &count : counts)
      json_object_set_new(document, count.first, json_integer(count.second));
    JsonPrint(document);
  }

 private:
  json_t *changes_;
};

// The attribute lets the compiler check the arguments of each call against its format. It stands
// on a declaration of its own because GCC does not accept it in this place on a definition.
std::string counts_text(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string counts_text(const char *format, ...) {
  // vsnprintf cuts longer text at 255 characters and still terminates it; the summaries are one
  // short phrase with a few integers and fit.
  char line[256];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  return line;
}

// Scans the arguments; false after saying why when one is at fault.
bool scan(const std::vector<std::string> &arguments, bool require_fonts, FontOpener *opener,
          FontScan *found) {
  if (!opener->ok()) {
    ToolError("FreeType could not be started");
    return false;
  }
  bool ok = true;
  // AddArgument stands before `&& ok` so that it runs for every argument: with two bad paths both
  // are reported. The other way round, the first failure would silence the rest. Check opens files
  // only when all arguments passed.
  for (const std::string &argument : arguments) ok = found->AddArgument(argument) && ok;
  return ok && found->Check(require_fonts);
}

// The batch keeps the order of `fonts`, on which the choice between equally good matches depends.
// The edit gets this same batch by pointer, and report_added then reads `added` from each item.
std::vector<ToolAdd> batch_of(const std::vector<FoundFont> &fonts) {
  std::vector<ToolAdd> batch;
  for (const FoundFont &f : fonts) batch.push_back({f.Key(), f.path, "", false});
  return batch;
}

// Reports one row per font of a written batch and counts them.
void report_added(const std::vector<ToolAdd> &batch, ChangeReport *report, int *added,
                  int *unchanged) {
  // Adds to the counters without resetting them, so callers start them at zero. It must run after
  // the edit succeeded, since `added` is its answer.
  for (const ToolAdd &item : batch) {
    report->Row(item.added ? "added" : "unchanged", item.key, item.path);
    (item.added ? *added : *unchanged) += 1;
  }
}

int run_add(const ToolArgs &args) {
  std::vector<ToolRegistration> registered;
  // Reading the profile first ends the run with kExitProfile before any font is opened, rather
  // than after a long scan.
  if (!ReadRegistrations(&registered)) return kExitProfile;
  FontOpener opener;
  FontScan found(&opener, isatty(STDERR_FILENO));
  if (!scan(args.operands(), true, &opener, &found)) {
    ToolError("nothing registered");
    return kExitBadInput;
  }
  int added = 0, unchanged = 0;
  // Signals are held only from here, so a long scan can still be interrupted. `defer` is declared
  // before `report` and thus destroyed after it, on the failure return too.
  DeferInterrupts defer;
  ChangeReport report(args.json());
  std::vector<ToolAdd> batch = batch_of(found.Ordered());
  if (!AddRegistrations(&batch)) return kExitProfile;
  report_added(batch, &report, &added, &unchanged);
  const ScanTotals &totals = found.totals();
  report.Finish(counts_text("added %d, unchanged %d, skipped %d not fonts, %d errors", added,
                            unchanged, totals.not_fonts, totals.errors),
                {{"added", added}, {"unchanged", unchanged},
                 {"skipped_not_fonts", totals.not_fonts}, {"errors", totals.errors}});
  // Errors below a directory do not hold back the fonts that were found: with ten new fonts and
  // one unreadable file, ten are registered and the exit code is still kExitBadInput.
  return totals.errors ? kExitBadInput : kExitOk;
}

// What an argument names: a key, a registered file, or every registered
// file below a directory; false when it names no registration.
bool removal_for(const std::string &argument, const std::vector<ToolRegistration> &registered,
                 ToolRemove *item) {
  // Keys are compared first, so an argument that is both a key and a file name means the key;
  // written as "./NAME" it is looked up as a path.
  for (const ToolRegistration &r : registered)
    if (r.key == argument) {
      *item = {kRemoveKey, argument};
      return true;
    }
  std::string path = absolute(argument);
  // A directory has to exist to be recognised, and then matches by prefix; anything else must
  // equal a registered path exactly. One hit is enough here, because the item describes the whole
  // removal. `item` is filled even when the answer is false.
  bool dir = is_directory(path);
  *item = {dir ? kRemoveBelow : kRemovePath, path};
  for (const ToolRegistration &r : registered)
    if (dir ? below(r.path, path) : r.path == path) return true;
  return false;
}

int run_remove(const ToolArgs &args) {
  std::vector<ToolRegistration> registered;
  if (!ReadRegistrations(&registered)) return kExitProfile;
  std::vector<ToolRemove> items;
  bool failed = false;
  for (const std::string &argument : args.operands()) {
    ToolRemove item;
    // The loop goes on after a bad argument so that each one is reported. The useless item pushed
    // for it is never applied, since `failed` returns before the edit.
    if (!removal_for(argument, registered, &item)) {
      ToolError("%s: no registered font has this key or path, or lies below it",
                argument.c_str());
      failed = true;
    }
    items.push_back(item);
  }
  if (failed) {
    ToolError("nothing removed");
    return kExitBadInput;
  }
  std::vector<ToolRegistration> removed;
  DeferInterrupts defer;
  if (!RemoveRegistrations(items, &removed)) return kExitProfile;
  ChangeReport report(args.json());
  // The rows come from what the edit removed, not from the arguments, as one directory may stand
  // for many registrations.
  for (const ToolRegistration &r : removed) report.Row("removed", r.key, r.path);
  report.Finish(counts_text("removed %zu", removed.size()), {{"removed", (long)removed.size()}});
  return kExitOk;
}

int run_list(const ToolArgs &args) {
  std::vector<ToolRegistration> registered;
  if (!ReadRegistrations(&registered)) return kExitProfile;
  json_t *rows = args.json() ? json_array() : nullptr;
  for (const ToolRegistration &r : registered) {
    if (!rows) {
      printf("%s\t%s\n", RowField(r.key.c_str()).c_str(), RowField(r.path.c_str()).c_str());
      continue;
    }
    json_t *row = json_object();
    json_object_set_new(row, "key", JsonText(r.key.c_str()));
    json_object_set_new(row, "path", JsonText(r.path.c_str()));
    json_array_append_new(rows, row);
  }
  // Tests the pointer, not the number of rows, so with --json an empty registration still prints a
  // document with an empty list.
  if (rows) {
    json_t *document = json_object();
    json_object_set_new(document, "registrations", rows);
    JsonPrint(document);
  }
  return kExitOk;
}

// What is wrong with a registered file, or null when a load can use it.
const char *problem_of(const ToolRegistration &r, FontOpener *opener) {
  // Only a file that is present goes on to be opened. The switch has no default, so a compiler can
  // warn when a new state is not handled. The words returned are part of the command's output and
  // listed in its help.
  switch (r.state) {
    case kPathMissing: return "missing";
    case kPathUnreadable: return "unreadable";
    case kPathNotFile: return "not-a-file";
    case kPathTooLong: return "too-long";
    case kPathPresent: break;
  }
  FontOpener::Failure failure;
  // In FreeType a negative face index asks whether the file is a known font format, without
  // choosing a face. A face that comes back is released at once, so one is held at a time;
  // `failure` is read only when there is none.
  FT_Face face = opener->Open(r.path, -1, &failure);
  if (face) {
    FT_Done_Face(face);
    return nullptr;
  }
  return failure.not_a_font ? "not-a-font" : "unreadable";
}

int run_check(const ToolArgs &args) {
  std::vector<ToolRegistration> registered;
  // The `true` goes with the use of r.state in problem_of; run_sync passes it for the same reason,
  // while run_list reads no state.
  if (!ReadRegistrations(&registered, true)) return kExitProfile;
  FontOpener opener;
  if (!opener.ok()) {
    ToolError("FreeType could not be started");
    return kExitCatalogue;
  }
  json_t *problems = args.json() ? json_array() : nullptr;
  int faults = 0;
  for (const ToolRegistration &r : registered) {
    const char *problem = problem_of(r, &opener);
    if (!problem) continue;
    faults++;
    if (!problems) {
      print_registration(problem, r.key, r.path);
      continue;
    }
    json_t *row = json_object();
    json_object_set_new(row, "problem", json_string(problem));
    json_object_set_new(row, "key", JsonText(r.key.c_str()));
    json_object_set_new(row, "path", JsonText(r.path.c_str()));
    json_array_append_new(problems, row);
  }
  if (problems) {
    json_t *document = json_object();
    json_object_set_new(document, "checked", json_integer((json_int_t)registered.size()));
    json_object_set_new(document, "problems", problems);
    JsonPrint(document);
  } else {
    printf("checked %zu, %d at fault\n", registered.size(), faults);
  }
  return faults ? kExitBadInput : kExitOk;
}

int run_sync(const ToolArgs &args) {
  std::vector<ToolRegistration> registered;
  if (!ReadRegistrations(&registered, true)) return kExitProfile;
  std::vector<std::string> dirs;
  for (const std::string &argument : args.operands()) {
    if (!is_directory(argument)) {
      ToolError("%s: not a directory", argument.c_str());
      return kExitBadInput;
    }
    // Resolved here so that below() compares like with like: registered paths of scanned fonts
    // have their symbolic links resolved as well.
    dirs.push_back(absolute(argument));
  }
  FontOpener opener;
  FontScan found(&opener, isatty(STDERR_FILENO));
  // Directories without fonts are accepted, unlike in run_add: when the last font below one was
  // deleted, its registration still has to go.
  if (!scan(dirs, false, &opener, &found)) {
    ToolError("nothing changed");
    return kExitBadInput;
  }
  std::vector<ToolRemove> gone;
  // Only a missing file is dropped; one that is unreadable keeps its registration. `inside` is a
  // single flag, so with overlapping directories such as /f and /f/a a registration is queued
  // once.
  for (const ToolRegistration &r : registered) {
    bool inside = false;
    for (const std::string &dir : dirs) inside = inside || below(r.path, dir);
    if (inside && r.state == kPathMissing) gone.push_back({kRemovePath, r.path});
  }
  // Known fonts are recognised by path alone, so a registered file counts as unchanged even if its
  // family or style now gives another key.
  std::set<std::string> known;
  for (const ToolRegistration &r : registered) known.insert(r.path);
  std::vector<FoundFont> fresh;
  int unchanged = 0;
  for (const FoundFont &f : found.Ordered())
    if (known.count(f.path))
      unchanged++;
    else
      fresh.push_back(f);
  std::vector<ToolAdd> batch = batch_of(fresh);
  std::vector<ToolRegistration> removed;
  DeferInterrupts defer;
  // The edit is skipped when there is nothing to remove or add. Otherwise both lists go in one
  // call, and a failure returns before any row is printed.
  if ((!gone.empty() || !batch.empty()) && !EditRegistrations(gone, &batch, &removed))
    return kExitProfile;
  ChangeReport report(args.json());
  for (const ToolRegistration &r : removed) report.Row("removed", r.key, r.path);
  // `ignored` counts fresh fonts that the edit did not add. With three known files and two fresh
  // ones, one of them not added, the summary says added 1, unchanged 4.
  int added = 0, ignored = 0;
  report_added(batch, &report, &added, &ignored);
  const ScanTotals &totals = found.totals();
  report.Finish(counts_text("added %d, removed %zu, unchanged %d, skipped %d not fonts, %d errors",
                            added, removed.size(), unchanged + ignored, totals.not_fonts,
                            totals.errors),
                {{"added", added}, {"removed", (long)removed.size()},
                 {"unchanged", unchanged + ignored}, {"skipped_not_fonts", totals.not_fonts},
                 {"errors", totals.errors}});
  return totals.errors ? kExitBadInput : kExitOk;
}

const ToolOption kJsonOnly[] = {TOOL_JSON_OPTION, TOOL_END_OPTIONS};

}  // namespace

// The two numbers before the handler bound the operands: at least 1 and, with -1, no upper limit,
// in keeping with "PATH...".
const ToolCommand kFontsAddCommand = {
    "fonts add", "PATH...", "register font files, or every font below directories",
    "Rows: added KEY PATH, or unchanged KEY PATH for a file registered already,\n"
    "then the summary \"added N, unchanged N, skipped N not fonts, N errors\".\n"
    "KEY is the family and style that a load records for the file's first face\n"
    "(without \"Regular\" and the style's words that the family holds already).\n"
    "Directories are searched in byte order; files below them that are no fonts\n"
    "are skipped, and ones that cannot be read are errors.  A named file that is\n"
    "missing, unreadable or no font, or a directory without fonts, registers\n"
    "nothing.  On a terminal a progress line on stderr counts the files.",
    kJsonOnly, 1, -1, run_add};

const ToolCommand kFontsRemoveCommand = {
    "fonts remove", "KEY|PATH|DIR...", "unregister fonts by key, by file, or every font below a directory",
    "Rows: removed KEY PATH, then \"removed N\".  An argument that names no\n"
    "registration removes nothing at all.",
    kJsonOnly, 1, -1, run_remove};

const ToolCommand kFontsListCommand = {
    "fonts list", "", "show every registration: KEY, tab, PATH", nullptr, kJsonOnly, 0, 0,
    run_list};

// The problem words in this text must stay the same as those that problem_of returns.
const ToolCommand kFontsCheckCommand = {
    "fonts check", "", "list registrations whose files are missing, unreadable or no fonts",
    "Rows: PROBLEM KEY PATH, where PROBLEM is missing, unreadable, not-a-file,\n"
    "too-long or not-a-font; then \"checked N, N at fault\".  Exits with 1 when any is at fault.",
    kJsonOnly, 0, 0, run_check};

const ToolCommand kFontsSyncCommand = {
    "fonts sync", "DIR...", "register new fonts below directories and unregister those gone",
    "Rows: added KEY PATH and removed KEY PATH, then the counts.  A registration\n"
    "below DIR is removed when its file no longer exists.",
    kJsonOnly, 1, -1, run_sync};
