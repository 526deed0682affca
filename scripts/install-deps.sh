#!/usr/bin/env bash
# Installs the Debian packages that building, running or testing needs and
# that this machine lacks. Usage: install-deps.sh run|test|windows
#   windows: the mingw-w64 cross compilers, wine64 (never wine32 or any
#   i386 package: this host cannot run 32-bit code), NSIS, and the
#   ja_JP.UTF-8 locale that Wine needs for Japanese file names.
set -euo pipefail

run_pkgs=(g++ make cmake ninja-build pkg-config qt6-base-dev libxkbcommon-dev
          fonts-ipafont-gothic)
test_pkgs=("${run_pkgs[@]}" libgtest-dev libgmock-dev xvfb xauth imagemagick
           clang libclang-rt-14-dev xdotool x11-utils python3)
windows_pkgs=(make cmake ninja-build g++-mingw-w64-x86-64-posix
              g++-mingw-w64-i686-posix binutils-mingw-w64-x86-64
              binutils-mingw-w64-i686 wine64 wine
              fonts-wine googletest locales xvfb xauth xdotool imagemagick
              fonts-ipafont-gothic nsis zip python3)

case "${1:-test}" in
  run) want=("${run_pkgs[@]}") ;;
  test) want=("${test_pkgs[@]}") ;;
  windows) want=("${windows_pkgs[@]}") ;;
  *) echo "usage: $0 run|test|windows" >&2; exit 2 ;;
esac

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

missing=()
for p in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ "${1:-test}" = windows ] && ! locale -a 2>/dev/null | grep -qx 'ja_JP.utf8'; then
  echo "Generating the ja_JP.UTF-8 locale"
  $sudo localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
fi
exit 0
