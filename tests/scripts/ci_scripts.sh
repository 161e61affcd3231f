#!/usr/bin/env bash
# The README's two commands, `bash scripts/demo.sh` and `bash .ci/run`,
# work in either order: each builds in directories of its own, CI's test
# steps build the tests whatever a directory held before, and no ctest
# call passes on a build that holds no test.  CI's steps are quiet when
# they pass and show their whole output when they fail.
#   ci_scripts.sh LIBRARY SOURCE_DIR BUILD_DIR
# The scripts run in a copy of the tree, with cmake and ctest stood in for
# by recorders and the steps that install, package or fuzz by stubs, so
# nothing is built, installed or written outside a temporary directory.
set -euo pipefail
src=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/vormask-ci-scripts.XXXXXX")
trap 'rm -rf "$work"' EXIT
status=0
fault() { echo "ci_scripts: $*"; status=1; }

# Every ctest command in the scripts and in the README refuses a build
# without tests.
while IFS= read -r line; do
  [[ $line == *--no-tests=error* ]] || fault "a ctest call passes on no tests: $line"
done < <(grep -hE '^[[:space:]]*(\$ )?ctest ' "$src/.ci/run" "$src"/scripts/*.sh "$src/README.md")

bin=$work/bin
mkdir "$bin"
# cmake: records the call, prints a compile line, and keeps BUILD_TESTING
# in the directory's cache as cmake does (a configure without the option
# keeps the value the directory had).
cat >"$bin/cmake" <<'EOF'
#!/usr/bin/env bash
echo "cmake $*" >>"$CALLS"
echo "compile line of the recorded cmake"
[ "$1" != --build ] || exit 0
dir="" testing=""
while [ $# -gt 0 ]; do
  case $1 in
    -B) dir=$2; shift ;;
    -DBUILD_TESTING=*) testing=${1#-DBUILD_TESTING=} ;;
  esac
  shift
done
mkdir -p "$dir"
old=$(sed -n 's/^BUILD_TESTING:BOOL=//p' "$dir/CMakeCache.txt" 2>/dev/null || true)
echo "BUILD_TESTING:BOOL=${testing:-${old:-ON}}" >"$dir/CMakeCache.txt"
EOF
# ctest: passes when the directory holds tests (fails when FAIL_TESTS is
# set); on a directory without tests it fails only when told to.
cat >"$bin/ctest" <<'EOF'
#!/usr/bin/env bash
echo "ctest $*" >>"$CALLS"
dir="" strict=no
while [ $# -gt 0 ]; do
  case $1 in
    --test-dir) dir=$2; shift ;;
    --no-tests=error) strict=yes ;;
  esac
  shift
done
if grep -qx 'BUILD_TESTING:BOOL=ON' "$dir/CMakeCache.txt"; then
  [ -z "${FAIL_TESTS:-}" ] || { echo "the output of the failing test"; exit 8; }
  echo "100% tests passed, 0 tests failed out of 3"
  exit 0
fi
echo "No tests were found!!!"
echo "ran no tests in $dir" >>"$CALLS"
[ $strict = no ] || exit 8
EOF
chmod +x "$bin/cmake" "$bin/ctest"

# A copy of the tree's scripts; the installer, the packaging and the fuzz
# run are stubs that record the build directory they were given.  The
# packaging needs the tests' font writer, so it refuses a tree without.
tree() {
  local t=$work/$1
  mkdir -p "$t/scripts"
  cp -r "$src/.ci" "$t/.ci"
  cp "$src"/scripts/{configure,demo,test}.sh "$t/scripts/"
  echo 'exit 0' >"$t/scripts/install-deps.sh"
  cat >"$t/scripts/package.sh" <<'EOF'
echo "uses -B $1" >>"$CALLS"
grep -qx 'BUILD_TESTING:BOOL=ON' "$1/CMakeCache.txt" || { echo "no fixture writer in $1"; exit 1; }
echo "packages built, installed, used and removed"
EOF
  cat >"$t/scripts/fuzz.sh" <<'EOF'
echo "uses -B $2" >>"$CALLS"
echo "fuzzed every target for $1 s: no finding"
EOF
  echo "$t"
}

# run NAME TREE SCRIPT: runs a script of the tree with the recorders; its
# output goes to NAME.out, its calls to NAME.calls.
run() {
  local name=$1 t=$2 script=$3
  PATH=$bin:$PATH CALLS=$work/$name.calls bash "$t/$script" >"$work/$name.out" 2>&1
}

# The build directories that a run's calls name, relative to its tree.
build_dirs() {
  grep -oE -- '-B [^ ]+' "$work/$1.calls" | sed "s|^-B ||; s|^$2/||" | sort -u
}

check_either_order() {
  local order=$1 first=$2 second=$3 t
  t=$(tree "$order")
  for script in "$first" "$second"; do
    local name=$order-${script//[.\/]/_}
    run "$name" "$t" "$script" || { fault "$script failed after the other ($order):"; cat "$work/$name.out"; }
    ! grep -q '^ran no tests' "$work/$name.calls" ||
      fault "$script ran ctest on a build without tests ($order): $(grep '^ran no tests' "$work/$name.calls")"
  done
  local shared
  shared=$(comm -12 <(build_dirs "$order-scripts_demo_sh" "$t") <(build_dirs "$order-_ci_run" "$t"))
  [ -z "$shared" ] || fault "the demo and CI share the build directories $shared"
}
check_either_order demo-first scripts/demo.sh .ci/run
check_either_order ci-first .ci/run scripts/demo.sh

# CI's passing steps print their summaries, not the build's output.
out=$work/demo-first-_ci_run.out
grep -q '100% tests passed' "$out" || fault "CI does not print the tests' summary"
! grep -q 'compile line of the recorded cmake' "$out" || fault "CI prints the build's output"
# A failing step shows its whole output and fails CI.
t=$(tree failing)
if FAIL_TESTS=1 run failing "$t" .ci/run; then
  fault "CI passed with a failing test"
elif ! grep -q 'the output of the failing test' "$work/failing.out"; then
  fault "CI does not show the output of its failing step"
fi
exit $status
