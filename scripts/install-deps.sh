#!/usr/bin/env bash
# Installs what building and testing vormask need on Debian 12, skipping
# what is already there.  Extra package names may be given as arguments.
set -euo pipefail
packages=(g++ clang cmake make pkg-config git libfreetype-dev libsqlite3-dev
          libgtest-dev libgmock-dev libbenchmark-dev sqlite3 binutils locales
          libclang-rt-14-dev "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
