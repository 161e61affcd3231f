#!/usr/bin/env bash
# Every manual page in man/ formats without a warning from man or groff.
#   man_pages.sh LIB SOURCE_DIR BINARY_DIR
set -euo pipefail
src=$2
command -v man >/dev/null || { echo "man not found (Debian: man-db)"; exit 77; }
status=0
for page in "$src"/man/*.[1-8]; do
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || { echo "$page: man failed"; status=1; }
  if [ -n "$warnings" ]; then echo "$page:"; echo "$warnings"; status=1; fi
done
exit $status
