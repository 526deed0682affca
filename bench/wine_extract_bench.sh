#!/usr/bin/env bash
# Times pbx.exe extract under wine64 against the native pbx extract on the
# same archive of 8191 files of 1-4 KiB, each run into a new folder.
#
#   bench/wine_extract_bench.sh [BUILD_DIR] [WINDOWS_BUILD_DIR]
#                                (default: build and build-win)
#
# Environment: RUNS (timed runs each, default 5), WORK (scratch folder,
# default a new one under /var/tmp). Prints every run, the medians with
# their spread, and the ratio of the medians. There is no target: Wine looks
# names up without regard to case, so each new file costs it a scan of the
# folder, which a real Windows does not pay.
set -euo pipefail

. "$(dirname "$0")/timing.sh"
. "$(dirname "$0")/small_files.sh"
bench_setup "${1:-}"
win_build=$(bench_dir "${2:-build-win}")
pbx_exe=$win_build/cli/pbx.exe
[ -f "$pbx_exe" ] || { echo "wine_extract_bench: no $pbx_exe (cmake --build $win_build)" >&2; exit 1; }
. "$root/scripts/wine-env.sh" "$win_build"
trap 'wineserver -k 2>/dev/null || true; bench_remove_scratch' EXIT
wineserver -p >/dev/null 2>&1 || true  # one server for every run

echo "Preparing the archive in $work ..."
make_small_archive "$work" "$pbx"
"$pbx" extract -o "$work/check.native" "$work/small.pbx"
LC_ALL=C.UTF-8 wine "$pbx_exe" extract -o "$work/check.wine" "$work/small.pbx" >/dev/null 2>&1 </dev/null
diff -r "$work/check.native" "$work/check.wine" >/dev/null || { echo "outputs differ" >&2; exit 1; }
rm -rf "$work"/check.*
sync

compare native '"$pbx" extract -o "$out" "$work/small.pbx"' \
        wine64 'LC_ALL=C.UTF-8 wine "$pbx_exe" extract -o "$out" "$work/small.pbx" 2>/dev/null </dev/null'
report native wine64
printf '\nratio of the medians, pbx.exe under wine64 / native pbx: %sx\n' "$(ratio wine64 native)"
