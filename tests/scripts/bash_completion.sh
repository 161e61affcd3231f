#!/usr/bin/env bash
# The bash completion offers every command and every option that the tool's
# own help lists, so the two cannot drift apart.
#   bash_completion.sh LIBRARY SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$2
tool=$3/vormask
[ -x "$tool" ] || { echo "no tool at $tool"; exit 77; }
source "$source_dir/tools/vormask.bash"

complete_words() {
  COMP_WORDS=(vormask "$@")
  COMP_CWORD=$(($# ))
  COMPREPLY=()
  _vormask
  printf '%s\n' "${COMPREPLY[@]}"
}

status=0
# Commands: "  fonts add PATH...   summary" lines of vormask --help.
while read -r first second _; do
  if [ "$first" = fonts ] || [ "$first" = lang ]; then
    command=("$first" "$second")
  else
    command=("$first")
  fi
  offered=$(complete_words "${command[@]:0:${#command[@]}-1}" "${command[-1]:0:2}")
  grep -qx -- "${command[-1]}" <<<"$offered" || {
    echo "completion does not offer the command: ${command[*]}"
    status=1
  }
  # Options: the long options of the command's own help.
  for option in $("$tool" "${command[@]}" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    [ "$option" = --help ] && continue
    grep -qx -- "$option" <<<"$(complete_words "${command[@]}" --)" || {
      echo "completion does not offer ${command[*]} $option"
      status=1
    }
  done
done < <("$tool" --help | sed -n '/^commands:/,/^$/p' | sed '1d;$d')
exit $status
