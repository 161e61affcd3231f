#!/usr/bin/env bash
# Builds the Debian packages from a built tree, installs them on this
# machine with apt-get, runs the installed tool and the example client
# (built with pkg-config and with CMake) against them on generated fonts in
# a private profile, and removes the packages again, also on failure.
#   scripts/package.sh [BUILD_DIR]
# BUILD_DIR (default: build) must be configured with the tests, which
# build the font generator. Needs root or sudo.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(cd "${1:-build}" && pwd)
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
packages=(libvormask1 vormask libvormask-dev)

cmake --build "$build" -j"$(nproc)" >/dev/null
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=()
for p in "${packages[@]}"; do debs+=("$(ls "$build/${p}_"*.deb)"); done

work=$(mktemp -d "${TMPDIR:-/tmp}/vormask-package.XXXXXX")
remove() {
  $sudo apt-get remove -y --purge "${packages[@]}" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap remove EXIT
export DEBIAN_FRONTEND=noninteractive

# The tool's package stands alone: the tool and its compat library carry
# their own copy of the library.
$sudo apt-get install -y --no-install-recommends "${debs[1]}" >/dev/null
echo "\$ vormask --version"
version=$(vormask --version)
echo "$version"
project_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
grep -qF "$project_version" <<<"$version" || { echo "vormask --version does not name $project_version"; exit 1; }
man -w 1 vormask >/dev/null
vormask exec -- true

$sudo apt-get install -y --no-install-recommends "${debs[@]}" >/dev/null
man -w 3 vormask >/dev/null

# The example client against the installed package, both ways.
cp -r "$root/examples" "$work/make"
make -s -C "$work/make"
cmake -S "$root/examples" -B "$work/cmake" >/dev/null
cmake --build "$work/cmake" >/dev/null

mkdir "$work/fonts" "$work/home"
"$build/tests/write_fixture_fonts" "$work/fonts"
export HOME=$work/home TEMP=$work/home USER_INI=$work/home/user.ini
unset XDG_CONFIG_HOME LANG
vormask fonts add "$work/fonts" >/dev/null
for client in "$work/make/find_font" "$work/cmake/find_font"; do
  echo "\$ ${client#"$work"/} \"Example Sans\" bold"
  out=$("$client" "Example Sans" bold)
  echo "$out"
  grep -qxF "$(printf 'match:\t%s\t0\tExample Sans\tBold' "$work/fonts/ExampleSans-Bold.ttf")" <<<"$out" ||
    { echo "$client did not match Example Sans Bold"; exit 1; }
  LD_TRACE_LOADED_OBJECTS=1 "$client" | grep -qE 'libvormask\.so\.1 => (/usr)?/lib/' ||
    { echo "$client did not load the installed libvormask.so.1"; exit 1; }
done

$sudo apt-get remove -y --purge "${packages[@]}" >/dev/null
for p in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    echo "$p is still installed"; exit 1
  fi
done
echo "packages built, installed, used and removed: ${debs[*]##*/}"
