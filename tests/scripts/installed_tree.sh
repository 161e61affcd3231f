#!/usr/bin/env bash
# `cmake --install` gives a complete tree that names no path of the build
# and still works after it moves: the example client builds against it
# with CMake (shared and static) and with pkg-config, and finds generated
# fonts that the installed tool registered in a private profile; the
# installed `vormask exec` finds the installed compat directory.
#   installed_tree.sh LIB SOURCE_DIR BINARY_DIR
set -euo pipefail
src=$2 bin=$3
if grep -q '^VORMASK_SANITIZE:BOOL=ON' "$bin/CMakeCache.txt" 2>/dev/null; then
  echo "sanitized build: not checked"; exit 77
fi
for tool in cmake pkg-config make cc ar readelf; do
  command -v $tool >/dev/null || { echo "$tool not found"; exit 77; }
done
fonts_writer=$bin/tests/write_fixture_fonts
[ -x "$fonts_writer" ] || { echo "$fonts_writer not built"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$bin" --prefix "$work/staged" >/dev/null
mv "$work/staged" "$work/prefix"
prefix=$work/prefix
libdir=$prefix/$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$bin/CMakeCache.txt")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$bin/CMakeCache.txt")
status=0
fail() { echo "$*"; status=1; }

# What the tree holds.
expected=(
  "$libdir/libvormask.so.$version" "$libdir/libvormask.a"
  "$prefix/include/vormask/fontconfig.h" "$prefix/include/vormask/vormask_version.h"
  "$prefix/bin/vormask" "$libdir/pkgconfig/vormask.pc"
  "$libdir/cmake/vormask/vormaskConfig.cmake" "$libdir/cmake/vormask/vormaskConfigVersion.cmake"
  "$libdir/cmake/vormask/vormaskTargets.cmake" "$libdir/vormask/compat/libfontconfig.so.1"
  "$prefix/share/man/man1/vormask.1" "$prefix/share/man/man3/vormask.3"
  "$prefix/share/bash-completion/completions/vormask"
  "$prefix/share/doc/vormask/README.md" "$prefix/share/doc/vormask/CHANGELOG.md"
  "$prefix/share/doc/vormask/docs/matching.md" "$prefix/share/doc/vormask/examples/find_font.c")
for path in "${expected[@]}"; do
  [ -e "$path" ] || fail "not installed: ${path#"$prefix"/}"
done
[ "$(readlink "$libdir/libvormask.so.1")" = "libvormask.so.$version" ] || fail "libvormask.so.1 is not a link to libvormask.so.$version"
[ "$(readlink "$libdir/libvormask.so")" = libvormask.so.1 ] || fail "libvormask.so is not a link to libvormask.so.1"
readelf -d "$libdir/libvormask.so.$version" | grep -q 'SONAME.*\[libvormask.so.1\]' || fail "the shared library's soname is not libvormask.so.1"
# The static library holds every source file's object.
archived=$(ar t "$libdir/libvormask.a")
for source in "$src"/base/*.cc "$src"/platform/*.cc "$src"/src/*/*.cc; do
  grep -qx "$(basename "$source").o" <<<"$archived" || fail "libvormask.a lacks $(basename "$source").o"
done
# Relocatable: no path of the source, build or install directory.
if grep -rlF -e "$src" -e "$bin" -e "$work/staged" "$libdir/pkgconfig" "$libdir/cmake"; then
  fail "the files above name a build or install path"
fi

export PKG_CONFIG_PATH=$libdir/pkgconfig
[ "$(pkg-config --modversion vormask)" = "$version" ] ||
  fail "pkg-config reports version $(pkg-config --modversion vormask)"
[ "$(pkg-config --print-requires-private vormask | awk '{print $1}' | sort | xargs)" = "freetype2 sqlite3" ] ||
  fail "Requires.private is not freetype2 sqlite3"

# The example client, built three ways.
cp -r "$src/examples" "$work/make"
make -s -C "$work/make" >/dev/null 2>"$work/make.err" || { cat "$work/make.err"; fail "make failed"; }
cmake -S "$src/examples" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" >"$work/cmake.log" 2>&1 &&
  cmake --build "$work/cmake" >>"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; fail "CMake build failed"; }
mkdir "$work/static"
cp "$src/examples/find_font.c" "$work/static/"
cat >"$work/static/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.16)
project(find_font_static LANGUAGES C)
find_package(vormask REQUIRED)
add_executable(find_font find_font.c)
target_link_libraries(find_font PRIVATE vormask::vormask_static)
EOF
cmake -S "$work/static" -B "$work/static/build" -DCMAKE_PREFIX_PATH="$prefix" >"$work/static.log" 2>&1 &&
  cmake --build "$work/static/build" >>"$work/static.log" 2>&1 || { cat "$work/static.log"; fail "static CMake build failed"; }
needed=$(readelf -d "$work/static/build/find_font" 2>/dev/null | grep NEEDED || true)
if grep -q libvormask <<<"$needed"; then fail "the static build still needs libvormask.so"; fi
if grep -q 'libstdc++' <<<"$needed"; then fail "the static library brings in the C++ runtime"; fi
[ $status -eq 0 ] || exit $status

# Run on generated fonts, registered by the installed tool in a private profile.
mkdir "$work/fonts" "$work/home"
"$fonts_writer" "$work/fonts"
export HOME=$work/home TEMP=$work/home USER_INI=$work/home/user.ini
unset XDG_CONFIG_HOME LANG
"$prefix/bin/vormask" fonts add "$work/fonts" >/dev/null
expected_out=$(printf 'match:\t%s\t0\tExample Sans\tBold\n' "$work/fonts/ExampleSans-Bold.ttf")
for client in "$work/make/find_font" "$work/cmake/find_font" "$work/static/build/find_font"; do
  out=$(LD_LIBRARY_PATH=$libdir "$client" "Example Sans" bold) || fail "$client exited with $?"
  [ "$(head -n1 <<<"$out")" = "$expected_out" ] || fail "$client matched: $(head -n1 <<<"$out")"
  [ "$(grep -c '^listed:' <<<"$out")" -eq 3 ] || { echo "$out"; fail "$client did not list the 3 Example Sans faces"; }
done
# The shared builds ran the installed library, and no other font library.
loaded=$(LD_LIBRARY_PATH=$libdir LD_TRACE_LOADED_OBJECTS=1 "$work/make/find_font")
grep -qF "$libdir/libvormask.so.1" <<<"$loaded" || fail "the client did not load $libdir/libvormask.so.1"
if grep -q libfontconfig <<<"$loaded"; then fail "the client loaded libfontconfig"; fi
# `vormask exec` finds the installed compat directory from the moved tree.
path=$("$prefix/bin/vormask" exec -- printenv LD_LIBRARY_PATH) || fail "vormask exec failed"
[ "${path%%:*}" = "$libdir/vormask/compat" ] || fail "vormask exec put $path first on LD_LIBRARY_PATH"
status_miss=0
LD_LIBRARY_PATH=$libdir "$work/make/find_font" "No Such Family" >/dev/null || status_miss=$?
[ $status_miss -eq 1 ] || fail "a family that matches nothing exits with $status_miss, not 1"
exit $status
