#!/usr/bin/env bash
# Starts the window program on a virtual X display (Xvfb, xcb platform),
# takes a screenshot of the whole screen and checks that the main window
# appeared. With xdotool it then opens and closes the about box and runs an
# extraction by typing and clicking, with a screenshot of each, and checks
# that the screen shows the end of the run.
# Usage: gui-smoke.sh PROGRAM SCREENSHOT.png PBX WINDOW_FACTS
# PBX (the command line) makes the archive; WINDOW_FACTS (pbx-window-facts)
# tells the captions and where the controls are. The screenshots
# (SCREENSHOT.png, -about.png, -run.png) stay where they were written, for
# CI to keep.
set -euo pipefail
. "$(dirname "$0")/xvfb.sh"
usage="usage: $0 PROGRAM SCREENSHOT.png PBX WINDOW_FACTS"
app="${1:?$usage}"
shot="${2:?$usage}"
pbx="${3:?$usage}"
x_window_facts "${4:?$usage}"
x_class=$(basename "$app")

for tool in Xvfb import xdotool; do
  command -v "$tool" >/dev/null || { echo "gui-smoke: $tool is missing" >&2; exit 1; }
done

x_scratch

start_xvfb "$work" || exit 1

XDG_RUNTIME_DIR="$work" QT_QPA_PLATFORM=xcb "$app" -reverse -style windows some ignored arguments \
  >"$work/app.log" 2>&1 &
app_pid=$!

main_id=$(x_wait_shown "$main_caption" 20 "$app_pid") || {
  echo "gui-smoke: no window captioned '$main_caption'" >&2
  cat "$work/app.log" >&2
  exit 1
}
x_find_client "$main_id"
sleep 0.5  # let the first paint finish

import -window root "$shot"
# Without a window the root window is one flat colour.
colours="$(identify -format '%k' "$shot")"
echo "gui-smoke: window found, screenshot $shot has $colours colours"
[ "$colours" -gt 8 ] || { echo "gui-smoke: the screenshot is (nearly) uniform" >&2; exit 1; }

# Open the about box from its button, keep a screenshot of it, and close it
# with Enter (its OK button is the default). No window manager gives it the
# focus: x_key_to does that, then types as the user.
x_click_at btn_about
about_id="$(x_wait_shown "$about_caption")" || { echo "gui-smoke: the about box did not open" >&2; exit 1; }
sleep 0.5
import -window root "${shot%.png}-about.png"
echo "gui-smoke: about box opened, screenshot ${shot%.png}-about.png"
x_key_to "$about_id" Return
x_wait_gone "$about_caption" || { echo "gui-smoke: Enter did not close the about box" >&2; exit 1; }

# An extraction as a user does it: an archive with a Shift-JIS name (表 is
# 0x95 0x5C), its path and a new output directory typed into the fields,
# then the start button and the notice that the directory will be made.
mkdir "$work/in"
printf hi >"$work/in/表.txt"
printf '!!!' >"$work/in/readme"
(cd "$work/in" && "$pbx" create ../smoke.pbx 表.txt readme)
xdotool windowfocus --sync "$main_id"
x_type_into edit_input "$work/smoke.pbx"
x_type_into edit_out_dir "$work/out"
x_click_at btn_act
notice_id="$(x_wait_shown "$notice_caption")" || { echo "gui-smoke: no notice before creating the directory" >&2; exit 1; }
x_key_to "$notice_id" Return
x_wait_gone "$notice_caption" || { echo "gui-smoke: the notice did not close" >&2; exit 1; }
written() {
  [ "$(cat "$work/out/表.txt" 2>/dev/null)" = "hi" ] &&
    [ "$(cat "$work/out/readme" 2>/dev/null)" = "!!!" ]
}
for _ in $(seq 100); do
  written && break
  sleep 0.1
done
written || { echo "gui-smoke: the run did not write its files" >&2; ls -la "$work/out" >&2; exit 1; }
x_mouse_away  # so that no button is lit
sleep 0.5  # the list and the status line repaint after the last file
import -window root "${shot%.png}-run.png"
echo "gui-smoke: extraction done, screenshot ${shot%.png}-run.png"

# The screen shows the run's end, not a moment during it: the status line
# shows the progress text and the list the names, where the first
# screenshot had neither. (The start button's caption is compared exactly
# by the window tests; here its focus frame changes its pixels.)
status_diff=$(x_differing "$shot" "${shot%.png}-run.png" 400 14 4 $((status_bar[1] + 3)))
list_diff=$(x_differing "$shot" "${shot%.png}-run.png" $((list[2] - 32)) 40 $((list[0] + 3)) $((list[1] + 3)))
echo "gui-smoke: after the run the status line differs in $status_diff bytes, the list's top in $list_diff"
[ "$status_diff" -gt 0 ] || { echo "gui-smoke: the status line shows nothing after the run" >&2; exit 1; }
[ "$list_diff" -gt 0 ] || { echo "gui-smoke: the list shows nothing after the run" >&2; exit 1; }
