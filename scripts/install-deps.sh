#!/usr/bin/env bash
# Installs what one kind of work on vormask needs on Debian 12, skipping
# what is already there.
#
#   scripts/install-deps.sh [GROUP | PACKAGE]...
#
# Groups (default: build):
#   build    compile the library and the tool
#   test     build, plus the test suite and its script checks
#   package  build, plus the Debian packages (cpack, dpkg-shlibdeps)
#   fuzz     build, plus clang and its libFuzzer runtime
#   bench    build, plus Google Benchmark and gnuplot
#   docs     graphviz, to render the diagrams in docs/
#   data     Python and Unicode CLDR, to regenerate the languages' characters
# Any other argument is taken as a Debian package name.
set -euo pipefail

group_packages() {
  case $1 in
    # The tool writes JSON with jansson and specimen sheets with libpng; the
    # scripts build with Ninja (make still serves the examples).
    build) echo g++ cmake ninja-build make pkg-config libfreetype-dev libsqlite3-dev libelf-dev \
             libjansson-dev libpng-dev ;;
    # The client tests run poppler, libgd and pango programs on these fonts;
    # the real-font matching table registers all of them.  xetex comes from
    # texlive-binaries alone (12 MB; texlive-xetex is 104 MB of TeX that its
    # test does not need); urxvt and Tk's wish run under Xvfb.
    test) echo libgtest-dev libgmock-dev sqlite3 binutils locales valgrind man-db \
            poppler-utils libgd-dev libpangoft2-1.0-0 imagemagick ghostscript qtbase5-dev graphviz \
            texlive-binaries rxvt-unicode xvfb tk8.6 \
            fonts-dejavu-core fonts-dejavu-extra fonts-liberation fonts-liberation2 \
            fonts-urw-base35 fonts-noto-core fonts-noto-cjk fonts-freefont-ttf \
            fonts-ipafont-gothic fonts-nanum fonts-arphic-uming ;;
    package) echo dpkg-dev file ;;
    fuzz) echo clang libclang-rt-14-dev ;;
    # The scale benchmark's plot is drawn with gnuplot.
    bench) echo libbenchmark-dev gnuplot-nox ;;
    docs) echo graphviz ;;
    # tools/lang_charsets.py writes compat/lang_charset_data.inc from CLDR.
    data) echo python3 unicode-cldr-core ;;
    *) return 1 ;;
  esac
}

[ $# -gt 0 ] || set -- build
packages=()
for arg in "$@"; do
  if names=$(group_packages "$arg"); then
    case $arg in docs | data) ;; *) names="$(group_packages build) $names" ;; esac
    read -ra group <<<"$names"
    packages+=("${group[@]}")
  else
    packages+=("$arg")
  fi
done

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
