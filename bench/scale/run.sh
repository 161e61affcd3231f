#!/bin/bash
# Builds catalogues of the installed fonts ("real", left out when there are
# none) and of 1,000, 3,000 and 10,000 faces, and measures each
# figure and its floor in fresh processes; prints the median and range of
# each and writes them to DATA (one line per size and figure:
# faces figure median min max, and one line "faces set NAME" per size),
# which plot.gp draws.
#   bench/scale/run.sh SCALE_PROGRAM DATA [RUNS] [SIZES...]
# The page cache is warm: each catalogue is loaded once before measuring.
set -euo pipefail
program=${1:?usage: run.sh SCALE_PROGRAM DATA [RUNS] [SIZES...]}
data=${2:?usage: run.sh SCALE_PROGRAM DATA [RUNS] [SIZES...]}
runs=${3:-7}
shift $(( $# >= 3 ? 3 : 2 ))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(real 1000 3000 10000)
work=$(mktemp -d "${TMPDIR:-/tmp}/vormask-scale.XXXXXX")
trap 'rm -rf "$work"' EXIT

# median, min and max of the numbers on standard input
stats() { sort -g | awk '{v[NR]=$1} END {m = NR % 2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2;
  printf "%.3f %.3f %.3f\n", m, v[1], v[NR]}'; }

{
  echo "# $(date -u '+%Y-%m-%d %H:%M UTC'), $runs runs each"
  echo "# $(nproc) cores, $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -1)"
  echo "# load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "# faces figure median min max"
} >"$data"
printf "%-7s %-11s %10s  %s\n" faces figure median range
for size in "${sizes[@]}"; do
  dir=$work/$size
  made=0
  "$program" make "$dir" "$size" || made=$?
  if [ "$made" = 3 ]; then echo "$size: no installed fonts, left out"; rm -rf "$dir"; continue; fi
  [ "$made" = 0 ] || exit "$made"
  "$program" run "$dir" warm >/dev/null  # fills the cache and the page cache
  # The installed set is filed under its number of faces.
  label=$size
  [ "$size" != real ] || label=$("$program" run "$dir" faces)
  echo "$label set $size" >>"$data"
  # Each round runs every figure once, so that a figure and its floor see
  # the same state of a shared machine.  A cold run writes a cache of its
  # own, whose pages are flushed before the next figure.
  figures=(cold cold-floor warm warm-floor match list rss rss-base spawn-bare spawn-load spawn-init)
  for _ in $(seq "$runs"); do
    for what in "${figures[@]}"; do
      echo "$what $("$program" run "$dir" "$what")"
      [ "$what" != cold ] || sync
    done
  done >"$work/runs"
  for what in "${figures[@]}"; do
    read -r median low high < <(awk -v w="$what" '$1 == w {print $2}' "$work/runs" | stats)
    echo "$label $what $median $low $high" >>"$data"
    printf "%-7s %-11s %10s  [%s .. %s]\n" "$label" "$what" "$median" "$low" "$high"
  done
  rm -rf "$dir"
done
echo "# load average at end: $(cut -d' ' -f1-3 /proc/loadavg)" >>"$data"
