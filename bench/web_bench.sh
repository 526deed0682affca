#!/usr/bin/env bash
# The page in headless Chromium, in a normal profile kept on the disk
# (bench/web_bench.mjs measures in the page and reads /proc):
#   - the list of 8191 entries drawn after the drop (target 150 ms; the
#     span runs from the page's drop handler to the frame after the list
#     is drawn);
#   - 1 GiB in 128 entries saved into a folder (the origin-private file
#     system stands in for the picked one) against a minimal worker
#     writing the same bytes with the same API in the same run (target
#     1.2x);
#   - the same saved as a zip into the save dialog's file (stood in for
#     the same way) against the same bytes streamed into one file (target
#     1.2x);
#   - the browser's resident memory (all its processes) at its most while
#     a 2 GiB archive with a 1 GiB entry is saved as a folder, as a zip
#     and as that entry alone, against the idle tab (target 256 MiB more).
#   - then bench/web_preview_bench.sh: select to preview, and the gallery's
#     memory.
#
#   bench/web_bench.sh [BUILD_DIR [WEB_BUILD_DIR]]   (default: build build-web)
#
# Environment: RUNS (default 5), PARTS (of bench/web_bench.mjs: list,time,rss
# by default), WORK (scratch folder for the archives and
# the browser's profile, default a new one under /var/tmp, on the disk; it
# needs about 8 GiB). Exit status 1 when a target is missed.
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
# 128 entries of 8 MiB and a few bytes more (so that none starts aligned),
# 1 GiB in all, cut from one file of random bytes at 128 offsets.
head -c $(((8 << 20) + 1024)) /dev/urandom > "$work/random"
for i in $(seq -w 1 128); do
  size=$(((8 << 20) + 10#$i - 1))
  head -c $((10#$i + size)) "$work/random" | tail -c "$size" > "$work/big/e$i.bin"
done
(cd "$work/big" && "$pbx" create "$work/big.pbx" e*.bin)
rm -rf "$work/big"
# Nearly 2 GiB, the most an archive holds (its offsets are signed 32-bit
# numbers): an entry of 1 GiB first, then two of 511 MiB.
mkdir -p "$work/huge"
for i in 1 2 3 4; do cat "$work/random"; done > "$work/quarter"
head -c $((32 << 20)) "$work/quarter" > "$work/block"
for i in $(seq 32); do cat "$work/block"; done > "$work/huge/a-one.bin"
for name in b c; do head -c $((511 << 20)) "$work/huge/a-one.bin" > "$work/huge/$name.bin"; done
(cd "$work/huge" && "$pbx" create "$work/huge.pbx" a-one.bin b.bin c.bin)
rm -rf "$work/huge" "$work/random" "$work/quarter" "$work/block"
ls -l "$work/many.pbx" "$work/big.pbx" "$work/huge.pbx"

WORK=$work PBX_WEB_BUILD=$web_build PBX=$pbx node "$root/bench/web_bench.mjs" "$work/many.pbx" "$work/big.pbx" "$work/huge.pbx" "$runs" \
  > "$work/times"

# Only the measures of the parts PARTS asked for.
names=()
for name in list folder folder_floor zip zip_floor; do
  grep -q "^$name " "$work/times" || continue
  names+=("$name")
  declare -ga "rss_$name=()"
  mapfile -t "times_$name" < <(awk -v n="$name" '$1 == n {print $2}' "$work/times")
  command_of[$name]="in the page, see bench/web_bench.mjs"
done
if ((${#names[@]})); then report "${names[@]}"; fi
rss() { awk -v n="$1" '$1 == "rss" && $2 == n {print $3}' "$work/times"; }
idle=$(rss idle)

echo
measured() { [[ " ${names[*]} " == *" $1 "* ]]; }
if measured list; then verdict "list drawn after the drop" "$(median list)" 0.15 " s"; fi
if measured folder; then verdict "save into a folder / the minimal worker" "$(ratio folder folder_floor)" 1.2; fi
if measured zip; then verdict "zip / the same bytes into one file" "$(ratio zip zip_floor)" 1.2; fi
if [ -n "$idle" ]; then
  echo "idle tab with the 2 GiB archive open: $idle KiB (all the browser's processes)"
  for name in folder zip one; do
    verdict "most memory above idle, 2 GiB saved as $name" \
      "$(awk -v a="$(rss "$name")" -v b="$idle" 'BEGIN {printf "%.0f", (a - b) / 1024}')" 256 " MiB"
  done
fi
echo
WORK=$work "$root/bench/web_preview_bench.sh" "$build" "$web_build" || missed=1
exit $missed
