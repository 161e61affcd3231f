#!/usr/bin/env bash
# Configures a build directory of vormask with Ninja when the directory is
# new (one configured before keeps its generator), then with the options
# given.  Relative directories are taken from the source tree.
#   scripts/configure.sh DIR [cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
shift
generator=()
[ -f "$dir/CMakeCache.txt" ] || generator=(-G Ninja)
cmake -S . -B "$dir" "${generator[@]}" "$@"
