#!/usr/bin/env bash
# The page's preview and gallery in headless Chromium
# (bench/web_preview_bench.mjs measures in the page):
#   - from selecting an entry to its preview drawn, for a 4 MiB PNG and a
#     1 MiB text (target 200 ms each);
#   - the browser's memory while the gallery of 8191 pictures is scrolled
#     end to end, above the same tab idle with the archive listed (target
#     128 MiB).
#
#   bench/web_preview_bench.sh [BUILD_DIR [WEB_BUILD_DIR]]   (default: build build-web)
#
# Environment: RUNS (default 5), WORK (scratch folder for the archives).
# Exit status 1 when a target is missed.
set -euo pipefail
. "$(dirname "$0")/timing.sh"
bench_setup "${1:-}"
web_build=$(bench_dir "${2:-build-web}")
[ -f "$web_build/site/index.html" ] || { echo "no site in $web_build: run make web" >&2; exit 2; }

WORK=$work PBX_WEB_BUILD=$web_build PBX=$pbx node "$root/bench/web_preview_bench.mjs" "$runs" > "$work/preview-times"

names=(preview_png preview_text)
for name in "${names[@]}"; do
  declare -ga "rss_$name=()"
  mapfile -t "times_$name" < <(awk -v n="$name" '$1 == n {print $2}' "$work/preview-times")
  command_of[$name]="in the page, see bench/web_preview_bench.mjs"
done
report "${names[@]}"
above=$(awk '$1 == "gallery_idle" {idle[++i] = $2} $1 == "gallery_most" {printf "%.1f\n", $2 - idle[i]}' \
  "$work/preview-times" | sort -n)
echo "gallery's memory above the idle tab, each run (MiB): $(echo $above)"
echo "idle tab, each run (MiB): $(awk '$1 == "gallery_idle" {printf "%s ", $2}' "$work/preview-times")"

echo
verdict "select to preview, 4 MiB PNG" "$(median preview_png)" 0.2 " s"
verdict "select to preview, 1 MiB text" "$(median preview_text)" 0.2 " s"
verdict "gallery of 8191 pictures scrolled, above idle (median)" \
  "$(echo "$above" | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}')" 128 " MiB"
exit $missed
