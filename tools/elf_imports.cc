#include "elf_imports.hh"

#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>

const char kFcLibraryName[] = "libfontconfig.so.1";

namespace {

// One ELF file opened through libelf, closed on scope exit.
class ElfFile {
 public:
  // A FIFO or device put where a library is looked for is not waited on.
  explicit ElfFile(const std::string &path) {
    fd_ = OpenRegularFile(path);
    if (fd_ >= 0) elf_ = elf_begin(fd_, ELF_C_READ_MMAP, nullptr);
  }
  ~ElfFile() {
    if (elf_) elf_end(elf_);
    if (fd_ >= 0) close(fd_);
  }
  ElfFile(const ElfFile &) = delete;
  ElfFile &operator=(const ElfFile &) = delete;

  bool opened() const { return fd_ >= 0; }
  // Null unless the file is an ELF object.
  Elf *elf() const { return elf_ && elf_kind(elf_) == ELF_K_ELF ? elf_ : nullptr; }

 private:
  int fd_ = -1;
  Elf *elf_ = nullptr;
};

// The class is compared as well as the machine number because one number can cover two ABIs: x32
// and ordinary x86-64 objects share EM_X86_64 but differ in class. If the header cannot be read,
// both fields keep their "none" values.
struct Machine {
  int elf_class = ELFCLASSNONE;
  int machine = EM_NONE;
  bool operator==(const Machine &o) const { return elf_class == o.elf_class && machine == o.machine; }
};

struct Dynamic {
  std::vector<std::string> needed, rpath, runpath;
  GElf_Addr symbols = 0, versions = 0;  // where DT_SYMTAB and DT_VERNEED point
  bool bind_now = false;                // DT_BIND_NOW, DF_BIND_NOW or DF_1_NOW
};

// Libraries known to load plugins with dlopen, and the folder of those
// plugins beside the library.  Their imports decide whether the program
// can run as much as the program's own.
struct KnownPlugins {
  const char *library;
  const char *folder;
  bool needed;  // the program cannot start without them
};
constexpr KnownPlugins kKnownPlugins[] = {
    // A Qt program stops when its platform plugin does not load.
    {"libQt5Gui.so.5", "qt5/plugins/platforms", true},
    {"libQt6Gui.so.6", "qt6/plugins/platforms", true},
    // graphviz goes on without a renderer whose plugin does not load.
    {"libgvc.so.6", "graphviz", false},
};

Machine machine_of(Elf *elf) {
  Machine m;
  GElf_Ehdr header;
  if (!gelf_getehdr(elf, &header)) return m;
  m.elf_class = gelf_getclass(elf);
  m.machine = header.e_machine;
  return m;
}

// The value of a dynamic string token as this system's loader gives it;
// empty for a token the loader does not know.
std::string token_value(const std::string &token, const std::string &origin) {
  if (token == "ORIGIN") return origin;
  if (token == "LIB") {
    std::string multiarch = VORMASK_MULTIARCH;
    return multiarch.empty() ? (sizeof(void *) == 8 ? "lib64" : "lib") : "lib/" + multiarch;
  }
  if (token == "PLATFORM") {
    const char *platform = (const char *)getauxval(AT_PLATFORM);
    return platform ? platform : "";
  }
  return "";
}

// `dir` with $ORIGIN, $LIB and $PLATFORM (also written ${…}) replaced;
// false when a token has no value, and the loader drops the entry.
bool expand_tokens(const std::string &dir, const std::string &origin, std::string *out) {
  out->clear();
  for (size_t i = 0; i < dir.size(); i++) {
    if (dir[i] != '$') {
      *out += dir[i];
      continue;
    }
    bool braced = i + 1 < dir.size() && dir[i + 1] == '{';
    size_t start = i + 1 + braced, end = start;
    while (end < dir.size() && (isalnum((unsigned char)dir[end]) || dir[end] == '_')) end++;
    std::string token = dir.substr(start, end - start);
    bool known = token == "ORIGIN" || token == "LIB" || token == "PLATFORM";
    if (!known || (braced && (end >= dir.size() || dir[end] != '}'))) {
      *out += dir[i];  // not a token the loader replaces: kept as written
      continue;
    }
    std::string value = token_value(token, origin);
    if (value.empty()) return false;
    *out += value;
    i = end - !braced;
  }
  return true;
}

// RPATH/RUNPATH entries with their tokens replaced.
std::vector<std::string> search_dirs(const std::string &list, const std::string &origin) {
  std::vector<std::string> dirs;
  for (const std::string &dir : SplitSearchPath(list)) {
    std::string expanded;
    if (expand_tokens(dir, origin, &expanded)) dirs.push_back(expanded);
  }
  return dirs;
}

// "prog" gives ".", "/prog" gives "/" and "/opt/app/prog" gives "/opt/app"; the root needs its own
// case because the substring before its slash is empty.
std::string directory_of(const std::string &path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string real_path(const std::string &path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// The capital after "Fc" is required, so FcInit matches and FcitxInit does not. Short names are
// fine, as the first mismatch, at the latest the terminator, stops the test.
bool is_fc_function(const char *name) {
  return name[0] == 'F' && name[1] == 'c' && name[2] >= 'A' && name[2] <= 'Z';
}

void read_dynamic(Elf *elf, const GElf_Shdr &header, Elf_Data *data, Dynamic *dynamic) {
  size_t count = header.sh_entsize ? header.sh_size / header.sh_entsize : 0;
  for (size_t i = 0; i < count; i++) {
    GElf_Dyn entry;
    if (!gelf_getdyn(data, (int)i, &entry) || entry.d_tag == DT_NULL) return;
    if (entry.d_tag == DT_SYMTAB) dynamic->symbols = entry.d_un.d_ptr;
    if (entry.d_tag == DT_VERNEED) dynamic->versions = entry.d_un.d_ptr;
    bool now = entry.d_tag == DT_BIND_NOW ||
               (entry.d_tag == DT_FLAGS && (entry.d_un.d_val & DF_BIND_NOW)) ||
               (entry.d_tag == DT_FLAGS_1 && (entry.d_un.d_val & DF_1_NOW));
    if (now) dynamic->bind_now = true;
    std::vector<std::string> *list = entry.d_tag == DT_NEEDED    ? &dynamic->needed
                                     : entry.d_tag == DT_RPATH   ? &dynamic->rpath
                                     : entry.d_tag == DT_RUNPATH ? &dynamic->runpath
                                                                 : nullptr;
    const char *text = list ? elf_strptr(elf, header.sh_link, entry.d_un.d_val) : nullptr;
    if (text) list->push_back(text);
  }
}

void read_symbols(Elf *elf, const GElf_Shdr &header, Elf_Data *data, const std::string &object,
                  FcImports *imports, std::set<std::string> *strong) {
  size_t count = header.sh_entsize ? header.sh_size / header.sh_entsize : 0;
  // Entry 0 of an ELF symbol table is a reserved null symbol. Of the others only undefined ones
  // count, since those are what the object expects from elsewhere.
  for (size_t i = 1; i < count; i++) {
    GElf_Sym symbol;
    if (!gelf_getsym(data, (int)i, &symbol) || symbol.st_shndx != SHN_UNDEF) continue;
    const char *name = elf_strptr(elf, header.sh_link, symbol.st_name);
    if (!name || !is_fc_function(name)) continue;
    imports->functions[name].insert(object);
    // A weak reference may stay unresolved at load time. The strong set is shared by all objects,
    // so one strong reference anywhere keeps the function out of weak_only.
    if (GELF_ST_BIND(symbol.st_info) != STB_WEAK) strong->insert(name);
  }
}

// Version requirements: a chain of records per needed file, each with a
// chain of version names.
void read_versions(Elf *elf, const GElf_Shdr &header, Elf_Data *data, const std::string &object,
                   FcImports *imports) {
  size_t offset = 0;
  for (GElf_Word i = 0; i < header.sh_info; i++) {
    GElf_Verneed need;
    if (!gelf_getverneed(data, (int)offset, &need)) return;
    const char *file = elf_strptr(elf, header.sh_link, need.vn_file);
    // Offsets in the chains are relative to the record that holds them. With a record at 0, vn_aux
    // 16 and vn_next 48, its first version name is at 16 and the next record at 48. A vn_next of 0
    // ends the outer chain.
    size_t aux_offset = offset + need.vn_aux;
    for (GElf_Half j = 0; file && strcmp(file, kFcLibraryName) == 0 && j < need.vn_cnt; j++) {
      GElf_Vernaux aux;
      if (!gelf_getvernaux(data, (int)aux_offset, &aux)) break;
      const char *version = elf_strptr(elf, header.sh_link, aux.vna_name);
      if (version) imports->versions[version].insert(object);
      aux_offset += aux.vna_next;
    }
    if (need.vn_next == 0) return;
    offset += need.vn_next;
  }
}

// The data of the first section of `type`, and of those at `address` when
// there is one there, with its header.  Only the headers of the others are
// read: taking the data of every section a hostile file declares would
// read the same bytes over and over.
Elf_Data *section_data(Elf *elf, GElf_Word type, GElf_Addr address, GElf_Shdr *header) {
  Elf_Scn *first = nullptr;
  GElf_Shdr first_header;
  for (Elf_Scn *section = elf_nextscn(elf, nullptr); section;
       section = elf_nextscn(elf, section)) {
    if (!gelf_getshdr(section, header) || header->sh_type != type) continue;
    if (header->sh_addr == address) return elf_getdata(section, nullptr);
    if (!first) {
      first = section;
      first_header = *header;
    }
  }
  if (!first) return nullptr;
  *header = first_header;
  return elf_getdata(first, nullptr);
}

// Where the loader finds the dynamic section: its program header.
GElf_Addr dynamic_address(Elf *elf) {
  size_t count = 0;
  if (elf_getphdrnum(elf, &count) != 0) return 0;
  for (size_t i = 0; i < count; i++) {
    GElf_Phdr header;
    if (gelf_getphdr(elf, (int)i, &header) && header.p_type == PT_DYNAMIC) return header.p_vaddr;
  }
  return 0;
}

// Reads what the loader uses of one object: its dynamic section, the
// undefined Fc… symbols of the symbol table that section names, and its
// version requirements on kFcLibraryName.  One section of each kind.
void read_object(Elf *elf, const std::string &object, Dynamic *dynamic, FcImports *imports,
                 std::set<std::string> *strong) {
  GElf_Shdr header;
  Elf_Data *data = section_data(elf, SHT_DYNAMIC, dynamic_address(elf), &header);
  if (!data) return;
  read_dynamic(elf, header, data, dynamic);
  if (!dynamic->bind_now) imports->lazy.insert(object);
  data = section_data(elf, SHT_DYNSYM, dynamic->symbols, &header);
  if (data) read_symbols(elf, header, data, object, imports, strong);
  data = section_data(elf, SHT_GNU_verneed, dynamic->versions, &header);
  if (data) read_versions(elf, header, data, object, imports);
}

// The loader's cache, as `ldconfig -p` prints it: name -> paths.
class LoaderCache {
 public:
  // Runs ldconfig at the first lookup only, so a walk that finds everything in earlier directories
  // does not start it. A name can have several paths, for example one per architecture, and
  // try_path picks the one that fits.
  const std::vector<std::string> &paths(const std::string &name) {
    if (!read_) load();
    static const std::vector<std::string> none;
    auto found = entries_.find(name);
    return found == entries_.end() ? none : found->second;
  }

 private:
  void load() {
    // Set before anything can fail, so a missing ldconfig or a failed popen leaves an empty cache
    // and is not tried again.
    read_ = true;
    const char *ldconfig = access("/sbin/ldconfig", X_OK) == 0       ? "/sbin/ldconfig"
                           : access("/usr/sbin/ldconfig", X_OK) == 0 ? "/usr/sbin/ldconfig"
                                                                     : nullptr;
    if (!ldconfig) return;
    std::string command = std::string(ldconfig) + " -p 2>/dev/null";
    FILE *out = popen(command.c_str(), "r");
    if (!out) return;
    char line[PATH_MAX + 256];
    // "\tlibz.so.1 (libc6,x86-64) => /lib/x86_64-linux-gnu/libz.so.1"
    while (fgets(line, sizeof line, out)) {
      char *arrow = strstr(line, " => ");
      char *name = line + strspn(line, " \t");
      size_t name_length = strcspn(name, " \t");
      // Skips lines that are not entries, such as the heading with the number of libraries, which
      // has no arrow.
      if (!arrow || name + name_length > arrow) continue;
      std::string path = arrow + 4;
      while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
      entries_[std::string(name, name_length)].push_back(path);
    }
    pclose(out);
  }

  bool read_ = false;
  std::map<std::string, std::vector<std::string>> entries_;
};

class Walker {
 public:
  Walker(const std::string &library_path, FcImports *imports)
      : library_path_(SplitSearchPath(library_path)), imports_(imports) {
    // SplitSearchPath turns an empty list into ".", but an empty library path here must add no
    // directory at all.
    if (library_path.empty()) library_path_.clear();
  }

  bool run(const std::string &program, std::string *error) {
    ElfFile file(program);
    if (!file.opened()) {
      *error = std::string("cannot open ") + program + ": " + strerror(errno);
      return false;
    }
    if (!file.elf()) {
      *error = program + " is not an ELF file";
      return false;
    }
    machine_ = machine_of(file.elf());
    std::string path = real_path(program);
    visit(file.elf(), path, FileBaseName(program), {});
    resolve_pending();
    read_known_plugins();
    for (auto &entry : imports_->functions)
      if (!strong_.count(entry.first)) imports_->weak_only.insert(entry.first);
    return true;
  }

 private:
  // A directory of an RPATH, with the object whose RPATH it is.
  struct RpathDir {
    std::string dir, owner;
  };
  struct Pending {
    std::string name, needed_by;
    std::vector<std::string> runpath;  // of the object that needs it
    // The RPATHs of that object and of each object that brought it in, up
    // to the program: the loader searches them first when the object
    // needing it has no RUNPATH.
    std::vector<RpathDir> chain;
    bool reads_rpath = true;
  };

  // Reads one object and queues the libraries it needs.  `chain` holds the
  // RPATHs of the objects that brought it in.
  void visit(Elf *elf, const std::string &path, const std::string &object,
             const std::vector<RpathDir> &chain) {
    seen_paths_.insert(path);
    Dynamic dynamic;
    read_object(elf, object, &dynamic, imports_, &strong_);
    Pending base;
    base.needed_by = object;
    for (const std::string &list : dynamic.runpath)
      for (const std::string &dir : search_dirs(list, directory_of(path)))
        base.runpath.push_back(dir);
    // An object with a RUNPATH has its RPATH ignored, and the loader then
    // reads no RPATH at all for the libraries it needs.
    base.reads_rpath = dynamic.runpath.empty();
    if (base.reads_rpath)
      for (const std::string &list : dynamic.rpath)
        for (const std::string &dir : search_dirs(list, directory_of(path)))
          base.chain.push_back({dir, object});
    base.chain.insert(base.chain.end(), chain.begin(), chain.end());
    for (const std::string &name : dynamic.needed) {
      if (name == kFcLibraryName && base.reads_rpath) note_shadowing(base.chain);
      if (name == kFcLibraryName || !seen_names_.insert(name).second) continue;
      Pending next = base;
      next.name = name;
      pending_.push_back(next);
    }
  }

  // RPATH comes before LD_LIBRARY_PATH: a fontconfig library in one of its
  // directories would be loaded instead of ours.  Only its presence is
  // looked at; the file is never read.
  void note_shadowing(const std::vector<RpathDir> &rpath) {
    for (const RpathDir &entry : rpath) {
      std::string candidate = entry.dir + "/" + kFcLibraryName;
      if (access(candidate.c_str(), F_OK) != 0) continue;
      std::string found = real_path(candidate);
      if (found != ours()) imports_->shadowed_by[found].insert(entry.owner);
      return;
    }
  }

  // The fontconfig library the loader takes from LD_LIBRARY_PATH: ours.
  std::string ours() const {
    for (const std::string &dir : library_path_) {
      std::string candidate = dir + "/" + kFcLibraryName;
      if (access(candidate.c_str(), F_OK) == 0) return real_path(candidate);
    }
    return "";
  }

  void resolve_pending() {
    while (!pending_.empty()) {
      Pending next = pending_.front();
      pending_.pop_front();
      resolve(next);
    }
  }

  // The plugins of every known library the program loads, in name order,
  // with the libraries they need.
  void read_known_plugins() {
    for (const KnownPlugins &known : kKnownPlugins) {
      auto library = found_.find(known.library);
      if (library == found_.end()) continue;
      std::string folder = directory_of(library->second) + "/" + known.folder;
      DIR *dir = opendir(folder.c_str());
      if (!dir) continue;
      std::set<std::string> names;
      while (struct dirent *e = readdir(dir))
        if (strstr(e->d_name, ".so") && e->d_name[0] != '.') names.insert(e->d_name);
      closedir(dir);
      std::set<std::string> read;  // by real path: a plugin and its links are one
      std::set<std::string> before = seen_paths_;
      for (const std::string &name : names) {
        std::string path = folder + "/" + name;
        if (read.insert(real_path(path)).second && try_path(path, {}))
          imports_->plugins[path] = known.library;
      }
      resolve_pending();
      if (known.needed) continue;
      for (const auto &object : found_)
        if (!before.count(object.second)) imports_->optional.insert(object.first);
    }
  }

  void resolve(const Pending &next) {
    if (next.name.find('/') != std::string::npos) {
      if (!try_path(next.name, next.chain)) imports_->not_found[next.name].insert(next.needed_by);
      return;
    }
    std::vector<std::string> dirs;
    if (next.reads_rpath)
      for (const RpathDir &entry : next.chain) dirs.push_back(entry.dir);
    dirs.insert(dirs.end(), library_path_.begin(), library_path_.end());
    dirs.insert(dirs.end(), next.runpath.begin(), next.runpath.end());
    for (const std::string &dir : dirs)
      if (try_path(dir + "/" + next.name, next.chain)) return;
    for (const std::string &path : cache_.paths(next.name))
      if (try_path(path, next.chain)) return;
    for (const std::string &dir : default_dirs())
      if (try_path(dir + "/" + next.name, next.chain)) return;
    imports_->not_found[next.name].insert(next.needed_by);
  }

  // Reads the file when the loader would take it: an ELF object built for
  // the program's machine.
  bool try_path(const std::string &candidate, const std::vector<RpathDir> &chain) {
    if (access(candidate.c_str(), R_OK) != 0) return false;
    std::string path = real_path(candidate);
    if (seen_paths_.count(path)) return true;
    ElfFile file(path);
    if (!file.elf() || !(machine_of(file.elf()) == machine_)) return false;
    found_[FileBaseName(candidate)] = path;
    visit(file.elf(), path, FileBaseName(candidate), chain);
    return true;
  }

  static std::vector<std::string> default_dirs() {
    std::string multiarch = VORMASK_MULTIARCH;
    std::vector<std::string> dirs;
    if (!multiarch.empty()) dirs = {"/lib/" + multiarch, "/usr/lib/" + multiarch};
    for (const char *dir : {"/lib", "/usr/lib", "/lib64", "/usr/lib64"}) dirs.push_back(dir);
    return dirs;
  }

  std::vector<std::string> library_path_;
  FcImports *imports_;
  Machine machine_;
  std::deque<Pending> pending_;
  std::set<std::string> seen_paths_, seen_names_, strong_;
  std::map<std::string, std::string> found_;  // file name read -> its path
  LoaderCache cache_;
};

}  // namespace

// An empty entry means the current directory, so "a::b" gives "a", "." and "b", and a trailing
// colon adds ".". An empty list gives a single ".", so callers that want none must check first.
std::vector<std::string> SplitSearchPath(const std::string &list) {
  std::vector<std::string> dirs;
  size_t start = 0;
  for (;;) {
    size_t end = list.find(':', start);
    std::string dir = list.substr(start, end == std::string::npos ? end : end - start);
    dirs.push_back(dir.empty() ? "." : dir);
    if (end == std::string::npos) return dirs;
    start = end + 1;
  }
}

int OpenRegularFile(const std::string &path) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))) return fd;
  close(fd);
  errno = EINVAL;
  return -1;
}

std::string FileBaseName(const std::string &path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ReadFcImports(const std::string &program, const std::string &library_path,
                   FcImports *imports, std::string *error) {
  // libelf requires this call before elf_begin, so it comes before the Walker opens its first
  // file.
  if (elf_version(EV_CURRENT) == EV_NONE) {
    *error = std::string("libelf cannot be used: ") + elf_errmsg(-1);
    return false;
  }
  Walker walker(library_path, imports);
  return walker.run(program, error);
}
