#!/usr/bin/env bash
# Runs the Windows tests of build folder $1 under wine64, once with the
# Japanese code page 932 and once with the Western code page 1252, on one
# virtual display and with one wineserver kept alive for the whole run;
# then installs the release silently, checks it and uninstalls it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
. "$root/scripts/xvfb.sh"
. "$root/scripts/wine-env.sh" "$build"

# The window tests need a screen large enough for the main window at twice
# the design's text size.
mkdir -p "$build/xvfb"
xvfb_pid=""
cleanup() {
  wineserver -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
start_xvfb "$build/xvfb" 1280x1024

wineserver -k 2>/dev/null || true  # one left over from elsewhere knows no display
wineserver -p >/dev/null 2>&1
# The first program of a new wineserver starts Wine's own services, which
# live as long as the server and keep the output of whoever started them
# open: a test started first would never seem to end to ctest.
wine cmd /c exit </dev/null >/dev/null 2>&1

# The code page a Windows program sees follows the locale it starts in.
status=0
for run in "932 ja_JP.UTF-8" "1252 C.UTF-8"; do
  set -- $run
  echo "=== Windows tests under wine64, code page $1 ($2) ==="
  pbx_wine_link_fonts "$2"
  LC_ALL=$2 LANG=$2 PBX_EXPECT_CODE_PAGE=$1 \
    ctest --test-dir "$build" --output-on-failure -j "$(nproc)" || status=1
done

echo "=== The Windows release: silent install, check, uninstall ==="
"$root/scripts/windows-release-test.sh" "$build" || status=1
exit $status
