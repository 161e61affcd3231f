#!/usr/bin/env bash
# Builds the font name parser's libFuzzer target with clang in a build
# directory of its own and runs it for a bounded time.
#
#   scripts/fuzz.sh SECONDS [BUILD_DIR]
#
# Exit status: 0 when the run ends without a finding, non-zero when the
# target crashed, leaked or failed a check (the input is left in
# BUILD_DIR/fuzz-artifacts), 2 on bad usage, 77 when clang or its
# libFuzzer runtime is missing.
# Installs nothing; new inputs go to a temporary corpus, never into the
# committed one.
set -euo pipefail

usage() {
  echo "usage: $0 SECONDS [BUILD_DIR]" >&2
  exit 2
}

[[ $# -ge 1 && $# -le 2 ]] || usage
seconds=$1
[[ $seconds =~ ^[0-9]+$ && $seconds -gt 0 ]] || {
  echo "$0: SECONDS must be a positive whole number, not '$seconds'" >&2
  exit 2
}

root=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-${TMPDIR:-/tmp}/vormask-fuzz-build}
cc=${CLANG:-clang}
cxx=${CLANGXX:-clang++}
if ! command -v "$cxx" >/dev/null || ! command -v "$cc" >/dev/null; then
  echo "$0: $cc/$cxx not found; fuzzing skipped" >&2
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/vormask-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Debian ships the libFuzzer runtime apart from clang.
probe='extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }'
if ! echo "$probe" | "$cxx" -x c++ -fsanitize=fuzzer,address,undefined - -o "$work/probe" 2>/dev/null; then
  echo "$0: $cxx cannot link libFuzzer targets (on Debian: libclang-rt-14-dev); fuzzing skipped" >&2
  exit 77
fi

cmake -S "$root" -B "$build" \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVORMASK_FUZZ=ON -DVORMASK_SANITIZE=ON -DVORMASK_BENCH=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target name_parse_fuzzer -j"$(nproc)"

mkdir "$work/corpus"
artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"

# The first corpus directory receives the new inputs.  libFuzzer's own
# failure status is 77, which callers would read as "skipped".
"$build/fuzz/name_parse_fuzzer" \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -error_exitcode=1 -timeout_exitcode=1 \
  -dict="$root/fuzz/name_parse.dict" \
  -artifact_prefix="$artifacts/" \
  "$work/corpus" "$root/fuzz/corpus/name_parse"
