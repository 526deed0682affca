#!/usr/bin/env bash
# Starts the window program on a virtual X display under the Japanese
# locale, opens its open-file dialog from the folder button and keeps a
# screenshot of it, to see Qt's own labels and buttons in Japanese.
# Usage: open-dialog-shot.sh PROGRAM SCREENSHOT.png
set -euo pipefail
. "$(dirname "$0")/xvfb.sh"
app="${1:?usage: $0 PROGRAM SCREENSHOT.png}"
shot="${2:?usage: $0 PROGRAM SCREENSHOT.png}"
title="PBX Unpacker Ver0.10"

work="$(mktemp -d)"
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
start_xvfb "$work"

cd "$work"  # the dialog starts in the current folder: show an archive there
printf 'Pandora.box\0\x10\0\0\0' >"$work/ゲーム.pbx"
LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 XDG_RUNTIME_DIR="$work" XDG_CONFIG_HOME="$work" \
  QT_QPA_PLATFORM=xcb "$app" >"$work/app.log" 2>&1 &
app_pid=$!
visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1; }
wait_for() {  # wait_for TITLE: prints the first visible window's id
  for _ in $(seq 100); do
    visible "$1" | grep . && return 0
    sleep 0.1
  done
  echo "open-dialog-shot: no window titled '$1'" >&2
  cat "$work/app.log" >&2
  return 1
}
main_id="$(wait_for "$title")"
xdotool mousemove --window "$main_id" 288 26 click 1  # kBitBtnFileOpen
wait_for "^開く$" >/dev/null
# Qt names the dialog after its mode: 開く under Japanese.
sleep 0.5  # the first paint of the folder view
import -window root "$shot"
echo "open-dialog-shot: $shot"
