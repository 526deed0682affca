#!/usr/bin/env bash
# Times `pbx extract -o DIR A1.pbx ... A20.pbx` (each archive into DIR/NAME,
# NAME its file name without the extension) against 20 single runs,
# `for a in A*.pbx; do pbx extract -o DIR/NAME "$a"; done`, on 20 archives of
# 400 files of 1-4 KiB each, made with pbx create.
#
#   bench/batch_extract_bench.sh [BUILD_DIR]     (default: build)
#
# Environment: RUNS (default 5), WORK (scratch folder, default a new one
# under /var/tmp). Exit status 1 when the target is missed. Target: median
# of the one command <= 1.05x median of the 20 runs.
set -euo pipefail
. "$(dirname "$0")/timing.sh"
. "$(dirname "$0")/small_files.sh"
bench_setup "${1:-}"

echo "Preparing 20 archives of 400 files in $work ..."
rm -rf "$work/archives" && mkdir -p "$work/archives"
make_small_files "$work" 400
for i in $(seq -w 1 20); do
  (cd "$work/small" && "$pbx" create "$work/archives/a$i.pbx" f*.bin)
done
archives=("$work"/archives/a*.pbx)
sync

compare batch '"$pbx" extract -o "$out" "${archives[@]}"' \
        single 'for a in "${archives[@]}"; do n=${a##*/}; "$pbx" extract -o "$out/${n%.pbx}" "$a"; done'
report batch single
echo
verdict "one pbx extract of 20 archives / 20 runs" "$(ratio batch single)" 1.05
exit $missed
