#!/usr/bin/env bash
# Runs the Windows test suites of build folder $1 under wine64, once with
# the Japanese code page 932 and once with the Western code page 1252, with
# one wineserver kept alive for the whole run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
. "$root/scripts/wine-env.sh" "$build"

wineserver -p >/dev/null 2>&1 || true  # one may run already
trap 'wineserver -k 2>/dev/null || true' EXIT
# The first program of a new wineserver starts Wine's own services, which
# live as long as the server and keep the output of whoever started them
# open: a test started first would never seem to end to ctest.
wine cmd /c exit </dev/null >/dev/null 2>&1

# The code page a Windows program sees follows the locale it starts in.
status=0
for run in "932 ja_JP.UTF-8" "1252 C.UTF-8"; do
  set -- $run
  echo "=== Windows tests under wine64, code page $1 ($2) ==="
  LC_ALL=$2 LANG=$2 PBX_EXPECT_CODE_PAGE=$1 \
    ctest --test-dir "$build" --output-on-failure -j "$(nproc)" || status=1
done
exit $status
