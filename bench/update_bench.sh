#!/usr/bin/env bash
# Times `pbx update` replacing one small entry of a 1 GiB archive against
# `cp` of that archive. The archive: 8 small files, 16 files of 64 MiB, 8
# small files again; the new first entry is 500 bytes longer than the old
# one, so that every kept byte moves to an offset unaligned to its old one
# (the slower case for the kernel's copy). pbx writes with -o, so that each
# run starts from the same archive. pbx syncs the new archive before it
# renames it into place; `cp` then `sync FILE` is shown for that reason,
# but the target is against plain `cp`.
#
#   bench/update_bench.sh [BUILD_DIR]     (default: build)
#
# Environment: RUNS (default 5), WORK (scratch folder, default a new one
# under /var/tmp; it needs about 4 GiB). Exit status 1 when the target is
# missed. Target: median of pbx update <= 1.2x median of cp.
set -euo pipefail
. "$(dirname "$0")/timing.sh"
bench_setup "${1:-}"

echo "Preparing a 1 GiB archive in $work ..."
rm -rf "$work/parts" && mkdir -p "$work/parts"
files=()
for i in 1 2 3 4 5 6 7 8; do
  head -c $((1000 + 97 * i)) /dev/urandom > "$work/parts/s$i.bin"; files+=("$work/parts/s$i.bin")
done
for i in $(seq -w 1 16); do
  head -c $((64 << 20)) /dev/urandom > "$work/parts/b$i.bin"; files+=("$work/parts/b$i.bin")
done
for i in 1 2 3 4 5 6 7 8; do
  head -c 3000 /dev/urandom > "$work/parts/t$i.bin"; files+=("$work/parts/t$i.bin")
done
"$pbx" create "$work/big.pbx" "${files[@]}"
rm -f "$work"/parts/b*.bin
mkdir -p "$work/new"
head -c $((1000 + 97 + 500)) /dev/urandom > "$work/new/s1.bin"
ls -l "$work/big.pbx"
sync

remove_each=1
compare pbx_update '"$pbx" update -o "$out/new.pbx" "$work/big.pbx" "$work/new/s1.bin"' \
        cp 'cp "$work/big.pbx" "$out/new.pbx"' \
        cp_sync 'cp "$work/big.pbx" "$out/new.pbx" && sync "$out/new.pbx"'
report pbx_update cp cp_sync
echo
verdict "pbx update / cp" "$(ratio pbx_update cp)" 1.2
echo "(pbx update / cp then sync = $(ratio pbx_update cp_sync)x, for reference)"
exit $missed
