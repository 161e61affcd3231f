#!/usr/bin/env python3
"""Census of the Debian programs that reach the client API, and of those
the compat library can run.

A development tool: neither CI nor the tests run it (it downloads about
5 GB and unpacks them to about 20 GB).  docs/clients.md says how to run it
and what it counts; docs/census.md holds its last report.

  tools/census/census.py fetch   [--dir DIR]   select, download, unpack
  tools/census/census.py scan    [--dir DIR]   read the ELF files: DIR/reach.json
  tools/census/census.py report  [--dir DIR]   compare with the exports: Markdown
  tools/census/census.py check   [--dir DIR]   this system's programs, beside exec --check

The packages are those that depend on libfontconfig1 directly or on one
of its library packages; beside them it takes the library packages in
their dependencies that lead to libfontconfig1, so that a program's
libraries are read from the unpacked tree.  The fontconfig packages
themselves are never downloaded, and libfontconfig.so.1 is never read:
it will be ours.
"""

import argparse
import collections
import json
import os
import re
import stat
import subprocess
import sys
import time

# The other fontconfig library, under any of its names: never read.
FC_LIBRARY_STEM = "libfontconfig.so"
FC_PACKAGE = "libfontconfig1"
# Never downloaded, unpacked or read.
EXCLUDED = {"libfontconfig1", "libfontconfig-dev", "fontconfig", "fontconfig-config",
            "libfontconfig1-dev", "libfontconfig1-dbg", "fontconfig-udeb"}
MULTIARCH = "x86_64-linux-gnu"
LIBRARY_DIRS = ["/lib/" + MULTIARCH, "/usr/lib/" + MULTIARCH, "/lib", "/usr/lib",
                "/lib64", "/usr/lib64"]
# Libraries known to load plugins with dlopen, as `vormask exec --check`
# reads them: the folder beside the library, and whether the program
# needs them to start (Qt does; graphviz goes on without a renderer).
KNOWN_PLUGINS = [("libQt5Gui.so.5", "qt5/plugins/platforms", True),
                 ("libQt6Gui.so.6", "qt6/plugins/platforms", True),
                 ("libgvc.so.6", "graphviz", False)]
FC_NAME = re.compile(r"^Fc[A-Z]")
# Names the compat library will not offer: configuration parsing (it
# reads no configuration files).  The next-names table passes over
# packages needing them.
NOT_OFFERED = {"FcConfigCreate", "FcConfigParseAndLoad", "FcConfigParseAndLoadFromMemory",
               "FcConfigBuildFonts"}
# Stands among the missing names of a set-user-ID or set-group-ID program.
PRIVILEGED = "(set-ID program)"
REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


# ---- selection and download -------------------------------------------------

def package_lists():
    out = subprocess.run(["apt-get", "indextargets", "--format", "$(FILENAME)",
                          "Created-By: Packages"], check=True, capture_output=True,
                         text=True).stdout.split()
    for path in out:
        text = subprocess.run(["/usr/lib/apt/apt-helper", "cat-file", path], check=True,
                              capture_output=True, text=True).stdout
        yield text


def dependency_names(field):
    """Every package named in a Depends field, alternatives included."""
    names = set()
    for clause in field.split(","):
        for alternative in clause.split("|"):
            name = re.split(r"[ (:\[]", alternative.strip())[0]
            if name:
                names.add(name)
    return names


def read_packages():
    """Package -> set of names it depends on (all versions merged)."""
    depends = collections.defaultdict(set)
    for text in package_lists():
        for paragraph in text.split("\n\n"):
            fields, key = {}, None
            for line in paragraph.split("\n"):
                if line.startswith((" ", "\t")) and key:
                    fields[key] += line
                elif ":" in line:
                    key, value = line.split(":", 1)
                    fields[key] = value.strip()
            if "Package" not in fields:
                continue
            names = dependency_names(fields.get("Depends", "") + "," +
                                     fields.get("Pre-Depends", ""))
            depends[fields["Package"]] |= names
    return depends


def select(depends):
    """The packages that depend on libfontconfig1 directly or on a library
    package that does, and the library packages in their dependency
    closure that lead to it (headers left out)."""
    direct = {p for p, names in depends.items() if FC_PACKAGE in names} - EXCLUDED
    libraries = {p for p in direct if p.startswith("lib")}
    through = {p for p, names in depends.items() if names & libraries} - direct - EXCLUDED
    census = direct | through
    leads = {}

    def leads_to_fc(package, stack=()):
        if package in leads:
            return leads[package]
        if package in stack:
            return False
        leads[package] = False
        result = any(name == FC_PACKAGE or (name in depends and
                                            leads_to_fc(name, stack + (package,)))
                     for name in depends.get(package, ()))
        leads[package] = result
        return result

    helpers, todo = set(), list(census)
    while todo:
        package = todo.pop()
        for name in depends.get(package, ()):
            if (name in depends and name not in EXCLUDED and name not in census and
                    name not in helpers and name.startswith("lib") and
                    not name.endswith("-dev") and leads_to_fc(name)):
                helpers.add(name)
                todo.append(name)
    return sorted(direct), sorted(through), sorted(helpers)


def download(names, debs):
    os.makedirs(debs, exist_ok=True)
    have = {f.split("_")[0] for f in os.listdir(debs) if f.endswith(".deb")}
    missing = [n for n in names if n not in have]
    failed = []
    for start in range(0, len(missing), 40):
        batch = missing[start:start + 40]
        if subprocess.run(["apt-get", "download", "-q"] + batch, cwd=debs).returncode == 0:
            continue
        for name in batch:
            if not any(f.startswith(name + "_") for f in os.listdir(debs)):
                if subprocess.run(["apt-get", "download", "-q", name], cwd=debs).returncode:
                    failed.append(name)
    return failed


def unpack(debs, root, lists):
    """Every package into one tree (as installed together), and the regular
    files of each.  A package unpacked before is not unpacked again."""
    os.makedirs(root, exist_ok=True)
    os.makedirs(lists, exist_ok=True)
    contents = {}
    for deb in sorted(os.listdir(debs)):
        name = deb.split("_")[0]
        if not deb.endswith(".deb") or name in EXCLUDED:
            continue
        listed = os.path.join(lists, name + ".txt")
        if not os.path.exists(listed):
            path = os.path.join(debs, deb)
            subprocess.run(["dpkg-deb", "-x", path, root], check=True)
            listing = subprocess.run(["dpkg-deb", "-c", path], check=True, capture_output=True,
                                     text=True).stdout
            files = []
            for line in listing.splitlines():
                parts = line.split(None, 5)
                if len(parts) == 6 and parts[0].startswith("-"):
                    files.append(parts[5].lstrip("."))
            with open(listed + ".part", "w") as out:
                out.write("".join(f + "\n" for f in files))
            os.rename(listed + ".part", listed)
        with open(listed) as listing:
            contents[name] = listing.read().splitlines()
    return contents


def run_fetch(args):
    depends = read_packages()
    direct, through, helpers = select(depends)
    debs = os.path.join(args.dir, "debs")
    failed = download(direct + through + helpers, debs)
    contents = unpack(debs, os.path.join(args.dir, "root"), os.path.join(args.dir, "lists"))
    with open(os.path.join(args.dir, "packages.json"), "w") as out:
        json.dump({"direct": direct, "through": through, "helpers": helpers, "failed": failed,
                   "contents": contents}, out)
    print(f"{len(direct)} packages depend on {FC_PACKAGE}, {len(through)} on a library package "
          f"that does; {len(helpers)} more library packages lead to it; {len(failed)} not "
          f"downloaded: {' '.join(failed)}")



# ---- reading the ELF files ---------------------------------------------------

class Tree:
    """The unpacked packages, installed together under `root`, in front of
    the system: a library is looked for in the tree first."""

    def __init__(self, root, cache_path):
        self.root = root
        self.cache_path = cache_path
        self.objects = {}
        if os.path.exists(cache_path):
            with open(cache_path) as cached:
                self.objects = json.load(cached)
        self.loader_cache = self.read_loader_cache()
        self.conf_dirs = self.read_conf_dirs()

    def save(self):
        with open(self.cache_path + ".part", "w") as out:
            json.dump(self.objects, out)
        os.rename(self.cache_path + ".part", self.cache_path)

    @staticmethod
    def read_loader_cache():
        entries = collections.defaultdict(list)
        out = subprocess.run(["/sbin/ldconfig", "-p"], capture_output=True, text=True).stdout
        for line in out.splitlines():
            if " => " in line:
                name = line.split()[0]
                entries[name].append(line.split(" => ", 1)[1].strip())
        return entries

    def read_conf_dirs(self):
        """Library folders that the packages add to the loader's
        configuration (ldconfig would read them once they are installed)."""
        dirs = []
        conf = self.root + "/etc/ld.so.conf.d"
        for name in sorted(os.listdir(conf)) if os.path.isdir(conf) else []:
            with open(os.path.join(conf, name), errors="replace") as f:
                dirs += [l.strip() for l in f if l.strip().startswith("/")]
        return dirs

    def inside(self, path):
        """`path` of the installed system as a file of the tree, symbolic
        links followed inside the tree; None when the tree lacks it."""
        parts, resolved, hops = path.strip("/").split("/"), "", 0
        while parts:
            part = parts.pop(0)
            if part in ("", "."):
                continue
            if part == "..":
                resolved = os.path.dirname(resolved)
                continue
            candidate = resolved + "/" + part
            full = self.root + candidate
            if os.path.islink(full):
                hops += 1
                if hops > 40:
                    return None
                target = os.readlink(full)
                if target.startswith("/"):
                    resolved = ""
                parts = target.strip("/").split("/") + parts
                continue
            if not os.path.lexists(full):
                return None
            resolved = candidate
        return self.root + resolved

    def locate(self, path):
        """The file the loader opens for `path`: the tree's, else the
        system's."""
        if path.startswith(self.root + "/"):
            path = path[len(self.root):]
        found = self.inside(path)
        if found and os.path.isfile(found):
            return found
        if os.path.isfile(path):
            return os.path.realpath(path)
        return None

    def system_path(self, path):
        """The path an object of the tree has once installed."""
        return path[len(self.root):] if path.startswith(self.root + "/") else path

    def read(self, path):
        """What the loader uses of one object, cached by path."""
        if path in self.objects:
            return self.objects[path]
        entry = read_elf(path)
        self.objects[path] = entry
        return entry


def is_elf64(path):
    try:
        with open(path, "rb") as f:
            head = f.read(20)
    except OSError:
        return False
    # 64-bit, little-endian, x86-64: what this machine's programs are.
    return head[:4] == b"\x7fELF" and head[4] == 2 and head[5] == 1 and head[18:20] == b"\x3e\x00"


def read_elf(path):
    """Needed libraries, run paths, whether it is a program, and the
    undefined Fc names with their binding, through readelf."""
    entry = {"elf": is_elf64(path), "needed": [], "rpath": [], "runpath": [],
             "program": False, "imports": {}}
    if not entry["elf"]:
        return entry
    out = subprocess.run(["readelf", "-W", "-l", "-d", "--dyn-syms", path],
                         capture_output=True, text=True, errors="replace").stdout
    for line in out.splitlines():
        if "Requesting program interpreter" in line:
            entry["program"] = True
        match = re.search(r"\((NEEDED|RPATH|RUNPATH)\)\s+\S+ \S+: \[(.*)\]", line)
        if match:
            kind, value = match.group(1), match.group(2)
            if kind == "NEEDED":
                entry["needed"].append(value)
            else:
                entry[kind.lower()] += value.split(":")
            continue
        fields = line.split()
        # "Num: Value Size Type Bind Vis Ndx Name"
        if len(fields) >= 8 and fields[6] == "UND":
            name = fields[7].split("@")[0]
            if FC_NAME.match(name):
                weak = fields[4] == "WEAK"
                entry["imports"][name] = entry["imports"].get(name, True) and weak
    return entry


def expand(directory, origin):
    directory = re.sub(r"\$(\{ORIGIN\}|ORIGIN)", origin, directory)
    directory = re.sub(r"\$(\{LIB\}|LIB)", "lib/" + MULTIARCH, directory)
    return None if "$" in directory else directory


class Closure:
    """A program and every library the loader brings in for it, the way
    `vormask exec --check` walks them, with the tree before the system."""

    def __init__(self, tree, program):
        self.tree = tree
        self.found = {}      # soname -> path read
        self.imports = {}    # name -> {"objects": set, "weak": bool}
        self.not_found = set()
        self.plugins = []
        self.optional = set()
        self.seen = set()
        self.labels = {}     # path read -> the name it was asked for by
        self.queue = collections.deque()
        self.visit(program, os.path.basename(program), [])
        self.drain()
        self.read_plugins()

    def visit(self, path, label, chain):
        """Reads one object; `label` is the name it is known by: the file
        name asked for (a library's soname), as the loader reports it."""
        self.seen.add(path)
        self.labels[path] = label
        entry = self.tree.read(path)
        origin = os.path.dirname(self.tree.system_path(path))
        runpath = [d for d in (expand(x, origin) for x in entry["runpath"]) if d]
        # An object with a RUNPATH has its RPATH ignored, and the RPATHs of
        # the objects that brought it in are not read for its libraries.
        rpath = [] if runpath else [d for d in (expand(x, origin) for x in entry["rpath"]) if d]
        chain = rpath + chain
        for name, weak in entry["imports"].items():
            slot = self.imports.setdefault(name, {"objects": set(), "weak": True})
            slot["objects"].add(label)
            slot["weak"] = slot["weak"] and weak
        for needed in entry["needed"]:
            if needed.startswith(FC_LIBRARY_STEM) or needed in self.found or \
                    needed in self.not_found:
                continue
            self.queue.append((needed, chain, runpath))

    def drain(self):
        while self.queue:
            name, chain, runpath = self.queue.popleft()
            if name in self.found or name in self.not_found:
                continue
            path = self.resolve(name, [] if runpath else chain, runpath)
            if not path:
                self.not_found.add(name)
                continue
            self.found[name] = path
            if path not in self.seen:
                self.visit(path, name, chain)

    def resolve(self, name, chain, runpath):
        if "/" in name:
            candidates = [name]
        else:
            dirs = chain + runpath + self.tree.conf_dirs
            candidates = [d + "/" + name for d in dirs]
            candidates += self.tree.loader_cache.get(name, [])
            candidates += [d + "/" + name for d in LIBRARY_DIRS]
        for candidate in candidates:
            path = self.tree.locate(candidate)
            if path and os.path.basename(path).startswith(FC_LIBRARY_STEM):
                return None
            if path and is_elf64(path):
                return path
        return None

    def read_plugins(self):
        for library, folder, needed in KNOWN_PLUGINS:
            if library not in self.found:
                continue
            directory = os.path.join(os.path.dirname(self.found[library]), folder)
            if not os.path.isdir(directory):
                continue
            before = set(self.seen)
            for name in sorted(os.listdir(directory)):
                path = os.path.realpath(os.path.join(directory, name))
                if ".so" in name and path not in self.seen and is_elf64(path):
                    self.plugins.append(self.tree.system_path(path))
                    self.visit(path, name, [])
            self.drain()
            if not needed:
                self.optional |= {self.labels[p] for p in self.seen - before}

    def reach(self):
        """Name -> the objects importing it, and how it is needed: "start",
        "weak" (only weak imports) or "plugin" (only through plugins the
        program can do without)."""
        result = {}
        for name, slot in self.imports.items():
            if slot["weak"]:
                how = "weak"
            elif slot["objects"] <= self.optional:
                how = "plugin"
            else:
                how = "start"
            result[name] = {"how": how, "by": sorted(slot["objects"])}
        return result


PROGRAM_DIRS = ("/bin/", "/sbin/", "/usr/bin/", "/usr/sbin/", "/usr/games/", "/usr/libexec/",
                "/usr/lib/", "/lib/", "/usr/local/bin/")


def candidate_programs(root, files):
    for path in files:
        if not path.startswith(PROGRAM_DIRS):
            continue
        full = root + path
        try:
            mode = os.lstat(full).st_mode
        except OSError:
            continue
        if stat.S_ISREG(mode) and mode & 0o111 and is_elf64(full):
            yield full


def run_scan(args):
    with open(os.path.join(args.dir, "packages.json")) as f:
        packages = json.load(f)
    root = os.path.join(args.dir, "root")
    tree = Tree(root, os.path.join(args.dir, "elf-cache.json"))
    census = packages["direct"] + packages["through"]
    result = {}
    for count, package in enumerate(census):
        programs = {}
        for path in candidate_programs(root, packages["contents"].get(package, [])):
            if not tree.read(path)["program"]:
                continue
            closure = Closure(tree, path)
            programs[tree.system_path(path)] = {
                "reach": closure.reach(),
                # The loader ignores LD_LIBRARY_PATH for these: exec refuses them.
                "privileged": bool(os.stat(path).st_mode & (stat.S_ISUID | stat.S_ISGID)),
                "plugins": closure.plugins,
                "not_found": sorted(closure.not_found),
            }
        result[package] = {"direct": package in packages["direct"],
                           "downloaded": package in packages["contents"],
                           "programs": programs}
        if count % 200 == 0:
            tree.save()
            print(f"{count}/{len(census)} packages read", file=sys.stderr)
    tree.save()
    with open(os.path.join(args.dir, "reach.json"), "w") as out:
        json.dump(result, out, indent=0, sort_keys=True)
    print(f"{len(census)} packages read into {args.dir}/reach.json")


# ---- the report -------------------------------------------------------------

def exported(names_files):
    names = set()
    for path in names_files:
        with open(path) as f:
            names |= {line.strip() for line in f if line.strip()}
    return names


def blocking(program, provided):
    """The names a program needs at start that are not provided."""
    names = {n for n, r in program["reach"].items() if r["how"] == "start" and n not in provided}
    return names | ({PRIVILEGED} if program["privileged"] else set())


def blockers(path, program, missing):
    """The objects that import the missing names; "program" for the
    program's own imports."""
    objects = set()
    for name in missing - {PRIVILEGED}:
        for by in program["reach"][name]["by"]:
            objects.add("program" if by == os.path.basename(path) else by)
    return objects | ({PRIVILEGED} if PRIVILEGED in missing else set())


def judge(result, provided):
    """Per program package: None when it reaches no Fc name, else the
    names missing for all its programs ("all"), for the one that misses
    least ("some"), and the objects importing the missing ones ("by")."""
    verdicts = {}
    for package, entry in result.items():
        reaching = {path: p for path, p in entry["programs"].items() if p["reach"]}
        if not reaching:
            continue
        missing = {path: blocking(p, provided) for path, p in reaching.items()}
        by = set()
        for path, program in reaching.items():
            by |= blockers(path, program, missing[path])
        verdicts[package] = {"all": set().union(*missing.values()),
                             "some": min(missing.values(), key=lambda m: (len(m), sorted(m))),
                             "by": by}
    return verdicts


def counts(verdicts):
    return (sum(1 for v in verdicts.values() if not v["all"]),
            sum(1 for v in verdicts.values() if not v["some"]))


def next_names(verdicts, provided, steps):
    """Greedy: each step adds the names that make one more group of
    packages run whole, the fewest names per package unlocked first."""
    chosen, table = set(), []
    groups = collections.Counter(frozenset(v["all"]) for v in verdicts.values()
                                 if v["all"] and not v["all"] & (NOT_OFFERED | {PRIVILEGED}))
    running = counts(verdicts)[0]
    for _ in range(steps):
        best = None
        for names in groups:
            extra = names - chosen
            if not extra:
                continue
            unlocked = sum(n for g, n in groups.items() if g - chosen and g <= chosen | extra)
            key = (len(extra) / unlocked, -unlocked, sorted(extra))
            if best is None or key < best[0]:
                best = (key, extra, unlocked)
        if best is None:
            break
        chosen |= best[1]
        running += best[2]
        table.append((sorted(best[1]), best[2], running))
    return table


def run_report(args):
    with open(os.path.join(args.dir, "reach.json")) as f:
        result = json.load(f)
    base = exported([os.path.join(REPO, "include/exports.txt")])
    provided = base | exported([os.path.join(REPO, "include/exports-compat.txt")] + args.with_names)
    before, now = judge(result, base), judge(result, provided)
    reached = set()
    for entry in result.values():
        for program in entry["programs"].values():
            reached |= set(program["reach"])
    direct = {p for p, e in result.items() if e["direct"]}
    read_on = time.strftime("%Y-%m-%d", time.gmtime(os.path.getmtime(
        os.path.join(args.dir, "reach.json"))))
    print("# The census of Debian's program packages\n")
    print(f"Written by `tools/census/census.py report` from the Debian 12 packages read on "
          f"{read_on}; [clients.md](clients.md#the-census) says how it counts.\n")
    print(f"- packages read: {len(result)}, {len(direct)} of them depending on {FC_PACKAGE} "
          f"directly; distinct Fc names their programs reach: {len(reached)}")
    for label, subset in (("all", set(result)), (f"depending on {FC_PACKAGE} directly", direct)):
        b = {p: v for p, v in before.items() if p in subset}
        n = {p: v for p, v in now.items() if p in subset}
        print(f"- {label}: {len(n)} program packages reach the API; with the {len(base)}, "
              f"{counts(b)[0]} run whole ({counts(b)[1]} with at least one program); with the "
              f"{len(provided)} of the compat library, {counts(n)[0]} ({counts(n)[1]})")
    print()
    with open(os.path.join(args.dir, "verdicts.tsv"), "w") as out:
        for package, verdict in sorted(now.items()):
            out.write(f"{package}\t{'direct' if package in direct else 'through'}\t"
                      f"{' '.join(sorted(verdict['all'])) or 'runs'}\n")
    print("| blocked by | names missing | packages |")
    print("|---|---|---|")
    groups = collections.defaultdict(list)
    for package, verdict in now.items():
        groups[frozenset(verdict["by"])].append(package)
    for by, packages in sorted(groups.items(), key=lambda g: (-len(g[1]), sorted(g[0]))):
        names = set().union(*(now[p]["all"] for p in packages)) - {PRIVILEGED}
        label = ", ".join(sorted(by)) or "nothing: runs"
        shown = sorted(packages)[:args.examples or None]
        more = f" and {len(packages) - len(shown)} more" if len(packages) > len(shown) else ""
        print(f"| {label} | {len(names)}: {', '.join(f'`{n}`' for n in sorted(names))} | "
              f"{len(packages)}: {', '.join(shown)}{more} |")
    print()
    name_counts = collections.Counter(n for v in now.values() for n in v["all"])
    print("| name | packages it blocks |")
    print("|---|---|")
    for name, count in sorted(name_counts.items(), key=lambda c: (-c[1], c[0]))[:args.top]:
        print(f"| `{name}` | {count} |")
    print()
    print("| next names | packages they unlock | running then |")
    print("|---|---|---|")
    for names, unlocked, running in next_names(now, provided, args.top):
        print(f"| {', '.join(f'`{n}`' for n in names)} | {unlocked} | {running} |")


# ---- the cross-check ----------------------------------------------------------

def run_check(args):
    """The script's verdict beside `vormask exec --check`'s for every program
    in /usr/bin of this system that reaches the API."""
    tree = Tree("", os.path.join(args.dir, "system-elf-cache.json"))
    provided = exported([os.path.join(REPO, "include/exports.txt"),
                         os.path.join(REPO, "include/exports-compat.txt")])
    agree, differ = 0, []
    for name in sorted(os.listdir("/usr/bin")):
        path = os.path.realpath(os.path.join("/usr/bin", name))
        if not os.path.isfile(path) or not is_elf64(path) or not tree.read(path)["program"]:
            continue
        reach = Closure(tree, path).reach()
        if not reach:
            continue
        privileged = bool(os.stat(path).st_mode & (stat.S_ISUID | stat.S_ISGID))
        runs = not blocking({"reach": reach, "privileged": privileged}, provided)
        check = subprocess.run([args.tool, "exec", "--check", "--", path], capture_output=True,
                               text=True)
        # 126: it can run, but a library is found nowhere.
        checked = check.returncode in (0, 126)
        if runs == checked:
            agree += 1
        else:
            differ.append(f"{path}: script {runs}, exec --check {checked}")
    tree.save()
    print("\n".join(differ))
    print(f"{agree} programs with the same verdict, {len(differ)} with another")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("step", choices=["fetch", "scan", "report", "check"])
    parser.add_argument("--dir", default="/tmp/census",
                        help="scratch directory outside the repo (default /tmp/census)")
    parser.add_argument("--with", dest="with_names", action="append", default=[],
                        metavar="FILE", help="report: count the names of FILE as provided too")
    parser.add_argument("--top", type=int, default=30,
                        help="report: rows of the blocking and next-name tables")
    parser.add_argument("--tool", default=os.path.join(REPO, "build/vormask"),
                        help="check: the vormask tool to compare with (default build/vormask)")
    parser.add_argument("--examples", type=int, default=12,
                        help="report: packages named per group, 0 for all (all are in "
                        "DIR/verdicts.tsv)")
    args = parser.parse_args()
    os.makedirs(args.dir, exist_ok=True)
    {"fetch": run_fetch, "scan": run_scan, "report": run_report,
     "check": run_check}[args.step](args)


if __name__ == "__main__":
    main()
