#!/usr/bin/env bash
# Times `pbx extract` of 8191 files of 1-4 KiB, as it runs by default (one
# writing thread per processor) and with -j 1, against the floor
# (bench/extract_floor.c: the archive mapped, then open, write and close per
# entry on one thread and nothing else), against the same floor with the
# entries dealt to a thread per processor (for reference: what threads that
# never wait for one another reach) and against `tar -xf` of the same
# files, once on the disk of WORK and once on tmpfs (/dev/shm), where the
# disk's noise is gone and the program's own cost per entry shows. Then one 1 GiB entry
# against `cp` of the same file, stored twice: at offset 32 (where
# `pbx create` puts a lone entry: unaligned, as real archives' data almost
# always are) and at offset 4096 (page-aligned, after a small first
# entry). Between them, the small files extracted over a folder that
# holds them already (the replace path), by pbx and by tar, and by the
# floor replacing each file both ways (removing it first, or renaming a
# new one over it). Prints each command's median with its spread, the
# ratios, and the peak memory of each.
#
#   bench/extract_bench.sh [BUILD_DIR]     (default: build-deb, the release
#                                          preset's, configured when missing)
#
# Environment: RUNS (timed runs per command, default 7; the median counts),
# WORK (scratch folder on the disk, default a new one under /var/tmp; it
# needs about 4 GiB), SHM (the tmpfs, default /dev/shm; a new folder there
# is removed at the end). Exit status 1 when a target is missed. Targets,
# judged on the medians: small files, pbx <= 0.85x the floor on the disk
# and <= 0.65x on tmpfs (with two processors or more; with one, <= 1.05x),
# pbx -j 1 <= 1.05x the floor, and pbx <= 0.9x tar on both, and over the
# files' earlier copies pbx <= 1.0x tar on both; the 1 GiB
# entry, pbx <= 1.0x cp unaligned and <= 1.1x aligned; peak memory of pbx
# < 16 MiB; judged on a Release build only, the build users get. The
# fastest runs are shown too: on a busy machine they say more about the programs
# than about the neighbours. On a virtual disk, creating 8191 files can
# turn from 0.2 s into 1.5 s or more for every tool alike, depending on
# where the file system places the new inodes; the ratios then stay near
# 1 but the seconds say little.
set -euo pipefail

. "$(dirname "$0")/timing.sh"
. "$(dirname "$0")/small_files.sh"
RUNS=${RUNS:-7}
bench_setup "${1:-$users_build}" pbx extract_floor run_timed
judge_on_build "$build"
floor=$build/bench/extract_floor
cores=$(nproc)
rss=1
limit_kib=$((16 * 1024))

# --- inputs -----------------------------------------------------------------

echo "Preparing inputs in $work ..."
rm -rf "$work/big"
mkdir -p "$work/big"
make_small_archive "$work" "$pbx"
tar -cf "$work/small.tar" -C "$work/small" .
head -c 1073741824 /dev/urandom > "$work/big/big.bin"
"$pbx" create "$work/big.pbx" "$work/big/big.bin"
head -c $((4096 - 48)) /dev/zero > "$work/big/pad"
"$pbx" create "$work/big-aligned.pbx" "$work/big/pad" "$work/big/big.bin"
disk_work=$work
bench_scratch shm_work "${SHM:-/dev/shm}"
cp "$work/small.pbx" "$work/small.tar" "$shm_work/"
sync

# --- timing -----------------------------------------------------------------

# compare_small KIND: pbx (as it runs by default, and on one thread), the
# floor, the floor dealt to a thread per processor, and tar on the small
# files in $work, as pbx_KIND, pbx1_KIND, floor_KIND, dealt_KIND and
# tar_KIND.
compare_small() {
  local kind=$1
  echo "Timing the small files on $(work_kind "$work") ($runs rounds) ..."
  compare "pbx_$kind" '"$pbx" extract -o "$out" "$work/small.pbx"' \
          "pbx1_$kind" '"$pbx" extract -j 1 -o "$out" "$work/small.pbx"' \
          "floor_$kind" '"$floor" "$work/small.pbx" "$out"' \
          "dealt_$kind" '"$floor" "$work/small.pbx" "$out" "$cores"' \
          "tar_$kind" 'tar -xf "$work/small.tar" -C "$out"'
}

# compare_replace KIND: the same files extracted over a folder that holds
# every one of them already (the replace path): pbx, pbx -j 1 and tar -xf,
# and the floor replacing each file each way, removing it and creating the
# new one (tar's way, and pbx's) or renaming a new one over it, as
# pbx_re_KIND, pbx1_re_KIND, tar_re_KIND, remove_re_KIND, rename_re_KIND.
# Each run leaves the folder full again for the next.
compare_replace() {
  local kind=$1
  rm -rf "$work/over"
  mkdir "$work/over"
  tar -xf "$work/small.tar" -C "$work/over"
  sync
  echo "Timing the small files over their earlier copies on $(work_kind "$work") ($runs rounds) ..."
  compare "pbx_re_$kind" '"$pbx" extract -o "$work/over" "$work/small.pbx"' \
          "pbx1_re_$kind" '"$pbx" extract -j 1 -o "$work/over" "$work/small.pbx"' \
          "tar_re_$kind" 'tar -xf "$work/small.tar" -C "$work/over"' \
          "remove_re_$kind" '"$floor" "$work/small.pbx" "$work/over" 1 remove' \
          "rename_re_$kind" '"$floor" "$work/small.pbx" "$work/over" 1 rename'
  rm -rf "$work/over"
}

remove_each=0
compare_small disk
compare_replace disk
work=$shm_work
compare_small tmpfs
compare_replace tmpfs
work=$disk_work
echo "Timing the 1 GiB entry on $(work_kind "$work") ($runs rounds) ..."
remove_each=1
compare pbx_big '"$pbx" extract -o "$out" "$work/big.pbx"' \
        cp_big 'cp "$work/big/big.bin" "$out/big.bin"'
compare pbx_aligned '"$pbx" extract -o "$out" "$work/big-aligned.pbx"' \
        cp_aligned 'cp "$work/big/big.bin" "$out/big.bin"'

# --- report -----------------------------------------------------------------

report pbx_disk pbx1_disk floor_disk dealt_disk tar_disk \
       pbx_re_disk pbx1_re_disk tar_re_disk remove_re_disk rename_re_disk \
       pbx_tmpfs pbx1_tmpfs floor_tmpfs dealt_tmpfs tar_tmpfs \
       pbx_re_tmpfs pbx1_re_tmpfs tar_re_tmpfs remove_re_tmpfs rename_re_tmpfs \
       pbx_big cp_big pbx_aligned cp_aligned
best_ratio() { awk -v a="$(least "$1")" -v b="$(least "$2")" 'BEGIN {printf "%.2f", a / b}'; }
echo
echo "ratios of the fastest runs: small files pbx / floor $(best_ratio pbx_disk floor_disk)x" \
     "on the disk, $(best_ratio pbx_tmpfs floor_tmpfs)x on tmpfs; 1 GiB entry pbx / cp" \
     "$(best_ratio pbx_big cp_big)x unaligned, $(best_ratio pbx_aligned cp_aligned)x aligned"
# What the writing threads must gain over one thread: on the disk part of
# the time is the disk's own, on tmpfs all of it is the processors'.
declare -A threads_target=([disk]=0.85 [tmpfs]=0.65)
if (($(nproc) < 2)); then threads_target=([disk]=1.05 [tmpfs]=1.05); fi
echo "ratios of the medians, against the targets:"
for kind in disk tmpfs; do
  verdict "small files on $kind: pbx / floor" "$(ratio "pbx_$kind" "floor_$kind")" \
          "${threads_target[$kind]}"
  verdict "small files on $kind: pbx -j 1 / floor" "$(ratio "pbx1_$kind" "floor_$kind")" 1.05
  verdict "small files on $kind: pbx / tar -xf" "$(ratio "pbx_$kind" "tar_$kind")" 0.9
done
for kind in disk tmpfs; do
  verdict "small files over their copies on $kind: pbx / tar -xf" \
          "$(ratio "pbx_re_$kind" "tar_re_$kind")" 1.0
  echo "for reference, small files over their copies on $kind: the floor renaming over /" \
       "removing first $(ratio "rename_re_$kind" "remove_re_$kind")x," \
       "pbx -j 1 / the floor removing first $(ratio "pbx1_re_$kind" "remove_re_$kind")x"
done
# No target: what threads that never wait for one another reach on this
# machine at this time, beside what pbx reaches.
for kind in disk tmpfs; do
  echo "for reference, small files on $kind: floor dealt to $cores threads / floor" \
       "$(ratio "dealt_$kind" "floor_$kind")x, pbx / floor dealt $(ratio "pbx_$kind" "dealt_$kind")x"
done
verdict "1 GiB entry at offset 32: pbx / cp" "$(ratio pbx_big cp_big)" 1.0
verdict "1 GiB entry at offset 4096: pbx / cp" "$(ratio pbx_aligned cp_aligned)" 1.1
peak=0
for name in pbx_disk pbx1_disk pbx_tmpfs pbx1_tmpfs pbx_big pbx_aligned; do
  kib=$(peak_kib "$name")
  if ((kib > peak)); then peak=$kib; fi
done
memory=ok
if [ "$judged_type" != "$judge_type" ]; then
  memory="not judged: $judged_type build"
elif ((peak >= limit_kib)); then
  memory=MISSED missed=1
fi
echo "peak memory of pbx: $peak KiB (target < $limit_kib KiB)  $memory"
exit $missed
