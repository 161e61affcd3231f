#!/usr/bin/env bash
# Each public header and its export list are the same names, so that
# nothing is declared without being exported or exported without a
# declaration: vormask/fontconfig.h and include/exports.txt (the library's
# 48), vormask/compat.h and include/exports-compat.txt (the compat copy's
# functions beyond them).
#   header_exports.sh LIB SOURCE_DIR BINARY_DIR
set -euo pipefail
src=$2 bin=$3
cc=${CC:-cc}
command -v "$cc" >/dev/null || { echo "no C compiler"; exit 77; }
# Preprocessed, pragmas dropped, one declaration per line; a function declaration is one
# whose first parenthesis, attributes aside, follows its name.  Only the
# header's own declarations count, not those of the headers it includes.
declared_in() {
  "$cc" -E -I"$src/include" -I"$bin/include" "$src/include/vormask/$1" |
    awk -v header="$1" '/^# [0-9]+ "/ { mine = index($3, "vormask/" header "\"") > 0; next }
                        mine' |
    grep -v '^ *#' | tr '\n' ' ' | tr ';{}' '\n\n\n' |
    sed -E 's/__attribute__ *\(\([^)]*\)\)//g' |
    grep -v '^ *typedef' |
    sed -nE 's/^[^(]*[^A-Za-z0-9_(]([A-Za-z_][A-Za-z0-9_]*) *\(.*/\1/p' | sort
}
status=0
for pair in fontconfig.h:exports.txt compat.h:exports-compat.txt; do
  header=${pair%%:*} list=${pair#*:}
  declared=$(declared_in "$header")
  listed=$(sort "$src/include/$list")
  only_listed=$(comm -13 <(echo "$declared") <(echo "$listed"))
  only_declared=$(comm -23 <(echo "$declared") <(echo "$listed"))
  if [ -n "$only_listed" ]; then
    echo "in include/$list but not declared in $header:"; echo "$only_listed"; status=1
  fi
  if [ -n "$only_declared" ]; then
    echo "declared in $header but not in include/$list:"; echo "$only_declared"; status=1
  fi
  [ -n "$declared" ] || { echo "no function declarations found in $header"; status=1; }
done
exit $status
