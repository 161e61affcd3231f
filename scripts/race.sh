#!/usr/bin/env bash
# Runs the race and kill tests for longer than the test suite does:
#
#   scripts/race.sh ROUNDS [BUILD_DIR]
#
# ROUNDS scales every loop of tests/races_test.cc (the suite runs 3:
# 30 file-change rounds under 3 loaders, 3 registration rounds, 30 kills
# of a load and 30 of a registration, 30 forks in a signal handler during
# loads; the loads near the descriptor limit, 7 limits at 5,000 fonts, do
# not scale) and the registration races of
# tests/registration_test.cc (6 add-and-remove rounds, 12 kills of a batch).  The random seed is printed; set
# VORMASK_RACE_SEED to replay it.  Exit status: the test program's, 2 on
# bad usage.
set -euo pipefail

usage() {
  echo "usage: $0 ROUNDS [BUILD_DIR]" >&2
  exit 2
}
[[ $# -ge 1 && $# -le 2 ]] || usage
rounds=$1
[[ $rounds =~ ^[0-9]+$ && $rounds -gt 0 ]] || {
  echo "$0: ROUNDS must be a positive whole number, not '$rounds'" >&2
  exit 2
}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-$root/build}
for test in races_test registration_test; do
  [[ -x $build/tests/$test ]] || {
    echo "$0: no $build/tests/$test; build the tests first" >&2
    exit 2
  }
done
VORMASK_RACE_ROUNDS=$rounds "$build/tests/races_test"
VORMASK_RACE_ROUNDS=$rounds "$build/tests/registration_test" --gtest_filter='RegistrationRaces.*'
