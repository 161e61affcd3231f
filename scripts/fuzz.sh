#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in a build directory of its own
# and runs each for a bounded time.
#
#   scripts/fuzz.sh SECONDS [BUILD_DIR [TARGET...]]
#
# TARGET is one of the targets below (default: all of them, one after the
# other, SECONDS each).
# Exit status: 0 when the run ends without a finding, non-zero when the
# target crashed, leaked or failed a check (the input is left in
# BUILD_DIR/fuzz-artifacts), 2 on bad usage, 77 when clang or its
# libFuzzer runtime is missing.
# Installs nothing; new inputs go to a temporary corpus, never into the
# committed one.
set -euo pipefail

all_targets=(name_parse charset_parse lang_set_parse cache_record font_bytes store_bytes
  match_request name_unparse pattern_format)

usage() {
  echo "usage: $0 SECONDS [BUILD_DIR [TARGET...]]; targets: ${all_targets[*]}" >&2
  exit 2
}

[[ $# -ge 1 ]] || usage
seconds=$1
[[ $seconds =~ ^[0-9]+$ && $seconds -gt 0 ]] || {
  echo "$0: SECONDS must be a positive whole number, not '$seconds'" >&2
  exit 2
}

root=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-${TMPDIR:-/tmp}/vormask-fuzz-build}
case $build in /*) ;; *) build=$PWD/$build ;; esac
targets=("${@:3}")
[[ ${#targets[@]} -gt 0 ]] || targets=("${all_targets[@]}")
for target in "${targets[@]}"; do
  [[ " ${all_targets[*]} " == *" $target "* ]] || {
    echo "$0: no fuzz target '$target'; targets: ${all_targets[*]}" >&2
    exit 2
  }
done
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

bash "$root/scripts/configure.sh" "$build" \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORMASK_WERROR=ON \
  -DVORMASK_FUZZ=ON -DVORMASK_SANITIZE=ON -DVORMASK_BENCH=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/%/_fuzzer}"

artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"

# The first corpus directory receives the new inputs.  libFuzzer's own
# failure status is 77, which callers would read as "skipped".
for target in "${targets[@]}"; do
  # The round trip of names runs on the name parser's corpus and words.
  inputs=$target
  [[ $target != name_unparse ]] || inputs=name_parse
  corpora=("$root/fuzz/corpus/$inputs")
  [[ $target != font_bytes ]] || corpora+=("$root/tests/fonts/bad")
  options=(-rss_limit_mb=2048)
  [[ ! -f $root/fuzz/$inputs.dict ]] || options+=(-dict="$root/fuzz/$inputs.dict")
  # A font's bytes must not buy memory: no block above the bound the
  # library gives FreeType (64 MiB), and the process may grow little
  # beyond what the sanitizers and the corpus take (AddressSanitizer's
  # quarantine of freed blocks kept at 32 MiB).
  quarantine=()
  if [[ $target == font_bytes ]]; then
    options=(-rss_limit_mb=256 -malloc_limit_mb=64)
    quarantine=(ASAN_OPTIONS="quarantine_size_mb=32${ASAN_OPTIONS:+:$ASAN_OPTIONS}")
  fi
  mkdir "$work/$target"
  echo "fuzzing $target for $seconds s"
  env "${quarantine[@]}" "$build/fuzz/${target}_fuzzer" \
    -max_total_time="$seconds" -timeout=10 -max_len=65536 \
    -error_exitcode=1 -timeout_exitcode=1 -print_final_stats=1 \
    "${options[@]}" -artifact_prefix="$artifacts/$target-" \
    "$work/$target" "${corpora[@]}"
  echo "fuzzed $target for $seconds s: no finding"
done
