// vormask fonts add | list | remove: edits the font registration, the
// application "PM_Fonts" of the user profile (key: a font's name, data: the
// absolute path of its file).  Every argument is checked before anything is
// written, so bad input leaves the registration as it was.
#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "catalogue/font_file.hh"
#include "registration/registration.hh"
#include "tool_commands.hh"

namespace {

struct Registration {
  std::string key;
  std::string path;
};

// A font file found on the command line, ready to be registered.
struct Candidate {
  std::string path;
  std::string name;  // the face name of face 0
};

std::string profile_name() {
  char path[PATH_MAX];
  return FcRegistrationLocation(path, sizeof path) ? std::string(path) : std::string();
}

// Says why the registration could not be read or written; false unless
// it was.
bool usable(FcRegistrationStatus status, const char *doing) {
  std::string name = profile_name();
  if (name.empty()) {
    ToolError("no user profile: set USER_INI, XDG_CONFIG_HOME or HOME");
    return false;
  }
  switch (status) {
    case kRegistrationRead:
      return true;
    case kRegistrationForeign:
      ToolError("%s: not a vormask profile store; leaving it untouched", name.c_str());
      return false;
    case kRegistrationBusy:
      ToolError("%s: locked by another program; try again", name.c_str());
      return false;
    default:
      ToolError("%s: cannot be %s", name.c_str(), doing);
      return false;
  }
}

// Reads the registration; false (after saying why) when the user profile
// is not usable.
bool read_registration(std::vector<Registration> *out) {
  FcRegistrationList list;
  bool ok = usable(FcRegistrationRead(&list), "read");
  for (size_t i = 0; ok && i < list.count; i++)
    out->push_back({list.fonts[i].key, list.fonts[i].value});
  FcRegistrationListFree(&list);
  return ok;
}

// "Family Style", or just the family for a regular face.
std::string face_name(FT_Face face, const std::string &path) {
  std::string family = face->family_name ? face->family_name : "";
  if (family.empty()) {
    size_t slash = path.rfind('/');
    family = path.substr(slash + 1);
  }
  const char *style = face->style_name;
  if (!style || !*style || strcasecmp(style, "Regular") == 0) return family;
  return family + " " + style;
}

class Finder {
 public:
  Finder() { ok_ = FT_Init_FreeType(&freetype_) == 0; }
  ~Finder() {
    if (ok_) FT_Done_FreeType(freetype_);
  }
  bool ok() const { return ok_; }
  bool failed() const { return failed_; }
  const std::vector<Candidate> &found() const { return found_; }

  // An argument: a font file, or a directory to search.
  void Add(const char *argument) {
    char resolved[PATH_MAX];
    if (!realpath(argument, resolved)) {
      Fail(argument, strerror(errno));
      return;
    }
    struct stat st;
    if (stat(resolved, &st) != 0) {
      Fail(argument, strerror(errno));
    } else if (S_ISDIR(st.st_mode)) {
      Search(resolved, argument);
    } else if (!S_ISREG(st.st_mode)) {
      Fail(argument, "not a regular file");
    } else {
      Consider(resolved, argument);
    }
  }

 private:
  void Fail(const char *argument, const char *why) {
    ToolError("%s: %s", argument, why);
    failed_ = true;
  }

  // Directories are searched in sorted order; files that are no fonts are
  // passed over quietly, and symbolic links to directories are not followed
  // (they could loop).  `argument` is null below the named directory: a
  // subdirectory that cannot be read is skipped with a message.
  void Search(const std::string &dir, const char *argument) {
    DIR *d = opendir(dir.c_str());
    if (!d) {
      if (argument)
        Fail(argument, strerror(errno));
      else
        ToolError("%s: skipped: %s", dir.c_str(), strerror(errno));
      return;
    }
    std::vector<std::string> names;
    while (struct dirent *e = readdir(d))
      if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
      std::string child = dir + "/" + name;
      struct stat st;
      if (lstat(child.c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        Search(child, nullptr);
        continue;
      }
      char resolved[PATH_MAX];
      if (!realpath(child.c_str(), resolved) || stat(resolved, &st) != 0 || !S_ISREG(st.st_mode))
        continue;
      Consider(resolved, nullptr);
    }
  }

  // `argument` is null for a file found in a directory.
  void Consider(const std::string &path, const char *argument) {
    FT_Face face = nullptr;
    // Opened as the library opens fonts: a FIFO or device swapped in after
    // the scan's status check is refused instead of blocking the tool.
    if (FcFreeTypeOpenFace(freetype_, path.c_str(), 0, &face) != 0) {
      if (argument) Fail(argument, "not a font file (FreeType cannot open it)");
      return;
    }
    std::string name = face_name(face, path);
    FT_Done_Face(face);
    // The library catalogues paths of at most 259 bytes; a longer one would
    // be cut and could name another file.
    if (path.size() >= kRegistrationPathSize) {
      if (argument)
        Fail(argument, "path longer than 259 bytes cannot be catalogued");
      else
        ToolError("%s: skipped: path longer than 259 bytes cannot be catalogued",
                  path.c_str());
      return;
    }
    found_.push_back({path, name});
  }

  FT_Library freetype_ = nullptr;
  bool ok_ = false;
  bool failed_ = false;
  std::vector<Candidate> found_;
};

int add(int argc, char **argv) {
  if (argc < 1) {
    ToolError("fonts add needs at least one PATH");
    return kExitUsage;
  }
  std::vector<Registration> registered;
  if (!read_registration(&registered)) return kExitProfile;
  Finder finder;
  if (!finder.ok()) {
    ToolError("FreeType could not be started");
    return kExitCatalogue;
  }
  for (int i = 0; i < argc; i++) finder.Add(argv[i]);
  if (finder.failed()) {
    ToolError("nothing registered");
    return kExitBadInput;
  }
  std::vector<FcRegistrationAdd> batch;
  for (const Candidate &c : finder.found())
    batch.push_back({c.name.c_str(), c.path.c_str(), {}, kAddRefused});
  if (!usable(FcRegistrationAddBatch(batch.data(), batch.size()), "written")) return kExitProfile;
  for (const FcRegistrationAdd &a : batch) {
    if (a.outcome == kAddAdded)
      printf("added\t%s\t%s\n", a.key, a.path);
    else
      printf("unchanged\t%s\n", a.path);
  }
  return kExitOk;
}

int list(int argc, char **) {
  if (argc != 0) {
    ToolError("fonts list takes no arguments");
    return kExitUsage;
  }
  std::vector<Registration> registered;
  if (!read_registration(&registered)) return kExitProfile;
  for (const Registration &r : registered) printf("%s\t%s\n", r.key.c_str(), r.path.c_str());
  return kExitOk;
}

int remove(int argc, char **argv) {
  if (argc < 1) {
    ToolError("fonts remove needs at least one KEY or PATH");
    return kExitUsage;
  }
  std::vector<Registration> registered;
  if (!read_registration(&registered)) return kExitProfile;
  std::vector<bool> chosen(registered.size(), false);
  bool failed = false;
  for (int i = 0; i < argc; i++) {
    char resolved[PATH_MAX];
    std::string absolute = realpath(argv[i], resolved) ? resolved : "";
    bool matched = false;
    for (size_t r = 0; r < registered.size(); r++) {
      const Registration &reg = registered[r];
      if (reg.key == argv[i] || reg.path == argv[i] || (!absolute.empty() && reg.path == absolute)) {
        chosen[r] = true;
        matched = true;
      }
    }
    if (!matched) {
      ToolError("%s: no registered font has this key or path", argv[i]);
      failed = true;
    }
  }
  if (failed) {
    ToolError("nothing removed");
    return kExitBadInput;
  }
  // Removed by key, the rows as they are now: a registration that another
  // run removed meanwhile is not reported.
  std::vector<FcRegistrationRemove> items;
  for (size_t r = 0; r < registered.size(); r++)
    if (chosen[r]) items.push_back({kRemoveKey, registered[r].key.c_str(), 0});
  FcRegistrationList removed;
  if (!usable(FcRegistrationRemoveBatch(items.data(), items.size(), &removed), "written"))
    return kExitProfile;
  for (size_t i = 0; i < removed.count; i++)
    printf("removed\t%s\t%s\n", removed.fonts[i].key, removed.fonts[i].value);
  FcRegistrationListFree(&removed);
  return kExitOk;
}

}  // namespace

int RunFontsCommand(int argc, char **argv) {
  if (argc < 2) {
    ToolError("fonts needs a subcommand: add, list or remove");
    return kExitUsage;
  }
  const char *sub = argv[1];
  if (strcmp(sub, "add") == 0) return add(argc - 2, argv + 2);
  if (strcmp(sub, "list") == 0) return list(argc - 2, argv + 2);
  if (strcmp(sub, "remove") == 0) return remove(argc - 2, argv + 2);
  ToolError("unknown fonts subcommand \"%s\" (add, list or remove)", sub);
  return kExitUsage;
}
