#!/usr/bin/env bash
# The shared library exports the names of the public interface and nothing
# else.
#   exported_names.sh LIB SOURCE_DIR BINARY_DIR
set -euo pipefail
lib=$1 src=$2
command -v nm >/dev/null || { echo "nm not found"; exit 77; }
expected=$(sort "$src/include/exports.txt")
actual=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TDBRVW]$/ {print $3}' | sed 's/@.*//' | grep -v '^VORMASK_' | sort)
extra=$(comm -13 <(echo "$expected") <(echo "$actual"))
missing=$(comm -23 <(echo "$expected") <(echo "$actual"))
status=0
if [ -n "$extra" ]; then echo "exported but not in the public interface:"; echo "$extra"; status=1; fi
if [ -n "$missing" ]; then echo "public interface names not exported:"; echo "$missing"; status=1; fi
count=$(grep -c . "$src/include/exports.txt")
[ "$count" -eq 48 ] || { echo "export list has $count names, not 48"; status=1; }
exit $status
