#!/usr/bin/env bash
# The library, and its compat copy with the compat layer, run no code of
# their own when loaded and need no C++ runtime: no static initialisers, no
# destructors registered at load, no libstdc++.
#   runtime_free.sh LIB SOURCE_DIR BINARY_DIR
set -euo pipefail
lib=$1 bin=$3
# The sanitizer runtimes bring their own initialisers and libstdc++.
if grep -q '^VORMASK_SANITIZE:BOOL=ON' "$bin/CMakeCache.txt" 2>/dev/null; then
  echo "sanitized build: not checked"; exit 77
fi
command -v readelf >/dev/null && command -v nm >/dev/null || { echo "binutils not found"; exit 77; }
status=0
for lib in "$lib" "$bin/compat/libfontconfig.so.1"; do
  if readelf -d "$lib" | grep -E 'NEEDED' | grep -q 'libstdc++'; then
    echo "$lib: libstdc++ is among the needed libraries:"; readelf -d "$lib" | grep NEEDED; status=1
  fi
  if nm "$lib" 2>/dev/null | grep -E '_GLOBAL__sub_I_|_GLOBAL__sub_D_'; then
    echo "$lib: static initialisers or destructors found"; status=1
  fi
  if nm -D --undefined-only "$lib" | grep -E '__cxa_atexit|__cxa_guard|_Znw|_Znam|_ZdlPv|__gxx_personality|__cxa_throw'; then
    echo "$lib: the library uses the C++ runtime"; status=1
  fi
  if readelf -S "$lib" | grep -qE '\.ctors|\.dtors'; then
    echo "$lib: the library has .ctors/.dtors sections"; status=1
  fi
  # crtbegin's frame_dummy is the one entry the toolchain itself puts there.
  size=$(readelf -S -W "$lib" | sed 's/^ *\[ *[0-9]*\] *//' | awk '$1 == ".init_array" {print $5}')
  if [ -n "$size" ] && [ $((16#$size)) -gt 8 ]; then
    echo "$lib: .init_array holds more than the toolchain's own entry (0x$size bytes)"; status=1
  fi
done
exit $status
