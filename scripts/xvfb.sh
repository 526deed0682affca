# Sourced: start_xvfb DIR [WIDTHxHEIGHT] starts a virtual X display (by
# default 800 x 600, 24 bits) with its log in DIR, exports DISPLAY and sets
# xvfb_pid for the caller to stop. Xvfb picks a free display number itself
# and writes it to fd 3, so that several runs can go side by side.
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
}
