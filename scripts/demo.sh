#!/usr/bin/env bash
# The main job: build vormask, register the machine's fonts in a demo
# profile under the build tree (never the user's own), and ask the tool
# the questions a user of font tools asks.
#   scripts/demo.sh [BUILD_DIR]
# BUILD_DIR (default: build-demo) is the demo's own, configured without the
# tests; CI builds in directories of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-demo}
case $dir in /*) ;; *) dir=$PWD/$dir ;; esac
log=$(mktemp)
trap 'rm -f "$log"' EXIT

caption() { printf '\n== %s\n' "$*"; }
# Runs a quiet step; its output is shown only when it fails.
quietly() {
  if ! "$@" >"$log" 2>&1; then
    cat "$log"
    exit 1
  fi
}

caption "Installing what the build and the demo need (Debian packages)"
quietly bash scripts/install-deps.sh build fonts-dejavu-core fonts-liberation2 fonts-urw-base35
caption "Building the library and the vormask tool in ${1:-build-demo}/"
quietly bash scripts/configure.sh "$dir" -DVORMASK_BENCH=OFF -DBUILD_TESTING=OFF
quietly cmake --build "$dir" -j"$(nproc)" --target vormask_tool

demo=$dir/demo-profile
rm -rf "$demo"
mkdir -p "$demo"
# The registration, the cache profile and any temporary file stay in the
# demo profile's directory.
export HOME=$demo TEMP=$demo USER_INI=$demo/user.ini
unset XDG_CONFIG_HOME
vormask=$dir/vormask

run() {
  local shown=""
  for a in "$@"; do
    case $a in *[\ \"]*) shown+=" '$a'" ;; *) shown+=" $a" ;; esac
  done
  printf '$ vormask%s\n' "$shown"
  local status=0
  "$vormask" "$@" || status=$?
  [ "$status" -eq 0 ] || printf '(exit status %d)\n' "$status"
}

caption "Versions"
run --version
caption "Registering the machine's fonts (rows: added KEY PATH; then the counts)"
run fonts add /usr/share/fonts >"$log"
head -n 4 "$log"
echo "..."
tail -n 1 "$log"
caption "Which face does a program asking for \"DejaVu Sans:bold\" get, and why?"
run match --explain "DejaVu Sans:bold"
caption "Helvetica is not installed: what stands in for it?"
run match "Helvetica:italic"
caption "Names from other systems and from PDF files, as programs pass them on"
run match --batch <<'EOF'
Arial:bold
Times New Roman:italic
Georgia
Consolas
Arial\-BoldMT
TimesNewRomanPS\-BoldItalicMT
EOF
caption "DejaVu has no italic and no light face: the nearest ones"
run match "DejaVu Sans:italic"
run match "DejaVu Sans:light"
caption "A name that nothing fits"
run match "No Such Family"
caption "The faces listed for \"Liberation\" (FILE, INDEX, FAMILY, STYLE)"
run list "Liberation"
caption "The sorted candidates for \"Nimbus Roman:bold\""
run sort "Nimbus Roman:bold"
caption "How a font name is read"
run parse "Liberation Sans-12:bold:slant=100"
caption "A font file described without registering it"
run query --char U+20AC /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
caption "Where the cache profile is"
run cache
caption "A specimen sheet"
run specimen -o "$demo/specimen.png" "DejaVu Sans" "DejaVu Serif:bold" "Liberation Mono" \
  "Nimbus Sans:italic" "Helvetica:bold" "Courier"

caption "Query the demo profile yourself"
printf 'HOME=%q TEMP=%q USER_INI=%q %q match "DejaVu Serif:italic"\n' \
  "$demo" "$demo" "$demo/user.ini" "$vormask"
