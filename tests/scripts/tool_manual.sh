#!/usr/bin/env bash
# vormask(1) names every command and every long option that the tool's own
# help lists, so that the manual cannot fall behind the tool; and the exit
# codes the help documents are those the commands give.
#   tool_manual.sh LIBRARY SOURCE_DIR BUILD_DIR
set -euo pipefail
page=$2/man/vormask.1
tool=$3/vormask
fonts_writer=$3/tests/write_fixture_fonts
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

# The exit codes, in a private profile with fonts registered.
work=$(mktemp -d "${TMPDIR:-/tmp}/vormask-tool-manual.XXXXXX")
trap 'rm -rf "$work"' EXIT
export HOME=$work TEMP=$work USER_INI=$work/user.ini
unset XDG_CONFIG_HOME
mkdir "$work/fonts"
"$fonts_writer" "$work/fonts" >/dev/null
"$tool" fonts add "$work/fonts" >/dev/null
cp "$(type -P true)" "$work/setuid"
chmod 4755 "$work/setuid"
# "CODE TEXT" for each code of the help's list, its lines joined.
codes=$("$tool" --help | sed -n '/^exit codes:/,$p' | sed 1d |
  awk '/^  [0-9]/ { if (entry) print entry; entry = $0; next } { entry = entry " " $0 }
       END { print entry }' | sed -E 's/^ +//; s/ +/ /g')
# CODE|WORDS|COMMAND: the help gives CODE with WORDS (for exec, its own
# help: "CODE WORDS"), and COMMAND exits with CODE.
while IFS='|' read -r code words command; do
  read -ra args <<<"$command"
  if [ "${args[0]}" = exec ]; then
    documented=$("$tool" exec --help | tr '\n' ' ' | grep -c -- "$code $words" || true)
  else
    documented=$(grep -c -- "^$code .*$words" <<<"$codes" || true)
  fi
  [ "$documented" -gt 0 ] || { echo "--help does not give $code for $words"; status=1; }
  actual=0
  "$tool" "${args[@]}" >/dev/null 2>&1 || actual=$?
  [ "$actual" -eq "$code" ] || { echo "vormask $command exits $actual, documented $code ($words)"; status=1; }
done <<CASES
1|refused font name|match Sans:file=x
1|refused font name|list Sans:file=x
1|refused font name|sort Sans:file=x
1|refused font name|specimen -o $work/specimen.png Sans:file=x
2|parse of a refused font name|parse Sans:file=x
1|not found|query $work/absent.ttf
2|unknown command|no-such-command
5|no face fits|match No-Such-Family
125|refused|exec -- $work/setuid
125|refused|exec --check -- $work/setuid
CASES
exit $status
