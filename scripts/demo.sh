#!/usr/bin/env bash
# The main job: build vormask, register some of the machine's fonts in a
# demo profile (never the user's own), and ask the tool real questions.
#   scripts/demo.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
bash scripts/install-deps.sh build fonts-dejavu-core fonts-liberation2 fonts-urw-base35
cmake -S . -B "$dir" -DVORMASK_BENCH=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build "$dir" -j"$(nproc)" --target vormask_tool >/dev/null

demo=$PWD/$dir/demo-profile
rm -rf "$demo"
mkdir -p "$demo"
export HOME=$demo TEMP=$demo USER_INI=$demo/user.ini
unset XDG_CONFIG_HOME
vormask=$PWD/$dir/vormask

run() {
  local shown=""
  for a in "$@"; do
    case $a in *" "*) shown+=" \"$a\"" ;; *) shown+=" $a" ;; esac
  done
  printf '\n$ vormask%s\n' "$shown"
  local status=0
  "$vormask" "$@" || status=$?
  [ "$status" -eq 0 ] || printf '(exit status %d)\n' "$status"
}

fonts=()
for d in /usr/share/fonts/truetype/dejavu /usr/share/fonts/truetype/liberation2 \
         /usr/share/fonts/opentype/urw-base35; do
  [ -d "$d" ] && fonts+=("$d")
done

run --version
run fonts add "${fonts[@]}"
run catalog
run match "DejaVu Sans:bold"
run match "Liberation Serif:italic"
run match "Nimbus Mono PS:bold:slant=100"
run match "serif:bold"
run match "DejaVu Sans Mono-12"
run match "No Such Family"
run list "Liberation"
run sort "DejaVu Serif:weight=200"
