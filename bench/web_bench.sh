#!/usr/bin/env bash
# The page in headless Chromium (bench/web_bench.mjs measures in the page):
#   - the list of 8191 entries shown after the drop (target 300 ms);
#   - 1 GiB in 500 entries saved into a folder (the origin-private file
#     system stands in for the picked one) against a minimal page writing
#     the same bytes with the same API in the same run (target 1.2x);
#   - the same saved as a zip against the zip library alone on the same
#     bytes (target 1.2x);
#   - what the worker held for a 1 GiB archive: its engine's heap, its
#     entry buffer and its read window (target 64 MiB + the largest entry);
#   - then bench/web_preview_bench.sh: select to preview, and the gallery's
#     memory.
#
#   bench/web_bench.sh [BUILD_DIR [WEB_BUILD_DIR]]   (default: build build-web)
#
# Environment: RUNS (default 5), WORK (scratch folder for the archives,
# default a new one under /var/tmp; it needs about 1.1 GiB; the browser's
# own files go where it keeps them). Exit status 1 when a target is missed.
set -euo pipefail
. "$(dirname "$0")/timing.sh"
bench_setup "${1:-}"
web_build=$(bench_dir "${2:-build-web}")
[ -f "$web_build/site/index.html" ] || { echo "no site in $web_build: run make web" >&2; exit 2; }

echo "Preparing the archives in $work ..."
mkdir -p "$work/many" "$work/big"
for i in $(seq -w 1 8191); do printf '%s' "entry $i" > "$work/many/f$i.bin"; done
(cd "$work/many" && "$pbx" create "$work/many.pbx" f*.bin)
rm -rf "$work/many"
# 500 entries of 2 MiB and a few bytes more (so that none starts aligned),
# 1 GiB in all; one file of random bytes read at 500 offsets.
largest=$(((2 << 20) + 499))
head -c $(((2 << 20) + 1024)) /dev/urandom > "$work/random"
for i in $(seq -w 1 500); do
  size=$(((2 << 20) + 10#$i - 1))
  head -c $((10#$i + size)) "$work/random" | tail -c "$size" > "$work/big/e$i.bin"
done
(cd "$work/big" && "$pbx" create "$work/big.pbx" e*.bin)
rm -rf "$work/big" "$work/random"
ls -l "$work/many.pbx" "$work/big.pbx"

WORK=$work PBX_WEB_BUILD=$web_build PBX=$pbx node "$root/bench/web_bench.mjs" "$work/many.pbx" "$work/big.pbx" "$runs" \
  > "$work/times"

names=(list folder folder_floor zip zip_floor)
for name in "${names[@]}"; do
  declare -ga "rss_$name=()"
  mapfile -t "times_$name" < <(awk -v n="$name" '$1 == n {print $2}' "$work/times")
  command_of[$name]="in the page, see bench/web_bench.mjs"
done
report "${names[@]}"
held=$(awk '$1 == "held" && $3 > most {most = $3} END {print most}' "$work/times")

echo
verdict "list shown after the drop" "$(median list)" 0.3 " s"
verdict "save into a folder / the minimal page" "$(ratio folder folder_floor)" 1.2
verdict "zip / the zip library alone" "$(ratio zip zip_floor)" 1.2
verdict "worker's most held / (64 MiB + largest entry)" \
  "$(awk -v h="$held" -v l="$largest" 'BEGIN {printf "%.2f", h / (64 * 1048576 + l)}')" 1
echo "(the worker held at most $held bytes: the engine's heap, the entry buffer and the read window)"
echo
WORK=$work "$root/bench/web_preview_bench.sh" "$build" "$web_build" || missed=1
exit $missed
