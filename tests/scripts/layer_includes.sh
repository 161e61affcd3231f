#!/usr/bin/env bash
# The build keeps each folder of the library from seeing the headers of the
# folders above it, but a quoted include is looked up beside the including
# file first, so a relative path ("../catalogue/x.hh") or a bare name would
# slip past it.  Every quoted include in the library names its folder,
# nothing anywhere climbs out of its own directory, and only platform/
# includes SQLite.
#   layer_includes.sh LIB SOURCE_DIR BINARY_DIR
set -euo pipefail
src=$2
cd "$src"
status=0
climbing=$(grep -rnE '#include "[^"]*\.\./' base platform src tools tests bench fuzz || true)
if [ -n "$climbing" ]; then
  echo "includes that climb out of their directory:"; echo "$climbing"; status=1
fi
bare=$(grep -rnE '#include "[^"/]*"' base platform src || true)
if [ -n "$bare" ]; then
  echo "library includes without their folder:"; echo "$bare"; status=1
fi
# SQLite is the platform's own: above it, stores are reached through its
# services.
sqlite=$(grep -rnE '#include [<"](sqlite3\.h|platform/store_file\.hh)[>"]' src compat || true)
if [ -n "$sqlite" ]; then
  echo "SQLite used outside platform/:"; echo "$sqlite"; status=1
fi
exit $status
