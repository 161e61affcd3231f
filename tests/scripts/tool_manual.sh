#!/usr/bin/env bash
# vormask(1) names every command and every long option that the tool's own
# help lists, so that the manual cannot fall behind the tool.
#   tool_manual.sh LIBRARY SOURCE_DIR BUILD_DIR
set -euo pipefail
page=$2/man/vormask.1
tool=$3/vormask
[ -x "$tool" ] || { echo "no tool at $tool"; exit 77; }
# The page as text, with troff's escaped dashes plain.
text=$(sed 's/\\-/-/g; s/\\f[BIRP]//g' "$page")
status=0
while read -r first second _; do
  command=("$first")
  case $first in fonts|lang) command+=("$second") ;; esac
  grep -q -- "${command[*]}" <<<"$text" || { echo "vormask.1 lacks the command ${command[*]}"; status=1; }
  for option in $("$tool" "${command[@]}" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    grep -q -- "$option" <<<"$text" || { echo "vormask.1 lacks ${command[*]} $option"; status=1; }
  done
done < <("$tool" --help | sed -n '/^commands:/,/^$/p' | sed '1d;$d')
exit $status
