#!/usr/bin/env bash
# Installed, `vormask exec` finds the compat directory from its own place,
# under the library directory, and the program loads the library from there.
#   exec_installed.sh LIB SOURCE_DIR BINARY_DIR
set -euo pipefail
bin=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The program starts the library: its profiles stay in the work directory.
export HOME=$work TEMP=$work USER_INI=$work/user.ini
cmake --install "$bin" --prefix "$work/prefix" >/dev/null
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$bin/CMakeCache.txt")
compat="$work/prefix/$libdir/vormask/compat"
[ -f "$compat/libfontconfig.so.1" ] || { echo "not installed: $compat/libfontconfig.so.1"; exit 1; }
tool="$work/prefix/bin/vormask"
[ -x "$tool" ] || { echo "not installed: $tool"; exit 1; }
# There is no compat/ beside the installed tool: only the installed one serves.
out=$(cd "$work" && "$tool" exec -- "$bin/tests/programs/fc_client" 0)
expected="loaded: $(realpath "$compat/libfontconfig.so.1")"
if [ "$out" != "$expected" ]; then
  echo "expected \"$expected\", got:"; echo "$out"; exit 1
fi
# Without it, exec says where it looked instead of running on another library.
rm "$compat/libfontconfig.so.1"
status=0
err=$("$tool" exec -- "$bin/tests/programs/fc_client" 0 2>&1 >/dev/null) || status=$?
if [ "$status" -ne 125 ] || [[ "$err" != *"libfontconfig.so.1 was not found (looked in "* ]]; then
  echo "without the compat library: exit $status, \"$err\""; exit 1
fi
