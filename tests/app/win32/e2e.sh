#!/usr/bin/env bash
# The Win32 window program under wine64, driven from outside as a user
# drives it, with xdotool:
#   (a) an archive path and a new output folder typed into the two fields,
#       the start button, the notice that the folder will be made confirmed
#       with Enter; the three files with Japanese names hold exactly their
#       bytes, and the list and the status line show the run;
#   (b) a run of 8191 entries stopped by a second click on the start button:
#       the files written are the first entries in the archive's order, each
#       complete, and fewer than all;
#   (c) the about box opened from its button and closed with Enter;
#   (d) the main window closed with Alt+F4; the program exits with 0.
# Usage: e2e.sh PBX_UNPACKER_EXE PBX_EXE SHOT_DIR
# Screenshots go to SHOT_DIR, named with the code page the program ran
# under (wine-start-cp932.png, wine-run-cp932.png, ...).
#
# It uses the display in DISPLAY and the Wine prefix in WINEPREFIX, with the
# code page that the locale in the environment gives. Without a DISPLAY it
# starts its own virtual display and wineserver, and stops them at the end.
set -euo pipefail

say() { echo "e2e: $*"; }
fail() { echo "e2e: FAILED: $*" >&2; exit 1; }

usage="usage: $0 PBX_UNPACKER_EXE PBX_EXE SHOT_DIR"
exe=$(realpath "${1:?$usage}")
pbx_exe=$(realpath "${2:?$usage}")
shot_dir=${3:?$usage}
root=$(cd "$(dirname "$0")/../../.." && pwd)
caption="PBX Unpacker Ver0.10    　 (C) 2002 PBX Unpacker authors"
about_caption="ﾊﾞｰｼﾞｮﾝ情報"
notice_caption="つくっちゃう"
classname=$(basename "$exe")
# The client area at 96 dpi, and the controls in it (app/shared/Layout.h).
client_w=446 client_h=335
bottom_bar_y=272

for tool in wine xdotool import perl; do
  command -v "$tool" >/dev/null || fail "$tool is missing"
done
[ -f "$exe" ] || fail "no program $exe"
[ -f "$pbx_exe" ] || fail "no program $pbx_exe"
mkdir -p "$shot_dir"

# The build folder holds the Wine prefix (scripts/wine-env.sh).
build=$(dirname "$exe")
while [ "$build" != / ] && [ ! -f "$build/CMakeCache.txt" ]; do build=$(dirname "$build"); done
[ -f "$build/CMakeCache.txt" ] || fail "no build folder above $exe"
if [ -z "${WINEPREFIX:-}" ] || [ "$WINEPREFIX" = "$build/prefix" ]; then
  . "$root/scripts/wine-env.sh" "$build"
fi

work=$(mktemp -d /tmp/pbx-e2e.XXXXXX)
xvfb_pid=""
own_server=0
app_pid=""
cleanup() {
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then
    kill -KILL "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  if ((own_server)); then wineserver -k 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  . "$root/scripts/xvfb.sh"
  start_xvfb "$work" 1280x1024 || fail "Xvfb did not start"
  say "started a virtual display $DISPLAY"
  # A server we start is ours to stop. Its first program starts Wine's
  # services, which keep their output open: give them none of ours.
  if wineserver -p >/dev/null 2>&1; then
    own_server=1
    wine cmd /c exit </dev/null >/dev/null 2>&1
  fi
  pbx_wine_link_fonts
fi

# The code page the programs see under this locale.
code_page=${PBX_EXPECT_CODE_PAGE:-}
if [ -z "$code_page" ]; then
  code_page=$(wine reg query 'HKLM\System\CurrentControlSet\Control\Nls\CodePage' /v ACP \
                </dev/null 2>/dev/null | tr -d '\r' | awk '$1 == "ACP" {print $3}')
fi
[ -n "$code_page" ] || fail "cannot tell the code page"
cp=cp$code_page
say "locale ${LC_ALL:-${LANG:-unset}}, code page $code_page, display $DISPLAY"

started=$EPOCHREALTIME
elapsed() { awk -v a="$started" -v b="$EPOCHREALTIME" 'BEGIN {printf "%.1f s", b - a}'; }

# A Linux path as the program's user types it: Wine shows / as drive Z:.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# visible_window NAME: the id of a shown window of the program with that
# caption, if there is one. (xdotool --name matches no text outside ASCII.)
visible_window() {
  local id
  for id in $(xdotool search --onlyvisible --classname "$classname" 2>/dev/null); do
    if [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$1" ]; then
      echo "$id"
      return 0
    fi
  done
  return 1
}
wait_shown() {  # wait_shown NAME: prints its id
  local i
  for ((i = 0; i < 100; i++)); do
    visible_window "$1" && return 0
    sleep 0.1
  done
  return 1
}
wait_gone() {  # wait_gone NAME
  local i
  for ((i = 0; i < 100; i++)); do
    visible_window "$1" >/dev/null || return 0
    sleep 0.1
  done
  return 1
}

# --- start-up -----------------------------------------------------------------

say "starting $exe"
(cd "$work" && exec wine "$exe" </dev/null >"$work/app.log" 2>&1) &
app_pid=$!
main_id=""
for ((i = 0; i < 200; i++)); do
  kill -0 "$app_pid" 2>/dev/null || { cat "$work/app.log" >&2; fail "the program ended at start-up"; }
  main_id=$(visible_window "$caption") && break
  sleep 0.1
done
[ -n "$main_id" ] || fail "no window of class $classname captioned '$caption'"
say "main window $main_id found by its caption after $(elapsed)"

# There is no window manager: Wine draws the frame inside the X window.
# The client area is centred between the side borders and ends one border
# above the bottom.
eval "$(xdotool getwindowgeometry --shell "$main_id")"
border=$(((WIDTH - client_w) / 2))
((WIDTH - client_w == 2 * border && border >= 0 && border <= 16)) ||
  fail "window ${WIDTH}x$HEIGHT has no ${client_w}-pixel client area (not 96 dpi?)"
cx=$((X + border))
cy=$((Y + HEIGHT - border - client_h))
((cy > Y)) || fail "window ${WIDTH}x$HEIGHT has no caption above its client area"
say "window at $X,$Y size ${WIDTH}x$HEIGHT, client area at $cx,$cy"

click() {  # click X Y in client coordinates
  xdotool mousemove "$((cx + $1))" "$((cy + $2))" click 1
}
# The fields' and buttons' centres.
edit_input=(136 26) edit_out_dir=(116 $((bottom_bar_y + 22)))
btn_act=(376 $((bottom_bar_y + 22))) btn_about=(388 26)

# type_into FIELD TEXT: clicks the field, empties it, types the text.
# (Ctrl+A does not select in Wine's edit control; End, Shift+Home does.)
type_into() {
  local -n at=$1
  click "${at[@]}"
  xdotool key End shift+Home Delete
  xdotool type --delay 8 "$2"
}
mouse_away() {  # off the window, so that no control is lit
  xdotool mousemove $((cx + client_w + 100)) $((cy + client_h + 100))
}
shoot() {  # shoot NAME: the screen into SHOT_DIR/wine-NAME-cpNNN.png
  local file=$shot_dir/wine-$1-$cp.png
  import -window root "$file"
  echo "$file"
}

sleep 0.5  # the first paint
xdotool windowfocus --sync "$main_id"
mouse_away
sleep 0.2
start_shot=$(shoot start)
say "screenshot of the idle window: $start_shot"

. "$root/scripts/imagemagick.sh"
# differing SHOT1 SHOT2 W H X Y: how many bytes differ between the two
# screenshots in that part of the client area.
differing() {
  local geometry="$3x$4+$((cx + $5))+$((cy + $6))"
  im convert "$1" -crop "$geometry" +repage -depth 8 "rgb:$work/one.rgb"
  im convert "$2" -crop "$geometry" +repage -depth 8 "rgb:$work/two.rgb"
  { cmp -l "$work/one.rgb" "$work/two.rgb" || true; } | wc -l
}

# check_archive FILE: the test's own archive is sound, as pbx.exe sees it.
check_archive() {
  wine "$pbx_exe" check "$(windows_path "$1")" </dev/null >"$work/check.txt" 2>&1 ||
    fail "pbx.exe check $1: $(cat "$work/check.txt")"
}

# --- (a) a run into a new folder, with the notice ---------------------------------

say "(a) a run of three entries with Japanese names into a new folder"
# 表 is 0x95 0x5C and ソ is 0x83 0x5C in code page 932: the second byte is
# a backslash. ＡＢＣ is three double-byte letters.
perl -e '
  my @entries = (["\x95\x5c.txt", "hyou\r\n"],
                 ["\x83\x5c.bin", "\x00\x01\xfe\xff\x5c\x95"],
                 ["\x82\x60\x82\x61\x82\x62.txt", "ABC abc\n"]);
  my $end = 16 + 16 * @entries;
  my $bytes = "Pandora.box\0" . pack("l<", $end);
  for (@entries) { $end += length $_->[1]; $bytes .= pack("a12 l<", $_->[0], $end); }
  binmode STDOUT;
  print $bytes, map { $_->[1] } @entries;' >"$work/smoke.pbx"
check_archive "$work/smoke.pbx"
mkdir "$work/expected"
printf 'hyou\r\n' >"$work/expected/表.txt"
printf '\x00\x01\xfe\xff\x5c\x95' >"$work/expected/ソ.bin"
printf 'ABC abc\n' >"$work/expected/ＡＢＣ.txt"

type_into edit_input "$(windows_path "$work/smoke.pbx")"
type_into edit_out_dir "$(windows_path "$work/new")"
click "${btn_act[@]}"
notice_id=$(wait_shown "$notice_caption") || fail "no notice '$notice_caption' before the folder is made"
say "notice '$notice_caption' shown; Enter"
xdotool windowfocus --sync "$notice_id"
xdotool key Return
wait_gone "$notice_caption" || fail "Enter did not dismiss the notice"

all_written() {
  local name
  for name in 表.txt ソ.bin ＡＢＣ.txt; do
    cmp -s "$work/expected/$name" "$work/new/$name" || return 1
  done
}
for ((i = 0; i < 100; i++)); do
  all_written && break
  sleep 0.1
done
all_written || { ls -la "$work/new" >&2 || true; fail "表.txt, ソ.bin and ＡＢＣ.txt are not all there with their bytes"; }
others=$(find "$work/new" -mindepth 1 | wc -l)
[ "$others" -eq 3 ] || { ls -la "$work/new" >&2; fail "the folder holds $others entries, not 3"; }
say "表.txt, ソ.bin and ＡＢＣ.txt written with exactly their bytes"
mouse_away
sleep 0.5  # the last repaint of the list and the status line
run_shot=$(shoot run)
# Where the first screenshot had neither, the list shows the names and the
# status line the progress.
list_diff=$(differing "$start_shot" "$run_shot" 380 40 20 52)
status_diff=$(differing "$start_shot" "$run_shot" 400 14 4 $((client_h - 16)))
say "screenshot after the run: $run_shot; the list's top differs in $list_diff bytes, the status line in $status_diff"
[ "$list_diff" -gt 0 ] || fail "the list shows nothing after the run"
[ "$status_diff" -gt 0 ] || fail "the status line shows nothing after the run"

# --- (b) a long run stopped from the start button -----------------------------

say "(b) a run of 8191 entries, stopped by a second click"
# Names in an order of their own, so that the archive's order is not the
# order of the names; 1 to 4 KiB each.
perl -e '
  my $count = 8191;
  open(my $rnd, "<:raw", "/dev/urandom") or die;
  my ($directory, $data) = ("", "");
  my $end = 16 + 16 * $count;
  for my $i (0 .. $count - 1) {
    my $size = 1024 + int(rand(3073));
    read($rnd, my $bytes, $size) == $size or die;
    $end += $size;
    $data .= $bytes;
    $directory .= pack("a12 l<", sprintf("f%05d.bin", $i * 2731 % $count + 1), $end);
  }
  binmode STDOUT;
  print "Pandora.box\0", pack("l<", 16 + 16 * $count), $directory, $data;' >"$work/many.pbx"
check_archive "$work/many.pbx"
mkdir "$work/stopped"  # there already: no notice
type_into edit_input "$(windows_path "$work/many.pbx")"
type_into edit_out_dir "$(windows_path "$work/stopped")"
click "${btn_act[@]}"
for ((i = 0; i < 500; i++)); do
  compgen -G "$work/stopped/*" >/dev/null && break
  sleep 0.02
done
compgen -G "$work/stopped/*" >/dev/null || fail "the run wrote nothing in 10 s"
click "${btn_act[@]}"
say "clicked the start button again after the first file"
# The run stops after the entry it is writing: the count settles.
count() { find "$work/stopped" -mindepth 1 | wc -l; }
last=$(count) steady=0
for ((i = 0; i < 100 && steady < 4; i++)); do
  sleep 0.25
  now=$(count)
  if [ "$now" -eq "$last" ]; then steady=$((steady + 1)); else steady=0 last=$now; fi
done
((steady >= 4)) || fail "the run did not stop: $(count) files and counting"
mouse_away
sleep 0.3
stop_shot=$(shoot stopped)
# The button reads "どきどき" again, focused as after the first run.
button_diff=$(differing "$run_shot" "$stop_shot" 97 25 328 $((bottom_bar_y + 10)))
say "the run stopped with $last files; the start button differs from its idle look in $button_diff bytes"
[ "$button_diff" -eq 0 ] || fail "the start button does not read its idle caption again ($stop_shot)"
# The files written are the archive's first entries, each complete.
perl -e '
  my ($archive, $dir) = @ARGV;
  open(my $in, "<:raw", $archive) or die "$archive: $!";
  my $bytes = do { local $/; <$in> };
  my $first = unpack("l<", substr($bytes, 12, 4));
  my $count = int(($first - 8) / 16);
  opendir(my $d, $dir) or die "$dir: $!";
  my %written = map { $_ => 1 } grep { !/^\.\.?$/ } readdir($d);
  my $written = keys %written;
  die "all $count entries were written: the stop came too late\n" if $written >= $count;
  my $start = $first;
  for my $i (0 .. $written - 1) {
    my ($name, $end) = unpack("Z12 l<", substr($bytes, 16 + 16 * $i, 16));
    my $file = "$dir/$name";
    die "entry ", $i + 1, " ($name) is missing: the files are not the first $written entries\n"
      unless delete $written{$name};
    open(my $f, "<:raw", $file) or die "$file: $!";
    my $got = do { local $/; <$f> };
    die "entry ", $i + 1, " ($name) is incomplete or wrong: ", length($got), " bytes\n"
      unless $got eq substr($bytes, $start, $end - $start);
    $start = $end;
  }
  print "the first $written of $count entries, each complete, and nothing else\n";' \
  "$work/many.pbx" "$work/stopped" >"$work/check.txt" 2>&1 || fail "$(cat "$work/check.txt")"
say "$(cat "$work/check.txt")"

# --- (c) the about box ----------------------------------------------------------

say "(c) the about box"
click "${btn_about[@]}"
about_id=$(wait_shown "$about_caption") || fail "the about box '$about_caption' did not open"
sleep 0.3
about_shot=$(shoot about)
say "about box shown: $about_shot; Enter"
xdotool windowfocus --sync "$about_id"
xdotool key Return
wait_gone "$about_caption" || fail "Enter did not close the about box"

# --- (d) closing ------------------------------------------------------------------

say "(d) Alt+F4 on the main window"
xdotool windowfocus --sync "$main_id"
xdotool key alt+F4
for ((i = 0; i < 100; i++)); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "the program is still running 10 s after Alt+F4"
status=0
wait "$app_pid" || status=$?
app_pid=""
[ "$status" -eq 0 ] || { cat "$work/app.log" >&2; fail "the program exited with $status"; }
say "the program exited with 0"
say "passed under code page $code_page in $(elapsed)"
