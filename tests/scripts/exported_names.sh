#!/usr/bin/env bash
# The shared library exports the 48 names of the public interface and
# nothing else; its compat copy for programs built for the fontconfig
# library exports those and exactly the names of include/exports-compat.txt.
# The copy answers to that library's soname and defines no symbol
# versions, as the programs linked with it require none.
#   exported_names.sh LIB SOURCE_DIR BINARY_DIR
set -euo pipefail
lib=$1 src=$2 bin=$3
command -v nm >/dev/null && command -v readelf >/dev/null || { echo "binutils not found"; exit 77; }
compat="$bin/compat/libfontconfig.so.1"
expected=$(sort "$src/include/exports.txt")
expected_compat=$(sort "$src/include/exports.txt" "$src/include/exports-compat.txt")
status=0
check() {
  local library=$1 wanted=$2 actual extra missing
  actual=$(nm -D --defined-only "$library" | awk '$2 ~ /^[TDBRVW]$/ {print $3}' | sed 's/@.*//' | grep -v '^VORMASK_' | sort)
  extra=$(comm -13 <(echo "$wanted") <(echo "$actual"))
  missing=$(comm -23 <(echo "$wanted") <(echo "$actual"))
  if [ -n "$extra" ]; then echo "$library exports names it should not:"; echo "$extra"; status=1; fi
  if [ -n "$missing" ]; then echo "$library does not export:"; echo "$missing"; status=1; fi
}
check "$lib" "$expected"
check "$compat" "$expected_compat"
overlap=$(comm -12 <(sort "$src/include/exports.txt") <(sort "$src/include/exports-compat.txt"))
[ -z "$overlap" ] || { echo "listed in both export lists:"; echo "$overlap"; status=1; }
if ! readelf -d "$compat" | grep -q 'Library soname: \[libfontconfig.so.1\]'; then
  echo "$compat does not have the soname libfontconfig.so.1"; status=1
fi
if readelf -V "$compat" | grep -q "Version definition section"; then
  echo "$compat defines symbol versions"; status=1
fi
count=$(grep -c . "$src/include/exports.txt")
[ "$count" -eq 48 ] || { echo "export list has $count names, not 48"; status=1; }
exit $status
