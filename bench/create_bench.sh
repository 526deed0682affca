#!/usr/bin/env bash
# Times `pbx create` of 8191 files of 1-4 KiB (bench/small_files.sh)
# against `tar -cf` of the same files, both given as f*.bin from inside
# their folder (the commands run there). pbx syncs the archive before it renames it into place;
# `tar -cf` then `sync FILE` is shown for that reason, but the target is
# against plain `tar -cf`.
#
#   bench/create_bench.sh [BUILD_DIR]     (default: build)
#
# Environment: RUNS (default 5), WORK (scratch folder, default a new one
# under /var/tmp). Exit status 1 when the target is missed. Target: median
# of pbx create <= median of tar -cf.
set -euo pipefail
. "$(dirname "$0")/timing.sh"
. "$(dirname "$0")/small_files.sh"
bench_setup "${1:-}"

echo "Preparing 8191 files in $work/small ..."
make_small_archive "$work" "$pbx"
sync

cd "$work/small"  # every command runs from here
compare pbx_create '"$pbx" create "$out/s.pbx" f*.bin' \
        tar 'tar -cf "$out/s.tar" f*.bin' \
        tar_sync 'tar -cf "$out/s.tar" f*.bin && sync "$out/s.tar"'
report pbx_create tar tar_sync
echo
verdict "pbx create / tar -cf" "$(ratio pbx_create tar)" 1.0
echo "(pbx create / tar -cf then sync = $(ratio pbx_create tar_sync)x, for reference)"
exit $missed
