#!/usr/bin/env bash
# Starts the window program on a virtual X display under the Japanese
# locale, opens its open-file dialog from the folder button and keeps a
# screenshot of it, to see Qt's own labels and buttons in Japanese.
# Usage: open-dialog-shot.sh PROGRAM SCREENSHOT.png PBX WINDOW_FACTS
# PBX (the command line) makes the archive the dialog shows; WINDOW_FACTS
# (pbx-window-facts) tells the caption and where the folder button is.
set -euo pipefail
. "$(dirname "$0")/xvfb.sh"
usage="usage: $0 PROGRAM SCREENSHOT.png PBX WINDOW_FACTS"
app="${1:?$usage}"
shot="${2:?$usage}"
pbx="${3:?$usage}"
x_window_facts "${4:?$usage}"
x_class=$(basename "$app")

x_scratch
start_xvfb "$work"

cd "$work"  # the dialog starts in the current folder: show an archive there
: >"$work/empty"
"$pbx" create "$work/ゲーム.pbx" "$work/empty"
LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 XDG_RUNTIME_DIR="$work" XDG_CONFIG_HOME="$work" \
  QT_QPA_PLATFORM=xcb "$app" >"$work/app.log" 2>&1 &
app_pid=$!
main_id=$(x_wait_shown "$main_caption" 20 "$app_pid") || {
  echo "open-dialog-shot: no window captioned '$main_caption'" >&2
  cat "$work/app.log" >&2
  exit 1
}
x_find_client "$main_id"
x_click_at btn_file_open
# Qt names the dialog after its mode: 開く under Japanese.
x_wait_shown "開く" >/dev/null || { echo "open-dialog-shot: no dialog captioned 開く" >&2; exit 1; }
sleep 0.5  # the first paint of the folder view
import -window root "$shot"
echo "open-dialog-shot: $shot"
