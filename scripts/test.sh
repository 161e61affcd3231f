#!/usr/bin/env bash
# Builds into DIR (default: build) and runs the whole test suite.
#   scripts/test.sh [DIR] [extra cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
bash scripts/configure.sh "$dir" "$@"
cmake --build "$dir" -j"$(nproc)"
ctest --test-dir "$dir" --output-on-failure -j"$(nproc)"
