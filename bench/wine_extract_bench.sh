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

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/small_files.sh"
build=$(cd "${1:-build}" && pwd)
win_build=$(cd "${2:-build-win}" && pwd)
runs=${RUNS:-5}
. "$root/scripts/wine-env.sh" "$win_build"

remove_work=0
if [ -n "${WORK:-}" ]; then
  work=$WORK
  mkdir -p "$work"
else
  work=$(mktemp -d /var/tmp/pbx-wine-bench.XXXXXX)
  remove_work=1
fi
cleanup() {
  wineserver -k 2>/dev/null || true
  if ((remove_work)); then rm -rf "$work"; else rm -rf "$work"/out.*; fi
}
trap cleanup EXIT
wineserver -p >/dev/null 2>&1 || true  # one server for every run

echo "Preparing the archive in $work ..."
make_small_archive "$work" "$build/cli/pbx"
sync

seconds() {  # seconds CMD...: runs CMD with no output, prints its time
  local start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1 </dev/null
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN {printf "%.3f\n", b - a}'
}

declare -a native=() wine=()
for ((i = 0; i <= runs; i++)); do  # run 0 warms up and is not counted
  rm -rf "$work"/out.*
  n=$(seconds "$build/cli/pbx" extract -o "$work/out.native" "$work/small.pbx")
  w=$(seconds env LC_ALL=C.UTF-8 wine "$win_build/cli/pbx.exe" extract \
        -o "$work/out.wine" "$work/small.pbx")
  diff -r "$work/out.native" "$work/out.wine" >/dev/null || { echo "outputs differ" >&2; exit 1; }
  if ((i > 0)); then native+=("$n"); wine+=("$w"); fi
done

summary() {  # summary VALUES...: median (min-max)
  printf '%s\n' "$@" | sort -g | awk '{a[NR] = $1} END {
    printf "%.3f s (%.3f-%.3f)", a[int((NR + 1) / 2)], a[1], a[NR] }'
}
echo "each run (s): native ${native[*]}"
echo "              wine64 ${wine[*]}"
echo "pbx extract, native:        $(summary "${native[@]}")"
echo "pbx.exe extract, wine64:    $(summary "${wine[@]}")"
printf 'ratio of the medians: %.1fx\n' "$(awk -v a="$(summary "${wine[@]}" | cut -d' ' -f1)" \
  -v b="$(summary "${native[@]}" | cut -d' ' -f1)" 'BEGIN {print a / b}')"
