#!/usr/bin/env bash
# No internal function bears the name of a client-interface function that
# programs import.  The day such a name is declared in a public header, the
# internal function would silently become that export.  The names checked
# are those `vormask exec --check` reports for the test programs and for
# the Debian programs of docs/clients.md (those installed here).
#   internal_names.sh LIB SOURCE_DIR BINARY_DIR
set -euo pipefail
src=$2 bin=$3
tool=$bin/vormask
[ -x "$tool" ] || { echo "no tool at $tool"; exit 77; }
# Every Fc name a library header declares or uses; the exports themselves
# are public, not internal.
exports=$(cat "$src"/include/exports*.txt | sort -u)
internal=$(cat "$src"/base/*.hh "$src"/platform/*.hh "$src"/src/*/*.hh \
             $(ls "$src"/compat/*.hh 2>/dev/null) |
  grep -oE '\bFc[A-Z][A-Za-z0-9_]* *\(' | sed 's/ *($//' | sort -u | comm -23 - <(echo "$exports"))
programs=$(find "$bin/tests/programs" -maxdepth 1 -type f -perm -u+x)
debian=$(grep -oE '^\| `[^|]*' "$src/docs/clients.md" | grep -oE '`[a-z][a-z0-9_-]*`' | tr -d '`' | sort -u)
for name in $debian; do
  [ -x "/usr/bin/$name" ] && programs+=$'\n'"/usr/bin/$name"
done
imported=$(for program in $programs; do
  "$tool" exec --check -- "$program" 2>/dev/null || true
done | sed -nE 's/^ +(Fc[A-Za-z0-9_]+) +(provided|MISSING) .*/\1/p' | sort -u)
[ -n "$imported" ] || { echo "no program reported any import"; exit 1; }
clash=$(comm -12 <(echo "$internal") <(echo "$imported"))
if [ -n "$clash" ]; then
  echo "internal functions named like client-interface functions that programs import:"
  echo "$clash"
  exit 1
fi
