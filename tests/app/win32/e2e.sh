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
# Usage: e2e.sh PBX_UNPACKER_EXE PBX_EXE SHOT_DIR WINDOW_FACTS_EXE
# PBX_EXE makes and checks the archives; WINDOW_FACTS_EXE
# (pbx-window-facts.exe) tells the captions and where the controls are.
# Screenshots go to SHOT_DIR, named with the code page the program ran
# under (wine-start-cp932.png, wine-run-cp932.png, ...).
#
# It uses the display in DISPLAY and the Wine prefix in WINEPREFIX, with the
# code page that the locale in the environment gives. Without a DISPLAY it
# starts its own virtual display and wineserver, and stops them at the end.
set -euo pipefail

say() { echo "e2e: $*"; }
fail() { echo "e2e: FAILED: $*" >&2; exit 1; }

usage="usage: $0 PBX_UNPACKER_EXE PBX_EXE SHOT_DIR WINDOW_FACTS_EXE"
exe=$(realpath "${1:?$usage}")
pbx_exe=$(realpath "${2:?$usage}")
shot_dir=${3:?$usage}
facts_exe=$(realpath "${4:?$usage}")
root=$(cd "$(dirname "$0")/../../.." && pwd)
. "$root/scripts/xvfb.sh"
. "$root/bench/small_files.sh"
x_class=$(basename "$exe")

for tool in wine xdotool import perl; do
  command -v "$tool" >/dev/null || fail "$tool is missing"
done
for program in "$exe" "$pbx_exe" "$facts_exe"; do
  [ -f "$program" ] || fail "no program $program"
done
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

if [ -n "${DISPLAY:-}" ]; then
  x_use_dir "$work"
else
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
x_window_facts wine "$facts_exe" || fail "$facts_exe told nothing"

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

# --- start-up -----------------------------------------------------------------

say "starting $exe"
(cd "$work" && exec wine "$exe" </dev/null >"$work/app.log" 2>&1) &
app_pid=$!
if ! main_id=$(x_wait_shown "$main_caption" 20 "$app_pid"); then
  cat "$work/app.log" >&2
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended at start-up"
  fail "no window of class $x_class captioned '$main_caption'"
fi
say "main window $main_id found by its caption after $(elapsed)"

# There is no window manager: Wine draws the frame, caption included,
# inside the X window.
x_find_client "$main_id" || fail "no client area of the design's size"
((x_client_y > x_window_y)) ||
  fail "window ${x_window_w}x$x_window_h has no caption above its client area"
say "window at $x_window_x,$x_window_y size ${x_window_w}x$x_window_h, client area at $x_client_x,$x_client_y"

shoot() {  # shoot NAME: the screen into SHOT_DIR/wine-NAME-cpNNN.png
  local file=$shot_dir/wine-$1-$cp.png
  import -window root "$file"
  echo "$file"
}

sleep 0.5  # the first paint
xdotool windowfocus --sync "$main_id"
x_mouse_away  # so that no control is lit
sleep 0.2
start_shot=$(shoot start)
say "screenshot of the idle window: $start_shot"

# check_archive FILE: the test's own archive is sound, as pbx.exe sees it.
check_archive() {
  wine "$pbx_exe" check "$(windows_path "$1")" </dev/null >"$work/check.txt" 2>&1 ||
    fail "pbx.exe check $1: $(cat "$work/check.txt")"
}

# --- (a) a run into a new folder, with the notice ---------------------------------

say "(a) a run of three entries with Japanese names into a new folder"
# 表 is 0x95 0x5C and ソ is 0x83 0x5C in code page 932: the second byte is
# a backslash. ＡＢＣ is three double-byte letters. The archive holds the
# files of the folder "expected", made by pbx.exe.
mkdir "$work/expected"
printf 'hyou\r\n' >"$work/expected/表.txt"
printf '\x00\x01\xfe\xff\x5c\x95' >"$work/expected/ソ.bin"
printf 'ABC abc\n' >"$work/expected/ＡＢＣ.txt"
(cd "$work/expected" && wine "$pbx_exe" create ../smoke.pbx 表.txt ソ.bin ＡＢＣ.txt \
   </dev/null >"$work/create.txt" 2>&1) || fail "pbx.exe create: $(cat "$work/create.txt")"
check_archive "$work/smoke.pbx"

x_type_into edit_input "$(windows_path "$work/smoke.pbx")"
x_type_into edit_out_dir "$(windows_path "$work/new")"
x_click_at btn_act
notice_id=$(x_wait_shown "$notice_caption") || fail "no notice '$notice_caption' before the folder is made"
say "notice '$notice_caption' shown; Enter"
x_key_to "$notice_id" Return
x_wait_gone "$notice_caption" || fail "Enter did not dismiss the notice"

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
x_mouse_away
sleep 0.5  # the last repaint of the list and the status line
run_shot=$(shoot run)
# Where the first screenshot had neither, the list shows the names and the
# status line the progress.
list_diff=$(x_differing "$start_shot" "$run_shot" $((list[2] - 32)) 40 $((list[0] + 3)) $((list[1] + 3)))
status_diff=$(x_differing "$start_shot" "$run_shot" 400 14 4 $((status_bar[1] + 3)))
say "screenshot after the run: $run_shot; the list's top differs in $list_diff bytes, the status line in $status_diff"
[ "$list_diff" -gt 0 ] || fail "the list shows nothing after the run"
[ "$status_diff" -gt 0 ] || fail "the status line shows nothing after the run"

# --- (b) a long run stopped from the start button -----------------------------

say "(b) a run of 8191 entries, stopped by a second click"
# Names in an order of their own, so that the archive's order is not the
# order of the names; 1 to 4 KiB each.
make_small_files "$work"
for ((i = 0; i < 8191; i++)); do
  printf 'f%05d.bin\n' $((i * 2731 % 8191 + 1))
done >"$work/order.txt"
(cd "$work/small" && wine "$pbx_exe" create --files-from=../order.txt ../many.pbx \
   </dev/null >"$work/create.txt" 2>&1) || fail "pbx.exe create: $(cat "$work/create.txt")"
check_archive "$work/many.pbx"
mkdir "$work/stopped"  # there already: no notice
x_type_into edit_input "$(windows_path "$work/many.pbx")"
x_type_into edit_out_dir "$(windows_path "$work/stopped")"
x_click_at btn_act
for ((i = 0; i < 500; i++)); do
  compgen -G "$work/stopped/*" >/dev/null && break
  sleep 0.02
done
compgen -G "$work/stopped/*" >/dev/null || fail "the run wrote nothing in 10 s"
x_click_at btn_act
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
x_mouse_away
sleep 0.3
stop_shot=$(shoot stopped)
# The button reads "どきどき" again, focused as after the first run.
button_diff=$(x_differing "$run_shot" "$stop_shot" "${btn_act[2]}" "${btn_act[3]}" "${btn_act[0]}" "${btn_act[1]}")
say "the run stopped with $last files; the start button differs from its idle look in $button_diff bytes"
[ "$button_diff" -eq 0 ] || fail "the start button does not read its idle caption again ($stop_shot)"
# The files written are the archive's first entries, each complete: the
# same bytes as the files it was made of.
first_entries_written() {
  local written name i=0
  written=$(find "$work/stopped" -mindepth 1 | wc -l)
  ((written < 8191)) || { echo "all 8191 entries were written: the stop came too late"; return 1; }
  wine "$pbx_exe" list "$(windows_path "$work/many.pbx")" </dev/null >"$work/list.txt" ||
    { echo "pbx.exe list failed"; return 1; }
  tr -d '\r' <"$work/list.txt" | awk '{print $4}' | head -n "$written" >"$work/first.txt"
  while read -r name; do
    ((++i))
    cmp -s "$work/small/$name" "$work/stopped/$name" ||
      { echo "entry $i ($name) is missing or incomplete: the files are not the first $written entries"; return 1; }
  done <"$work/first.txt"
  ((i == written)) || { echo "pbx.exe list named $i entries, not $written"; return 1; }
  echo "the first $written of 8191 entries, each complete, and nothing else"
}
first_entries_written >"$work/check.txt" 2>&1 || fail "$(cat "$work/check.txt")"
say "$(cat "$work/check.txt")"

# --- (c) the about box ----------------------------------------------------------

say "(c) the about box"
x_click_at btn_about
about_id=$(x_wait_shown "$about_caption") || fail "the about box '$about_caption' did not open"
sleep 0.3
about_shot=$(shoot about)
say "about box shown: $about_shot; Enter"
x_key_to "$about_id" Return
x_wait_gone "$about_caption" || fail "Enter did not close the about box"

# --- (d) closing ------------------------------------------------------------------

say "(d) Alt+F4 on the main window"
x_key_to "$main_id" alt+F4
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
