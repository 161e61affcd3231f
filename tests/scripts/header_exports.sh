#!/usr/bin/env bash
# The export list and the functions the public header declares are the
# same names, so that nothing is declared without being exported or
# exported without a declaration.
#   header_exports.sh LIB SOURCE_DIR BINARY_DIR
set -euo pipefail
src=$2 bin=$3
cc=${CC:-cc}
command -v "$cc" >/dev/null || { echo "no C compiler"; exit 77; }
# Preprocessed, pragmas dropped, one declaration per line; a function declaration is one
# whose first parenthesis, attributes aside, follows its name.
declared=$("$cc" -E -P -I"$src/include" -I"$bin/include" "$src/include/vormask/fontconfig.h" |
  grep -v '^ *#' | tr '\n' ' ' | tr ';{}' '\n\n\n' |
  sed -E 's/__attribute__ *\(\([^)]*\)\)//g' |
  grep -v '^ *typedef' |
  sed -nE 's/^[^(]*[^A-Za-z0-9_(]([A-Za-z_][A-Za-z0-9_]*) *\(.*/\1/p' | sort)
listed=$(sort "$src/include/exports.txt")
status=0
only_listed=$(comm -13 <(echo "$declared") <(echo "$listed"))
only_declared=$(comm -23 <(echo "$declared") <(echo "$listed"))
if [ -n "$only_listed" ]; then
  echo "in include/exports.txt but not declared in the public header:"; echo "$only_listed"; status=1
fi
if [ -n "$only_declared" ]; then
  echo "declared in the public header but not in include/exports.txt:"; echo "$only_declared"; status=1
fi
[ -n "$declared" ] || { echo "no function declarations found in the public header"; status=1; }
exit $status
