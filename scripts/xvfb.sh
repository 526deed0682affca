# Sourced by the scripts that show the window program on a virtual X display
# (Xvfb) and drive it from outside as a user does, with xdotool:
# scripts/gui-smoke.sh, tests/app/win32/e2e.sh, bench/window_bench.sh and
# bench/wine_window_bench.sh (scripts/windows-test.sh only starts a display).
# There is no window manager: a window has no frame unless Wine draws one
# inside it.
#
#   x_scratch                      makes $work, a scratch folder, and sees to it
#       that the program in $app_pid, Xvfb and the folder go when the
#       script ends, however it ends.
#   start_xvfb DIR [WIDTHxHEIGHT]  starts the display (default 800 x 600, 24
#       bits) with its log and scratch files in DIR, exports DISPLAY and sets
#       xvfb_pid for the caller to stop. Xvfb picks a free display number
#       itself, so that several runs can go side by side.
#   x_use_dir DIR                  keeps the helpers' scratch files in DIR on a
#       display started elsewhere (start_xvfb does it for its own).
#   x_window_facts COMMAND...      runs pbx-window-facts (COMMAND may start
#       with wine) and sets what it prints: the captions (main_caption,
#       about_caption, notice_caption), client_w and client_h, and the main
#       window's boxes (edit_input, btn_about, edit_out_dir, btn_act, list,
#       status_bar, ...) as arrays (LEFT TOP WIDTH HEIGHT) in the client area.
#   x_class                        the program's windows' class name (the
#       program file's name): the caller sets it.
#   x_window NAME                  prints the id of a shown window of x_class
#       captioned exactly NAME (xdotool's --name matches no text outside
#       ASCII under Wine, so the captions are compared here).
#   x_wait_shown NAME [SECONDS [PID]]  waits (default 10 s, or until process
#       PID ends) for that window, then prints its id.
#   x_wait_gone NAME [SECONDS]     waits until no such window is shown.
#   x_find_client ID               sets x_client_x and x_client_y, where the
#       main window ID's client area starts on the screen, and x_window_x,
#       x_window_y, x_window_w, x_window_h, the X window's geometry.
#   x_click X Y | x_click_at BOX   clicks a point of the client area, or the
#       middle of a box (the name of its array).
#   x_point_at BOX                 the same without the click.
#   x_type_into BOX TEXT           clicks a field, empties it, types TEXT.
#   x_key_to ID KEY...             focuses window ID and presses the keys.
#   x_mouse_away                   moves the mouse off the main window.
#   x_differing SHOT1 SHOT2 W H X Y  how many bytes differ between two
#       screenshots in that rectangle of the client area.
#   x_nap SECONDS                  a pause that starts no process.

. "$(dirname "${BASH_SOURCE[0]}")/imagemagick.sh"

start_xvfb() {
  local dir=$1 size=${2:-800x600}
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$dir/display" \
    2>"$dir/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 50); do
    [ -s "$dir/display" ] && break
    sleep 0.1
  done
  if [ ! -s "$dir/display" ]; then
    echo "Xvfb did not start:" >&2
    cat "$dir/xvfb.log" >&2
    return 1
  fi
  export DISPLAY=":$(head -n1 "$dir/display")"
  x_use_dir "$dir"
}

x_scratch() {
  work="$(mktemp -d)"
  xvfb_pid=""
  app_pid=""
  trap x_scratch_cleanup EXIT
}
x_scratch_cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}

x_use_dir() {
  x_dir=$1
  # x_nap reads from a FIFO that nobody writes to, with a timeout.
  rm -f "$x_dir/never"
  mkfifo "$x_dir/never"
  exec {x_never}<>"$x_dir/never"
}

x_nap() { read -r -t "$1" -u "$x_never" _ || true; }

x_window_facts() {
  local facts
  facts=$("$@" </dev/null | tr -d '\r') && [ -n "$facts" ] ||
    { echo "x_window_facts: no output from $*" >&2; return 1; }
  eval "$facts"
}

x_window() {
  local id
  for id in $(xdotool search --onlyvisible --classname "^${x_class//./\\.}\$" 2>/dev/null); do
    if [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$1" ]; then
      echo "$id"
      return 0
    fi
  done
  return 1
}

x_wait_shown() {
  local until=$((EPOCHSECONDS + ${2:-10}))
  while ((EPOCHSECONDS < until)); do
    x_window "$1" && return 0
    if [ -n "${3:-}" ] && ! kill -0 "$3" 2>/dev/null; then return 1; fi
    x_nap 0.05
  done
  return 1
}

x_wait_gone() {
  local until=$((EPOCHSECONDS + ${2:-10}))
  while ((EPOCHSECONDS < until)); do
    x_window "$1" >/dev/null || return 0
    x_nap 0.05
  done
  return 1
}

# Under Wine the frame is drawn inside the X window: the client area sits
# centred between the side borders and ends one border above the bottom.
x_find_client() {
  local X Y WIDTH HEIGHT SCREEN WINDOW border
  eval "$(xdotool getwindowgeometry --shell "$1")"
  x_window_x=$X x_window_y=$Y x_window_w=$WIDTH x_window_h=$HEIGHT
  border=$(((WIDTH - client_w) / 2))
  if ((WIDTH - client_w != 2 * border || border < 0 || border > 16)); then
    echo "window ${WIDTH}x$HEIGHT has no ${client_w}-pixel client area (not 96 dpi?)" >&2
    return 1
  fi
  x_client_x=$((X + border)) x_client_y=$((Y + HEIGHT - border - client_h))
}

x_click() { xdotool mousemove "$((x_client_x + $1))" "$((x_client_y + $2))" click 1; }

x_point_at() {
  local -n box=$1
  xdotool mousemove "$((x_client_x + box[0] + box[2] / 2))" "$((x_client_y + box[1] + box[3] / 2))"
}

x_click_at() {
  x_point_at "$1"
  xdotool click 1
}

# Ctrl+A does not select in Wine's edit control; End, Shift+Home does.
x_type_into() {
  x_click_at "$1"
  xdotool key End shift+Home Delete
  xdotool type --delay 10 "$2"
}

x_key_to() {
  xdotool windowfocus --sync "$1"
  shift
  xdotool key "$@"
}

x_mouse_away() {
  xdotool mousemove "$((x_client_x + client_w + 100))" "$((x_client_y + client_h + 100))"
}

x_differing() {
  local geometry="$3x$4+$((x_client_x + $5))+$((x_client_y + $6))"
  im convert "$1" -crop "$geometry" +repage -depth 8 "rgb:$x_dir/one.rgb"
  im convert "$2" -crop "$geometry" +repage -depth 8 "rgb:$x_dir/two.rgb"
  { cmp -l "$x_dir/one.rgb" "$x_dir/two.rgb" || true; } | wc -l
}
