#!/usr/bin/env bash
# The public headers (fontconfig.h, and compat.h of the compat copy)
# compile as C (C99, C11, C17) and as C++ (C++11 to C++20) with strict
# warnings, and a C program linked with the shared
# library runs every entry point without the library printing anything,
# even on bad input, and without a memcheck error.
#   c_client.sh LIB SOURCE_DIR BINARY_DIR
set -euo pipefail
lib=$1 src=$2 bin=$3
cc=${CC:-cc}
command -v "$cc" >/dev/null || { echo "no C compiler"; exit 77; }
# A sanitized library needs its runtime loaded first, so the client gets it too.
san=()
if grep -q '^VORMASK_SANITIZE:BOOL=ON' "$bin/CMakeCache.txt" 2>/dev/null; then
  san=(-fsanitize=address,undefined)
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
strict=(-Wall -Wextra -Werror -pedantic -I"$src/include" -I"$bin/include")
"$cc" "${san[@]}" -std=c99 "${strict[@]}" \
  -o "$work/client" "$src/tests/scripts/c_client.c" "$lib" -Wl,-rpath,"$(dirname "$lib")"
for std in c11 c17; do
  "$cc" -std=$std "${strict[@]}" -fsyntax-only "$src/tests/scripts/c_client.c"
done
for std in c++11 c++14 c++17 c++20; do
  c++ -std=$std "${strict[@]}" -x c++ -fsyntax-only "$src/tests/scripts/c_client.c"
done
for std in c99 c11 c17; do
  echo '#include "vormask/compat.h"' | "$cc" -std=$std "${strict[@]}" -x c -fsyntax-only -
done
for std in c++11 c++20; do
  echo '#include "vormask/compat.h"' | c++ -std=$std "${strict[@]}" -x c++ -fsyntax-only -
done
mkdir -p "$work/home"
printf 'not a font' > "$work/home/bad.ttf"
HOME="$work/home" TEMP="$work/home" USER_INI="$work/home/user.ini" LANG=ja_JP.UTF-8 \
  "$work/client" "$work/home/bad.ttf" "$work/report" >"$work/out" 2>"$work/err" || {
  echo "checks failed:"; cat "$work/report"; exit 1; }
if [ -s "$work/out" ] || [ -s "$work/err" ]; then
  echo "the library printed something:"; cat "$work/out" "$work/err"; exit 1
fi
# memcheck over the same run: no invalid access, no use of uninitialised
# memory, no leak, and nothing still reachable once FcFini has run.
# Sanitized builds are checked by their own runtime.
if [ ${#san[@]} -eq 0 ]; then
  if command -v valgrind >/dev/null; then
    rm -f "$work/home"/*.ini
    # Fonts registered, so that the loads (cold, then warm) open real faces.
    mkdir -p "$work/fonts"
    "$bin/tests/write_fixture_fonts" "$work/fonts"
    HOME="$work/home" TEMP="$work/home" USER_INI="$work/home/user.ini" \
      "$bin/vormask" fonts add "$work/fonts" >/dev/null
    HOME="$work/home" TEMP="$work/home" USER_INI="$work/home/user.ini" LANG=ja_JP.UTF-8 \
      valgrind -q --log-file="$work/memcheck" --error-exitcode=99 --leak-check=full \
      --show-leak-kinds=all --errors-for-leak-kinds=all \
      "$work/client" "$work/home/bad.ttf" "$work/report" >/dev/null 2>&1 || {
      echo "memcheck found errors:"; cat "$work/memcheck" "$work/report" 2>/dev/null; exit 1; }
  elif [ "${CI:-}" = true ]; then
    echo "valgrind not found"; exit 1
  fi
fi
