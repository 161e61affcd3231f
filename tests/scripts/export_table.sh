#!/usr/bin/env bash
# The table "Where each export is defined" in docs/architecture.md is
# exact: one row for every name of include/exports.txt and
# include/exports-compat.txt, naming the source file whose object file
# defines it.
#   export_table.sh LIB SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$2 bin=$3
command -v nm >/dev/null || { echo "no nm (binutils)"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/vormask-export-table.XXXXXX")
trap 'rm -rf "$work"' EXIT

cat "$src"/include/exports*.txt | sort -u >"$work/exports"
# Rows: | `NAME` | `FILE` |
sed -nE 's/^\| `(Fc[A-Za-z0-9_]+)` \| `([^`]+)` \|.*/\1 \2/p' "$src/docs/architecture.md" |
  sort >"$work/table"
# The library's objects are CMakeFiles/vormask_LAYER.dir/SOURCE.o; objects
# of sources that are gone (renamed, removed) are passed over.
find "$bin/CMakeFiles" -path '*/vormask_*.dir/*' -name '*.o' ! -path '*/vormask_tool.dir/*' |
  while read -r object; do
    source=${object#"$bin"/CMakeFiles/*.dir/}
    source=${source%.o}
    [ -f "$src/$source" ] || continue
    nm --defined-only -g "$object" | awk -v source="$source" '$2 == "T" { print $3, source }'
  done | awk 'NR == FNR { exported[$1] = 1; next } exported[$1]' "$work/exports" - |
  sort -u >"$work/defined"

[ -s "$work/defined" ] || { echo "no object file of the library defines an export under $bin"; exit 1; }
status=0
if ! diff -u --label "docs/architecture.md" --label "the library's objects" \
  "$work/table" "$work/defined"; then
  echo "the table of exports in docs/architecture.md and the code differ (above)"
  status=1
fi
missing=$(awk '{ print $1 }' "$work/defined" | comm -13 - "$work/exports")
[ -z "$missing" ] || { echo "exported but defined by no object file:"; echo "$missing"; status=1; }
exit $status
