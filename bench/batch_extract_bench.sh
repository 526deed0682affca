#!/usr/bin/env bash
# Times `pbx extract -o DIR A1.pbx ... A20.pbx` (each archive into DIR/NAME,
# NAME its file name without the extension) against 20 single runs,
# `for a in A*.pbx; do pbx extract "$a" "DIR/NAME"; done`, on 20 archives of
# 400 files of 1-4 KiB each, made with pbx create.
#
#   bench/batch_extract_bench.sh [BUILD_DIR]     (default: build)
#
# Environment: RUNS (default 5), WORK (scratch folder, default a new one
# under /var/tmp). Exit status 1 when the target is missed, 2 when this
# pbx has no multi-archive extract. Target: median of the one command <=
# 1.05x median of the 20 runs.
set -euo pipefail
. "$(dirname "$0")/timing.sh"
bench_setup "${1:-}"

if ! "$pbx" extract --help | grep -q -- '--output'; then
  echo "pbx extract here takes no -o/--output: nothing to time" >&2
  exit 2
fi

echo "Preparing 20 archives of 400 files in $work ..."
rm -rf "$work/files" "$work/archives" && mkdir -p "$work/files" "$work/archives"
(cd "$work/files" && perl -e '
  srand(400);
  open(my $rnd, "<:raw", "/dev/urandom") or die;
  for my $i (1 .. 400) {
    my $size = 1024 + int(rand(3073));
    read($rnd, my $data, $size) == $size or die;
    open(my $out, ">:raw", sprintf("f%03d.bin", $i)) or die;
    print $out $data or die;
    close($out) or die;
  }')
for i in $(seq -w 1 20); do
  (cd "$work/files" && "$pbx" create "$work/archives/a$i.pbx" f*.bin)
done
archives=("$work"/archives/a*.pbx)
sync

compare batch '"$pbx" extract -o "$out" "${archives[@]}"' \
        single 'for a in "${archives[@]}"; do n=${a##*/}; "$pbx" extract "$a" "$out/${n%.pbx}"; done'
report batch single
echo
verdict "one pbx extract of 20 archives / 20 runs" "$(ratio batch single)" 1.05
exit $missed
