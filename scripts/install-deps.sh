#!/usr/bin/env bash
# Installs the Debian packages that building, running or testing needs and
# that this machine lacks. Usage: install-deps.sh run|test|windows|deb|wasm
#   run: also help2man and gzip, with which the build writes the manual pages.
#   test: also the ja_JP.UTF-8 and en_US.UTF-8 locales, under which the
#   window tests check Qt's own texts in each language, and glibc's
#   translations (libc-l10n), the system's reasons in pbx's Japanese
#   lines; the tools that read
#   what packaging/linux installs (man, bash, zsh, fish, AppStream,
#   shared-mime-info through xdg-mime, desktop-file-validate).
#   deb: what 'make deb' needs (dpkg-dev and file for the dependencies,
#   lintian); scripts/deb-test.sh also installs the test list.
#   windows: the mingw-w64 cross compilers, wine64 (never wine32 or any
#   i386 package: this host cannot run 32-bit code), NSIS, and the
#   ja_JP.UTF-8 locale that Wine needs for Japanese file names.
#   wasm: emscripten (its compilers and JavaScript modules) and node, which
#   runs pbx built with it.
#   web: the same for the web page's engine, npm for the page's own
#   dependencies, python3, which serves the page, and the three engines its
#   tests run in, with a Japanese font: Chromium, Firefox ESR, and WebKitGTK
#   (its WebDriver and MiniBrowser, on a virtual display: xvfb, xauth).
set -euo pipefail

run_pkgs=(g++ make cmake ninja-build pkg-config qt6-base-dev libxkbcommon-dev
          fonts-ipafont-gothic qt6-translations-l10n help2man gzip)
test_pkgs=("${run_pkgs[@]}" libgtest-dev libgmock-dev xvfb xauth imagemagick
           clang libclang-rt-14-dev xdotool x11-utils locales libc-l10n man-db
           bash-completion zsh fish appstream shared-mime-info xdg-utils
           libfile-mimeinfo-perl desktop-file-utils python3 clang-format clang-tidy)
deb_pkgs=("${run_pkgs[@]}" dpkg-dev file lintian)
windows_pkgs=(make cmake ninja-build g++-mingw-w64-x86-64-posix
              g++-mingw-w64-i686-posix binutils-mingw-w64-x86-64
              binutils-mingw-w64-i686 wine64 wine
              fonts-wine googletest locales xvfb xauth xdotool imagemagick
              fonts-ipafont-gothic nsis zip python3)
wasm_pkgs=(make cmake ninja-build emscripten nodejs)
web_pkgs=(make cmake ninja-build emscripten nodejs npm python3 chromium
          firefox-esr webkit2gtk-driver libwebkit2gtk-4.1-0 xvfb xauth
          fonts-ipafont-gothic)

case "${1:-test}" in
  run) want=("${run_pkgs[@]}") ;;
  test) want=("${test_pkgs[@]}") ;;
  windows) want=("${windows_pkgs[@]}") ;;
  deb) want=("${deb_pkgs[@]}") ;;
  wasm) want=("${wasm_pkgs[@]}") ;;
  web) want=("${web_pkgs[@]}") ;;
  *) echo "usage: $0 run|test|windows|deb|wasm|web" >&2; exit 2 ;;
esac

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

missing=()
for p in "${want[@]}"; do
  # A node from elsewhere (NodeSource's) brings its own npm, and conflicts
  # with Debian's.
  if [ "$p" = npm ] && command -v npm >/dev/null; then continue; fi
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

need_locale() {  # need_locale LANGUAGE_TERRITORY
  if ! locale -a 2>/dev/null | grep -qx "$1.utf8"; then
    echo "Generating the $1.UTF-8 locale"
    $sudo localedef -i "$1" -f UTF-8 "$1.UTF-8"
  fi
}
case "${1:-test}" in
  windows) need_locale ja_JP ;;
  test) need_locale ja_JP; need_locale en_US ;;
esac
exit 0
