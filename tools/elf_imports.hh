// Which fontconfig client API functions a program imports: read from the
// dynamic symbol tables of the program and of every library the loader
// would bring in for it, through libelf.
#ifndef VORMASK_TOOL_ELF_IMPORTS_HH
#define VORMASK_TOOL_ELF_IMPORTS_HH

#include <map>
#include <set>
#include <string>
#include <vector>

// The file name under which programs ask the loader for the library; the
// compat directory holds ours under it.
extern const char kFcLibraryName[];

struct FcImports {
  // Function name -> file names of the objects importing it ("pdftoppm",
  // "libpoppler.so.126").
  std::map<std::string, std::set<std::string>> functions;
  // Names imported only as weak symbols: the program starts without them.
  std::set<std::string> weak_only;
  // Symbol versions that some object requires of kFcLibraryName, with the
  // objects requiring them.
  std::map<std::string, std::set<std::string>> versions;
  // Fontconfig libraries that the loader would take from an RPATH before
  // ours, with the objects whose RPATH names them.
  std::map<std::string, std::set<std::string>> shadowed_by;
  // Needed libraries found nowhere, with the objects needing them.
  std::map<std::string, std::set<std::string>> not_found;
  // Plugins read because a library the program needs is known to load them
  // with dlopen (Qt's platform plugins, graphviz's), by path, with that
  // library.
  std::map<std::string, std::string> plugins;
  // Objects reached only through plugins the program can do without
  // (graphviz's: a renderer that fails to load is only missing): their
  // imports do not decide whether the program can run.
  std::set<std::string> optional;
  // Objects built without immediate binding: the loader resolves their
  // functions at the first call, not at start.
  std::set<std::string> lazy;
};

// A colon-separated search path split into directories; an empty entry is
// "." as the loader and the shells read it.
std::vector<std::string> SplitSearchPath(const std::string &list);

// `path` opened for reading without waiting on a FIFO or device; -1 with
// errno EINVAL when it is no regular file.
int OpenRegularFile(const std::string &path);

// The last component of a path.
std::string FileBaseName(const std::string &path);

// Reads `program` and, recursively, the libraries it needs, resolved as the
// loader would with `library_path` (the LD_LIBRARY_PATH the program will run
// with).  kFcLibraryName itself is not read: it will be ours.  False with
// `error` set when the program itself cannot be read as an ELF file.
bool ReadFcImports(const std::string &program, const std::string &library_path,
                   FcImports *imports, std::string *error);

#endif
