#!/usr/bin/env bash
# Times an extraction run of 8191 entries of 1-4 KiB in the window program
# against `pbx extract` of the same archive, and prints the ratios.
#
#   bench/window_bench.sh [BUILD_DIR]     (default: build-deb, the release
#                                         preset's, configured when missing)
#
# Four ways, taking turns in every round so that the load of a shared
# machine falls on all alike:
#   pbx        `pbx extract -o OUT ARCHIVE`, the whole process;
#   pbx1       the same with -j 1: every file made on one thread, as the
#              window makes them: the yardstick of the target, since the
#              window writes on its one thread by design;
#   offscreen  bench/time_window_run: the main window on Qt's offscreen
#              platform, from the click on the start button to the run's
#              return (into an existing empty folder, so without a notice);
#   xcb        the real program on a virtual X display (Xvfb, Qt's xcb
#              platform), driven as a user drives it with xdotool: the two
#              paths typed, the start button clicked, the notice that the
#              folder will be made confirmed with Enter. Timed from the
#              moment the notice is gone until the last entry's file has
#              been written.
#
# Environment: RUNS (rounds, default 5; the median counts), WORK (scratch
# directory, default a new one under /var/tmp, removed at the end; it needs
# about 1 GiB; WORK=/dev/shm/... keeps the disk out of it), SHOT (where the
# screenshot of the window after the last xcb run goes, default
# BUILD_DIR/window-bench.png). Exit status 1 when a target is missed.
# Target: each window run's median at most 1.3 times the median of
# pbx -j 1 on disk, 1.5 times on tmpfs, where the files cost so little
# that the window's own work per entry (its list, its servicing) weighs
# more. pbx as it runs by default, on a thread per processor, is shown
# beside it. The targets are judged on a Release build only, the build
# users get; on another the figures are printed "not judged".
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/timing.sh"
. "$root/bench/small_files.sh"
. "$root/scripts/xvfb.sh"
build=$(bench_dir "${1:-$users_build}")
runs=${RUNS:-5}
shot=${SHOT:-$build/window-bench.png}

for tool in Xvfb xdotool xev import perl stdbuf; do
  command -v "$tool" >/dev/null || { echo "window_bench: $tool is missing" >&2; exit 1; }
done

bench_configure "$build"
cmake --build "$build" --target pbx pbx-unpacker time_window_run pbx-window-facts
judge_on_build "$build"
pbx=$build/cli/pbx
app=$build/app/pbx-unpacker
offscreen=$build/bench/time_window_run
x_window_facts "$build/app/pbx-window-facts"
x_class=$(basename "$app")

xvfb_pid=""
app_pid=""
if [ -n "${WORK:-}" ]; then
  work=$WORK
  mkdir -p "$work"
  remove_work=0
else
  work=$(mktemp -d /var/tmp/pbx-window-bench.XXXXXX)
  remove_work=1
fi
cleanup() {
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  if ((remove_work)); then rm -rf "$work"; else rm -rf "$work"/out.*; fi
}
trap cleanup EXIT
kind=$(work_kind "$work")
case $kind in
  tmpfs*) limit=1.5 ;;
  *) limit=1.3 ;;
esac

# --- inputs -----------------------------------------------------------------

echo "Preparing the archive in $work ..."
rm -rf "$work"/out.*
mkdir -p "$work/runtime"
chmod 700 "$work/runtime"
make_small_archive "$work" "$pbx"
last_entry=f08191.bin
sync

# --- the virtual display ------------------------------------------------------

start_xvfb "$work" || exit 1
export XDG_RUNTIME_DIR=$work/runtime

# --- timing -----------------------------------------------------------------

seq=0
ways=(pbx pbx1 offscreen xcb)
declare -a times_pbx=() times_pbx1=() times_offscreen=() times_xcb=()

seconds() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.4f", b - a}'; }

run_pbx() {  # run_pbx NAME [OPTION...]: adds to times_NAME
  local -n times=times_$1
  shift
  local out=$work/out.$((++seq)) start end
  sync
  start=$EPOCHREALTIME
  "$pbx" extract "$@" -o "$out" "$work/small.pbx" >/dev/null 2>&1
  end=$EPOCHREALTIME
  times+=("$(seconds "$start" "$end")")
}

run_offscreen() {
  local out=$work/out.$((++seq)) report ms
  mkdir "$out" && sync
  report=$("$offscreen" "$work/small.pbx" "$out" 2>/dev/null)
  [[ $report == *"8191 lines, status \" 8191 / 8191\""* ]] ||
    { echo "window_bench: offscreen run ended wrong: $report" >&2; exit 1; }
  ms=${report#window run: }
  ms=${ms%% ms*}
  times_offscreen+=("$(awk -v ms="$ms" 'BEGIN {printf "%.4f", ms / 1000}')")
}

run_xcb() {  # run_xcb [SCREENSHOT]
  local out=$work/out.$((++seq)) main_id notice_id start end line waited=0
  sync
  QT_QPA_PLATFORM=xcb "$app" >"$work/app.log" 2>&1 &
  app_pid=$!
  main_id=$(x_wait_shown "$main_caption" 20 "$app_pid") ||
    { echo "window_bench: the window did not appear" >&2; cat "$work/app.log" >&2; exit 1; }
  x_find_client "$main_id"
  x_nap 0.3
  xdotool windowfocus --sync "$main_id"
  x_type_into edit_input "$work/small.pbx"
  x_type_into edit_out_dir "$out"
  x_click_at btn_act
  notice_id=$(x_wait_shown "$notice_caption") ||
    { echo "window_bench: no notice before the folder is made" >&2; exit 1; }
  xdotool windowfocus --sync "$notice_id"
  # The run goes on when the notice is gone: xev reports the moment the box
  # is unmapped, so that the clock leaves out xdotool's own start-up and
  # pauses (tens of milliseconds here).
  coproc watch { exec stdbuf -oL xev -id "$notice_id" -event structure; }
  local watch_pid=$watch_PID watch_out=${watch[0]}
  x_nap 0.3
  xdotool key Return &
  local key_pid=$!
  while :; do
    read -r -t 10 -u "$watch_out" line ||
      { echo "window_bench: the notice did not close" >&2; exit 1; }
    [[ $line == UnmapNotify* ]] && break
  done
  start=$EPOCHREALTIME
  # The last entry's file is written in one call: once it has bytes, the run
  # has written everything but the status line.
  until [ -s "$out/$last_entry" ]; do
    x_nap 0.001
    if ((++waited > 60000)); then echo "window_bench: the run did not end" >&2; exit 1; fi
  done
  end=$EPOCHREALTIME
  times_xcb+=("$(seconds "$start" "$end")")
  kill "$watch_pid" 2>/dev/null || true
  wait "$watch_pid" 2>/dev/null || true
  wait "$key_pid" || true
  if [ -n "${1:-}" ]; then
    x_mouse_away  # so that no button is lit
    x_nap 1
    import -window root "$1"
  fi
  kill "$app_pid"
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
  local written
  written=$(find "$out" -type f | wc -l)
  [ "$written" -eq 8191 ] || { echo "window_bench: xcb run wrote $written files" >&2; exit 1; }
}

run_way() {
  case $1 in
    pbx) run_pbx pbx ;;
    pbx1) run_pbx pbx1 -j 1 ;;
    *) "run_$1" ;;
  esac
}

# One untimed warm-up each, then the rounds; each round starts one way
# further along.
echo "Warming up ..."
for way in "${ways[@]}"; do run_way "$way"; done
times_pbx=() times_pbx1=() times_offscreen=() times_xcb=()
echo "Timing ($runs rounds) ..."
for ((i = 0; i < runs; i++)); do
  for ((k = 0; k < ${#ways[@]}; k++)); do run_way "${ways[(i + k) % ${#ways[@]}]}"; done
done
run_xcb "$shot"  # not counted: the screenshot of the end of a run
times_xcb=("${times_xcb[@]:0:runs}")

# --- report -----------------------------------------------------------------

printf '\n%-44s %9s %9s %9s\n' "8191 entries of 1-4 KiB, $runs runs, ${kind%% *}, $judged_type" "median s" "min s" "max s"
for row in "pbx extract:pbx" "pbx extract -j 1:pbx1" \
           "window run, offscreen (time_window_run):offscreen" \
           "window run, Xvfb + xcb (xdotool):xcb"; do
  name=${row##*:}
  printf '%-44s %9.3f %9.3f %9.3f\n' "${row%:*}" "$(median "$name")" "$(least "$name")" \
    "$(most "$name")"
done
echo
echo "each run (s), in the order run:"
for name in "${ways[@]}"; do
  declare -n each=times_$name
  printf '  %-10s' "$name"
  printf ' %.3f' "${each[@]}"
  echo
done
echo "ratios of the medians, against the target (pbx on one thread, as the window writes):"
verdict "offscreen / pbx -j 1" "$(ratio offscreen pbx1)" "$limit"
verdict "xcb / pbx -j 1" "$(ratio xcb pbx1)" "$limit"
echo "beside pbx as it runs by default, on a thread per processor (not judged):"
printf 'offscreen / pbx = %sx, xcb / pbx = %sx\n' "$(ratio offscreen pbx)" "$(ratio xcb pbx)"
echo "screenshot of the window after a run: $shot"
exit $missed
