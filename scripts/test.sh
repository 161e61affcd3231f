#!/usr/bin/env bash
# Builds into DIR (default: build) with the tests, whatever DIR was
# configured with before, and runs the whole test suite; a suite that
# holds no test fails.
#   scripts/test.sh [DIR] [extra cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
bash scripts/configure.sh "$dir" "$@" -DBUILD_TESTING=ON
cmake --build "$dir" -j"$(nproc)"
ctest --test-dir "$dir" --output-on-failure --no-tests=error -j"$(nproc)"
