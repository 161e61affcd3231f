// `vormask exec` on small programs built for the test: what it reads from
// their ELF files, when it refuses them, and how it runs the ones it takes.
#include <elf.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/auxv.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/hermetic.hh"
#include "support/run_program.hh"

namespace {

// The end of a refusal for a program whose importing libraries bind their
// functions at the first call.
const std::string kMightStart =
    "; built without immediate binding, it might start and fail later, at its first call of one";

std::string Env(const char *name) {
  const char *value = getenv(name);
  return value ? value : "/nonexistent";
}

std::string Program(const std::string &name) { return Env("VORMASK_TEST_PROGRAMS") + "/" + name; }

std::string RealPath(const std::string &path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? resolved : path;
}

std::string FileBaseName(const std::string &path) { return path.substr(path.rfind('/') + 1); }

bool Contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

vmtest::ProgramResult RunExec(const std::vector<std::string> &args,
                              const std::vector<std::string> &env = {}) {
  std::vector<std::string> argv{vmtest::ToolPath(), "exec"};
  argv.insert(argv.end(), args.begin(), args.end());
  return vmtest::RunProgram(argv, env);
}

// `vormask exec --check` under a shell limit: CPU seconds, and a wall-clock
// end for a check that would otherwise wait for ever.
vmtest::ProgramResult CheckLimited(const std::string &command, int seconds) {
  std::string limit = std::to_string(seconds);
  return vmtest::RunProgram({"/bin/sh", "-c",
                             "ulimit -t " + limit + "; exec timeout " + limit +
                                 " \"$0\" exec --check -- \"$1\"",
                             vmtest::ToolPath(), command});
}

// The fontconfig library the system's loader itself maps for `program`
// with our compat directory first on the library path, as exec runs it.
// Only our libraries and the test's stub can be found there.
std::string LoaderTakes(const std::string &program) {
  vmtest::ProgramResult r = vmtest::RunProgram(
      {program}, {"LD_TRACE_LOADED_OBJECTS=1", "LD_LIBRARY_PATH=" + Env("VORMASK_COMPAT_DIR")});
  size_t at = r.out.find("libfontconfig.so.1 => ");
  if (at == std::string::npos) return "";
  at += strlen("libfontconfig.so.1 => ");
  return RealPath(r.out.substr(at, r.out.find(" (", at) - at));
}

class Exec : public ::testing::Test {
 protected:
  // A file in the temporary home with the given bytes and mode.
  std::string File(const std::string &name, const std::string &bytes, mode_t mode = 0700) {
    std::string path = home.path(name);
    EXPECT_TRUE(vmtest::WriteFile(path, bytes));
    chmod(path.c_str(), mode);
    return path;
  }

  std::string Copy(const std::string &from, const std::string &name, mode_t mode) {
    return File(name, vmtest::ReadFile(from), mode);
  }

  vmtest::ScopedHome home;
};

TEST_F(Exec, CheckReportsImportsAndVerdict) {
  struct Case {
    std::string command;
    int code;
    std::vector<std::string> out;  // lines or parts expected on stdout
  } cases[] = {
      {Program("fc_client"), 0,
       {"FcFini", "FcInit                       provided   imported by fc_client",
        "fc_client can run on vormask"}},
      // Found through the program's RUNPATH with $ORIGIN; named with the
      // library that imports them.
      {Program("fc_extra"), 125,
       {"FcConfigParseAndLoad         MISSING    imported by libfc_extra_lib.so",
        "fc_extra needs FcConfigCreate, FcConfigParseAndLoad, which vormask does not provide "
        "(imported by libfc_extra_lib.so)" + kMightStart}},
      // Bound at start, the program cannot start at all.
      {Program("fc_extra_now"), 125,
       {"fc_extra_now needs FcConfigCreate, FcConfigParseAndLoad, which vormask does not "
        "provide (imported by libfc_extra_now_lib.so)\n"}},
      // A weak import lets the program start without the function.
      {Program("fc_weak"), 0,
       {"FcConfigParseAndLoad         MISSING    imported by fc_weak (weak: not needed to start)",
        "fc_weak can run on vormask"}},
      // Its RPATH, read before LD_LIBRARY_PATH, holds another fontconfig.
      {Program("fc_rpath"), 125,
       {"fc_rpath would load " + RealPath(Program("stub/libfontconfig.so.1")) +
        " instead of vormask: the RPATH of fc_rpath comes before LD_LIBRARY_PATH"}},
      {Program("fc_versioned"), 125,
       {"fc_versioned needs version FC_STUB_2 of libfontconfig.so.1 (required by fc_versioned), "
        "which vormask does not define"}},
      {"/bin/true", 0, {"imports no Fc functions"}},
      // The plugins beside a library known to load them are read and named:
      // a Qt program cannot start without its platform plugin, a graphviz
      // one does without a renderer.
      {Program("fc_qt6_plugin"), 125,
       {"  (read " + RealPath(Program("hosts/fc_qt6_plugin/qt6/plugins/platforms/libqfake.so")) +
            ", a plugin that libQt6Gui.so.6 loads with dlopen)\n",
        "fc_qt6_plugin needs FcConfigCreate, which vormask does not provide (imported by "
        "libqfake.so)\n"}},
      {Program("fc_gvc_plugin"), 0,
       {"  (read " + RealPath(Program("hosts/fc_gvc_plugin/graphviz/libqfake.so")) +
            ", a plugin that libgvc.so.6 loads with dlopen)\n",
        "  (without FcConfigCreate, the plugins that need them will not load; fc_gvc_plugin runs "
        "without them)\n",
        "fc_gvc_plugin can run on vormask"}},
      // Through a library without a run path, found by the program's RPATH;
      // ours in that RPATH too is no reason to refuse.
      {Program("fc_chain"), 125,
       {"FcConfigParseAndLoad         MISSING    imported by libfc_extra_lib.so\n",
        "fc_chain needs FcConfigCreate, FcConfigParseAndLoad, which vormask does not provide "
        "(imported by libfc_extra_lib.so)" + kMightStart + "\n"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.command);
    vmtest::ProgramResult r = RunExec({"--check", "--", c.command});
    EXPECT_EQ(r.code, c.code) << r.out << r.err;
    for (const std::string &part : c.out) EXPECT_TRUE(Contains(r.out, part)) << r.out;
    if (c.command != Program("fc_rpath")) {
      EXPECT_FALSE(Contains(r.out, "would load")) << r.out;
    }
  }
}

TEST_F(Exec, ScriptsAreCheckedThroughTheirInterpreter) {
  std::string direct = File("direct", "#!" + Program("fc_extra") + " -x\necho hi\n");
  std::string by_env = File("by_env", "#! /usr/bin/env fc_extra\n");
  std::string nested = File("nested", "#!" + direct + "\n");
  std::string shell = File("shell", "#!/bin/sh\nexit 0\n");
  std::string path = "PATH=" + Env("VORMASK_TEST_PROGRAMS") + ":/usr/bin:/bin";
  for (const std::string &script : {direct, by_env, nested}) {
    SCOPED_TRACE(script);
    vmtest::ProgramResult r = RunExec({"--check", "--", script}, {path});
    EXPECT_EQ(r.code, 125) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, "(a script: " + script + " runs ")) << r.out;
    EXPECT_TRUE(Contains(r.out, "needs FcConfigCreate, FcConfigParseAndLoad")) << r.out;
  }
  vmtest::ProgramResult r = RunExec({"--check", "--", shell});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(Contains(r.out, "programs it starts are not checked")) << r.out;
}

// Away from its lib/ directory, the program's RUNPATH finds nothing: the
// check says so, and the run leaves the word to the loader.
TEST_F(Exec, NeededLibraryNotFound) {
  std::string moved = Copy(Program("fc_extra"), "fc_extra", 0755);
  vmtest::ProgramResult r = RunExec({"--check", "--", moved});
  EXPECT_EQ(r.code, 126) << r.out << r.err;
  EXPECT_TRUE(Contains(r.out, "  library libfc_extra_lib.so (needed by fc_extra) not found\n"))
      << r.out;
  EXPECT_TRUE(Contains(r.out, "fc_extra cannot start: the loader will not find "
                              "libfc_extra_lib.so, with vormask or without\n"))
      << r.out;
  r = RunExec({"--", moved});
  EXPECT_EQ(r.code, 127);
  EXPECT_TRUE(Contains(r.err, "libfc_extra_lib.so: cannot open shared object file")) << r.err;
}

TEST_F(Exec, CommandsThatCannotBeCheckedOrRun) {
  struct Case {
    std::string command;
    int code;
    std::string err;
  } cases[] = {
      {home.path("absent"), 127, "absent: command not found"},
      {"no-such-command-anywhere", 127, "no-such-command-anywhere: command not found"},
      {File("plain.txt", "some text\n", 0600), 126, "plain.txt: not an executable file"},
      {home.dir(), 126, "not an executable file"},
      {File("text", "echo no #! line\n"), 126,
       "is neither an ELF program nor a script starting with #!"},
      {File("empty_line", "#!\n"), 126, "its #! line names no interpreter"},
      {File("env_missing", "#!/usr/bin/env no-such-interpreter\n"), 126,
       "its interpreter no-such-interpreter is not on PATH"},
      {File("fake_elf", "\177ELF but not really"), 126, "cannot be checked"},
      // Refused, as the manual says: the loader would ignore our library
      // path for it.
      {Copy(Program("fc_client"), "setuid", 04755), 125,
       "is set-user-ID or set-group-ID: the loader ignores LD_LIBRARY_PATH"},
      {Copy(Program("fc_client"), "setgid", 02755), 125, "set-group-ID"},
  };
  for (const Case &c : cases) {
    for (bool check : {true, false}) {
      SCOPED_TRACE(c.command + (check ? " --check" : ""));
      std::vector<std::string> args{"--", c.command};
      if (check) args.insert(args.begin(), "--check");
      vmtest::ProgramResult r = RunExec(args);
      EXPECT_EQ(r.code, c.code) << r.out << r.err;
      EXPECT_TRUE(Contains(r.err, c.err)) << r.err;
    }
  }
}

TEST_F(Exec, UsageErrors) {
  for (const std::vector<std::string> &args :
       std::vector<std::vector<std::string>>{{}, {"--check"}, {"--"}, {"--verbose", "/bin/true"}}) {
    vmtest::ProgramResult r = RunExec(args);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_TRUE(Contains(r.err, "vormask exec [--check] [--] COMMAND")) << r.err;
  }
}

// Its codes are env(1)'s and the program's, not those of the font commands.
TEST_F(Exec, HelpListsItsOwnExitCodes) {
  vmtest::ProgramResult r = RunExec({"--help"});
  EXPECT_EQ(r.code, 0) << r.err;
  const std::string codes = r.out.substr(r.out.find("exit codes:"));
  for (const char *part : {"the program's own", "125 refused", "126 cannot", "127 command"})
    EXPECT_TRUE(Contains(codes, part)) << part << " in " << codes;
  EXPECT_FALSE(Contains(codes, "no face fits")) << codes;
}

TEST_F(Exec, RunsTheProgramOnOurLibrary) {
  std::string ours = RealPath(Env("VORMASK_COMPAT_DIR") + "/libfontconfig.so.1");
  // Found on PATH like a shell would; arguments and exit status go through.
  std::string path = "PATH=" + Env("VORMASK_TEST_PROGRAMS");
  vmtest::ProgramResult r = RunExec({"--", "fc_client", "7", "two words", ""}, {path});
  EXPECT_EQ(r.code, 7) << r.err;
  EXPECT_EQ(r.out, "arg: two words\narg: \nloaded: " + ours + "\n");
  EXPECT_EQ(r.err, "");
  // Without "--" too, and a weak import lacking in ours does not stop it.
  r = RunExec({Program("fc_weak")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "FcConfigParseAndLoad absent\n");
}

TEST_F(Exec, PutsOurDirectoryFirstOnTheLibraryPath) {
  std::string ours = RealPath(Env("VORMASK_COMPAT_DIR"));
  struct Case {
    std::string before;  // LD_LIBRARY_PATH given to exec; "-" unset
    std::string after;
  } cases[] = {
      {"-", ours},
      {"", ours},
      {"/opt/a:/opt/b", ours + ":/opt/a:/opt/b"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.before);
    std::vector<std::string> env;
    if (c.before != "-") env.push_back("LD_LIBRARY_PATH=" + c.before);
    vmtest::ProgramResult r = RunExec({"--", "/bin/sh", "-c", "echo \"$LD_LIBRARY_PATH\""}, env);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, c.after + "\n");
  }
}

// Another fontconfig library reached through the RPATH of an object higher
// up the loader chain, or through the loader's $LIB and $PLATFORM: exec
// names the file the loader itself takes.
TEST_F(Exec, SeesTheLibraryTheLoaderWouldTake) {
  const std::string stub = Program("stub/libfontconfig.so.1");
  const std::string ours = RealPath(Env("VORMASK_COMPAT_DIR") + "/libfontconfig.so.1");
  const char *platform = (const char *)getauxval(AT_PLATFORM);
  ASSERT_TRUE(platform);
  const std::string lib = std::string("lib/") + VORMASK_TEST_MULTIARCH;
  std::string dst = Copy(Program("fc_dst"), "fc_dst", 0755);
  struct Case {
    std::string program;
    std::string stub_dir;  // below the home: where the stub is put, "" none
    std::string owner;     // whose RPATH names it
  } cases[] = {
      {Program("fc_link"), "", "libfc_link_a.so"},
      {dst, "dst/lib/" + lib, "fc_dst"},
      {dst, "dst/braced/" + lib, "fc_dst"},
      {dst, "dst/platform/" + std::string(platform), "fc_dst"},
      {dst, "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.program + " " + c.stub_dir);
    std::string placed;
    if (!c.stub_dir.empty()) {
      ASSERT_EQ(system(("mkdir -p '" + home.path(c.stub_dir) + "'").c_str()), 0);
      placed = Copy(stub, c.stub_dir + "/libfontconfig.so.1", 0755);
    }
    std::string other = c.owner.empty() ? "" : RealPath(placed.empty() ? stub : placed);
    // The fixture does what it should: the loader takes the other library.
    EXPECT_EQ(LoaderTakes(c.program), other.empty() ? ours : other);
    vmtest::ProgramResult r = RunExec({"--check", "--", c.program});
    std::string name = FileBaseName(c.program);
    if (other.empty()) {
      EXPECT_EQ(r.code, 0) << r.out << r.err;
      EXPECT_TRUE(Contains(r.out, name + " can run on vormask")) << r.out;
    } else {
      EXPECT_EQ(r.code, 125) << r.out << r.err;
      EXPECT_TRUE(Contains(r.out, name + " would load " + other + " instead of vormask: the RPATH "
                                      "of " + c.owner + " comes before LD_LIBRARY_PATH"))
          << r.out;
    }
    if (!placed.empty()) unlink(placed.c_str());
  }
}

// A program whose section headers declare its dynamic symbols many times
// over, and a large region, is read once: the check ends well within the
// CPU limit and lists each import once.
TEST_F(Exec, ReadsTheOneDynamicSymbolTable) {
  std::string bytes = vmtest::ReadFile(Program("fc_client"));
  ASSERT_GT(bytes.size(), sizeof(Elf64_Ehdr));
  Elf64_Ehdr header;
  memcpy(&header, bytes.data(), sizeof header);
  ASSERT_EQ(header.e_ident[EI_CLASS], ELFCLASS64);
  ASSERT_EQ(header.e_shentsize, sizeof(Elf64_Shdr));
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  memcpy(sections.data(), bytes.data() + header.e_shoff, header.e_shnum * sizeof(Elf64_Shdr));
  Elf64_Shdr decoy{};
  for (const Elf64_Shdr &section : sections)
    if (section.sh_type == SHT_DYNSYM) decoy = section;
  ASSERT_EQ(decoy.sh_type, (Elf64_Word)SHT_DYNSYM);
  // 3 MiB of zero symbols, declared 60,000 times.
  bytes.resize((bytes.size() + 7) / 8 * 8);
  decoy.sh_addr = 0;
  decoy.sh_offset = bytes.size();
  decoy.sh_size = sizeof(Elf64_Sym) << 17;
  bytes.resize(bytes.size() + decoy.sh_size);
  sections.insert(sections.end(), 60000, decoy);
  header.e_shoff = bytes.size();
  header.e_shnum = (Elf64_Half)sections.size();
  bytes.append((const char *)sections.data(), sections.size() * sizeof(Elf64_Shdr));
  memcpy(&bytes[0], &header, sizeof header);
  std::string program = File("many_symbol_tables", bytes, 0755);

  vmtest::ProgramResult r = CheckLimited(program, 20);
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(Contains(r.out, "FcInit                       provided   imported by "
                              "many_symbol_tables\n"))
      << r.out;
  EXPECT_TRUE(Contains(r.out, "many_symbol_tables can run on vormask")) << r.out;
}

// A FIFO where a file is read is refused or passed over, never waited on.
TEST_F(Exec, DoesNotWaitOnFifos) {
  std::string fifo = home.path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string script = File("fifo_script", "#!" + fifo + "\n");
  vmtest::ProgramResult r = CheckLimited(script, 20);
  EXPECT_EQ(r.code, 126) << r.out << r.err;
  EXPECT_TRUE(Contains(r.err, "fifo_script cannot be checked: " + fifo + " is not a regular file"))
      << r.err;
  // In the place where the program's RUNPATH finds its library.
  std::string moved = Copy(Program("fc_extra"), "fc_extra", 0755);
  ASSERT_EQ(mkdir(home.path("lib").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo(home.path("lib/libfc_extra_lib.so").c_str(), 0600), 0);
  r = CheckLimited(moved, 20);
  EXPECT_EQ(r.code, 126) << r.out << r.err;
  EXPECT_TRUE(Contains(r.out, "library libfc_extra_lib.so (needed by fc_extra) not found")) << r.out;
}

TEST_F(Exec, RefusesWithoutRunning) {
  vmtest::ProgramResult r = RunExec({"--", Program("fc_extra")});
  EXPECT_EQ(r.code, 125);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "vormask: fc_extra needs FcConfigCreate, FcConfigParseAndLoad, which vormask does not "
            "provide (imported by libfc_extra_lib.so)" + kMightStart + "\n");
  for (const char *program : {"fc_versioned", "fc_rpath"}) {
    r = RunExec({"--", Program(program)});
    EXPECT_EQ(r.code, 125) << program;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(Contains(r.err, std::string("vormask: ") + program + " ")) << r.err;
  }
}

}  // namespace
