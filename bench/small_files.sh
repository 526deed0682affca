# Sourced by the benchmarks and the Win32 end-to-end test:
#   make_small_files DIR [N]    writes DIR/small/: N (default 8191) files of 1
#                               to 4 KiB of random bytes, f00001.bin and on
#   make_small_archive DIR PBX  those files and DIR/small.pbx, the archive of
#                               them made by PBX (pbx create), in name order
make_small_files() {
  local dir=$1 count=${2:-8191}
  rm -rf "$dir/small"
  mkdir -p "$dir/small"
  (cd "$dir" && perl -e '
    my $count = shift;
    srand(8191);
    open(my $rnd, "<:raw", "/dev/urandom") or die;
    for my $i (1 .. $count) {
      my $size = 1024 + int(rand(3073));
      read($rnd, my $data, $size) == $size or die;
      my $name = sprintf("small/f%05d.bin", $i);
      open(my $out, ">:raw", $name) or die "$name: $!";
      print $out $data or die;
      close($out) or die;
    }' "$count")
}

make_small_archive() {
  local dir=$1 pbx=$2
  rm -f "$dir/small.pbx"
  make_small_files "$dir"
  (cd "$dir/small" && "$pbx" create ../small.pbx f*.bin)
}
