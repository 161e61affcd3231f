#!/bin/bash
# Builds catalogues of 1,000, 3,000 and 10,000 faces and measures each
# figure and its floor in fresh processes, printing the median and range.
#   bench/scale/run.sh SCALE_PROGRAM [RUNS] [SIZES...]
# The page cache is warm: each catalogue is loaded once before measuring.
set -euo pipefail
program=${1:?usage: run.sh SCALE_PROGRAM [RUNS] [SIZES...]}
runs=${2:-7}
shift $(( $# >= 2 ? 2 : 1 ))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 3000 10000)
work=$(mktemp -d "${TMPDIR:-/tmp}/vormask-scale.XXXXXX")
trap 'rm -rf "$work"' EXIT

# median, min and max of the numbers on standard input
stats() { sort -g | awk '{v[NR]=$1} END {m = NR % 2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2;
  printf "%10.3f  [%.3f .. %.3f]\n", m, v[1], v[NR]}'; }

printf "%-7s %-11s %10s  %s\n" faces figure median range
for size in "${sizes[@]}"; do
  dir=$work/$size
  "$program" make "$dir" "$size"
  "$program" run "$dir" warm >/dev/null  # fills the cache and the page cache
  for what in cold cold-floor warm warm-floor match list rss rss-base; do
    for _ in $(seq "$runs"); do
      "$program" run "$dir" "$what"
      # a cold run leaves the cache filled for the next warm one
    done | stats | sed "s/^/$(printf '%-7s %-11s ' "$size" "$what")/"
  done
  rm -rf "$dir"
done
