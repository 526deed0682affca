#!/usr/bin/env bash
# Times a run of 8191 entries of 1-4 KiB in the Win32 window program under
# wine64 against `pbx.exe extract` of the same archive, and prints the ratio.
#
#   bench/wine_window_bench.sh [BUILD_DIR] [WINDOWS_BUILD_DIR]
#                              (default: build-deb and build-win)
#
# BUILD_DIR's native pbx makes the archive (bench/small_files.sh); the
# Windows build gives pbx-unpacker.exe, pbx.exe and the Wine prefix. The
# target is judged only on the build type that the Windows release is made
# from (make windows-release packs build-win, the windows preset's
# RelWithDebInfo, stripped); on another the figures are printed "not
# judged". Both programs run on a virtual display of our own (Xvfb), under
# one wineserver kept alive for all runs, in the locale LOCALE (default
# C.UTF-8: code page 1252; ja_JP.UTF-8 gives 932). Each round has one run of each, in fresh
# folders, the order turning every round so that the load of a shared
# machine falls on all alike; one round first warms up and is not counted.
#   cli      `wine pbx.exe extract -o NEWFOLDER ARCHIVE`, the whole process,
#            its start included (about 0.2 s with the server alive).
#   cli1     the same with -j 1: every file made on one thread, as the
#            window makes them: the yardstick of the target, since the
#            window writes on its one thread by design.
#   window   pbx-unpacker.exe, driven as a user drives it with xdotool: the
#            two paths typed into the empty fields (the output folder exists
#            and is empty, so no notice comes), then the start button
#            clicked. Timed from the click until the window shows the run's
#            end: the start button reads "どきどき" again instead of
#            "あん、やめて", the last thing the run changes on the screen.
#            The program has started and been typed into before the clock
#            starts.
#
# Seeing the end from outside: the last entry's file existing is not enough,
# since the run repaints the list and the status line and puts the button
# back after it. So once that file exists, the button's pixels are grabbed
# (import, about 50 ms a grab) until they are those of the idle, focused
# button, learnt at the end of the warm-up run. The end lies after the last
# look that did not see it (the file test before the file was there, or the
# start of the last grab that still showed the running button) and before
# the end of the first grab that shows the idle button; the middle of that
# span is taken, and the largest half-span of all runs is printed as the
# error (about 0.03 s). Until the last file exists only a file test runs
# (every 5 ms, no process started), so the watching costs the run nothing.
#
# Environment: RUNS (counted rounds, default 5; medians count), LOCALE, WORK
# (scratch folder, default a new one under /var/tmp, removed at the end;
# about 100 MB), SHOT (the screenshot of the window after the last run,
# default BUILD_DIR/wine-window-bench.png). After the rounds the window
# extracts an archive of only the last 40 entries; its list must look the
# same as after the last full run, which shows that every name was listed.
# Exit status 1 when the target is missed: the window run's median at most
# 1.3 times pbx.exe extract -j 1's.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/timing.sh"
. "$root/bench/small_files.sh"
. "$root/scripts/xvfb.sh"
build=$(bench_dir "${1:-$users_build}")
win_build=$(bench_dir "${2:-build-win}")
runs=${RUNS:-5}
locale=${LOCALE:-C.UTF-8}
shot=${SHOT:-$build/wine-window-bench.png}
limit=1.3
app=$win_build/app/pbx-unpacker.exe
pbx_exe=$win_build/cli/pbx.exe
facts_exe=$win_build/app/pbx-window-facts.exe
x_class=$(basename "$app")

for tool in Xvfb xdotool import wine perl; do
  command -v "$tool" >/dev/null || { echo "wine_window_bench: $tool is missing" >&2; exit 1; }
done
for program in "$app" "$pbx_exe" "$facts_exe"; do
  [ -f "$program" ] || { echo "wine_window_bench: no $program (cmake --build $win_build)" >&2; exit 1; }
done
if [ ! -x "$build/cli/pbx" ]; then
  bench_configure "$build"
  cmake --build "$build" --target pbx
fi
# What scripts/windows-release.sh ships: the windows preset's build type.
judge_on_build "$win_build" RelWithDebInfo

if [ -n "${WORK:-}" ]; then
  work=$WORK
  mkdir -p "$work"
  remove_work=0
else
  work=$(mktemp -d /var/tmp/pbx-wine-window-bench.XXXXXX)
  remove_work=1
fi
xvfb_pid=""
app_pid=""
own_server=0
cleanup() {
  if [ -n "$app_pid" ]; then kill -KILL "$app_pid" 2>/dev/null || true; fi
  if ((own_server)); then wineserver -k 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  if ((remove_work)); then rm -rf "$work"; else rm -rf "$work"/out-* "$work"/*.rgb; fi
}
trap cleanup EXIT

# --- inputs -------------------------------------------------------------------

echo "Preparing the archive in $work ..."
rm -rf "$work"/out-*
make_small_archive "$work" "$build/cli/pbx"
last_entry=f08191.bin
# The last 40 entries alone, in the same order: after a run of them the list
# shows the same last lines as after a run of all.
(cd "$work/small" && "$build/cli/pbx" create ../tail.pbx $(ls f*.bin | tail -n 40))
sync
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# --- the display and Wine -------------------------------------------------------

start_xvfb "$work" 1280x1024 || exit 1
. "$root/scripts/wine-env.sh" "$win_build"
if wineserver -p >/dev/null 2>&1; then
  own_server=1
  # Wine's services start with the first program: give them none of our output.
  wine cmd /c exit </dev/null >/dev/null 2>&1
else
  echo "Note: a wineserver was already running for $WINEPREFIX; using it."
fi
pbx_wine_link_fonts "$locale"
export LC_ALL=$locale
x_window_facts wine "$facts_exe"

seconds() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", b - a}'; }

# --- the runs -------------------------------------------------------------------

declare -a times_cli=() times_cli1=() times_window=() times_after_last=() times_errors=()

run_cli() {  # run_cli NAME [OPTION...]: adds to times_NAME
  local -n times=times_$1
  shift
  local out=$work/out-cli start end n
  rm -rf "$out"
  sync
  start=$EPOCHREALTIME
  wine "$pbx_exe" extract "$@" -o "$(windows_path "$out")" "$(windows_path "$work/small.pbx")" \
    </dev/null >/dev/null 2>&1 || { echo "wine_window_bench: pbx.exe extract failed" >&2; exit 1; }
  end=$EPOCHREALTIME
  n=$(find "$out" -type f | wc -l)
  [ "$n" -eq 8191 ] || { echo "wine_window_bench: pbx.exe extract wrote $n files" >&2; exit 1; }
  times+=("$(seconds "$start" "$end")")
}

main_id="" button_box=""
start_window() {
  wine "$app" </dev/null >"$work/app.log" 2>&1 &
  app_pid=$!
  main_id=$(x_wait_shown "$main_caption" 20 "$app_pid") ||
    { echo "wine_window_bench: the window did not appear" >&2; cat "$work/app.log" >&2; exit 1; }
  x_find_client "$main_id"
  # The start button in the X window.
  button_box="${btn_act[2]}x${btn_act[3]}+$((x_client_x - x_window_x + btn_act[0]))+$((x_client_y - x_window_y + btn_act[1]))"
  x_nap 0.3  # the first paint
  xdotool windowfocus --sync "$main_id"
}
grab_button() {  # grab_button FILE: the start button's pixels
  import -silent -window "$main_id" -crop "$button_box" +repage -depth 8 "rgb:$1"
}
close_window() {
  local i
  x_key_to "$main_id" alt+F4
  for ((i = 0; i < 100; i++)); do
    kill -0 "$app_pid" 2>/dev/null || break
    x_nap 0.1
  done
  kill -KILL "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
}

# run_window ARCHIVE [learn]: one run into a new empty folder; with "learn",
# the idle button is learnt at its end instead of being waited for.
run_window() {
  local archive=$1 out=$work/out-window start end before seen grab_start grab_end i n
  rm -rf "$out"
  mkdir "$out"
  sync
  start_window
  x_type_into edit_input "$(windows_path "$archive")"
  x_type_into edit_out_dir "$(windows_path "$out")"
  x_point_at btn_act
  x_nap 0.2
  start=$EPOCHREALTIME
  xdotool click 1
  x_mouse_away
  if [ "${2:-}" = learn ]; then
    x_nap 0.5
    grab_button "$work/running.rgb"
  fi
  [ "$archive" = "$work/small.pbx" ] || return 0
  for ((i = 0; ; i++)); do
    seen=$EPOCHREALTIME
    [ -e "$out/$last_entry" ] && break
    before=$seen
    ((i < 200000)) || { echo "wine_window_bench: the window run did not end in 1000 s" >&2; exit 1; }
    x_nap 0.005
  done
  if [ "${2:-}" = learn ]; then
    # The idle look: what the button shows once it has not changed for 1 s.
    grab_button "$work/idle.rgb"
    for ((n = 0, i = 0; n < 10 && i < 600; i++)); do
      x_nap 0.1
      grab_button "$work/now.rgb"
      if cmp -s "$work/now.rgb" "$work/idle.rgb"; then ((++n)); else n=0; mv "$work/now.rgb" "$work/idle.rgb"; fi
    done
    ((n >= 10)) || { echo "wine_window_bench: the start button never settled" >&2; exit 1; }
    cmp -s "$work/idle.rgb" "$work/running.rgb" &&
      { echo "wine_window_bench: the start button looks the same during and after a run" >&2; exit 1; }
  else
    for ((i = 0; ; i++)); do
      ((i < 1200)) || { echo "wine_window_bench: the run did not end within 60 s of its last file" >&2; exit 1; }
      grab_start=$EPOCHREALTIME
      grab_button "$work/now.rgb"
      grab_end=$EPOCHREALTIME
      cmp -s "$work/now.rgb" "$work/idle.rgb" && break
      before=$grab_start
    done
    end=$(awk -v a="$before" -v b="$grab_end" 'BEGIN {printf "%.6f", (a + b) / 2}')
    times_window+=("$(seconds "$start" "$end")")
    times_after_last+=("$(seconds "$seen" "$end")")
    times_errors+=("$(seconds "$before" "$end")")
  fi
  n=$(find "$out" -type f | wc -l)
  [ "$n" -eq 8191 ] || { echo "wine_window_bench: the window run wrote $n files" >&2; exit 1; }
}

echo "Warming up (locale $locale) ..."
run_window "$work/small.pbx" learn
close_window
run_cli cli
times_cli=()
echo "Timing ($runs rounds) ..."
for ((r = 0; r < runs; r++)); do
  if ((r % 2 == 0)); then
    run_window "$work/small.pbx"
    [ $r -eq $((runs - 1)) ] && { x_mouse_away; x_nap 1; import -window root "$shot"; }
    close_window
    run_cli cli
    run_cli cli1 -j 1
  else
    run_cli cli1 -j 1
    run_cli cli
    run_window "$work/small.pbx"
    [ $r -eq $((runs - 1)) ] && { x_mouse_away; x_nap 1; import -window root "$shot"; }
    close_window
  fi
  echo "  round $((r + 1)): window ${times_window[-1]} s, pbx.exe extract ${times_cli[-1]} s," \
    "with -j 1 ${times_cli1[-1]} s"
done

# --- the list's end -------------------------------------------------------------

# The same window after a run of the last 40 entries only: both lists are
# scrolled to their end, so the text beside the scroll bar must be the same.
run_window "$work/tail.pbx"
for ((i = 0; i < 100; i++)); do
  [ "$(find "$work/out-window" -type f | wc -l)" -eq 40 ] && break
  x_nap 0.1
done
x_mouse_away
x_nap 1
import -window root "$work/tail.png"
close_window
list_geometry="$((list[2] - 22))x$((list[3] - 4))+$((x_client_x + list[0] + 2))+$((x_client_y + list[1] + 2))"
im convert "$shot" -crop "$list_geometry" +repage -depth 8 "rgb:$work/list-all.rgb"
im convert "$work/tail.png" -crop "$list_geometry" +repage -depth 8 "rgb:$work/list-tail.rgb"
list_diff=$({ cmp -l "$work/list-all.rgb" "$work/list-tail.rgb" || true; } | wc -l)
# An empty list would match an empty list: there must be text.
list_colours=$(im identify -format '%k' "$shot[$list_geometry]")

# --- report -----------------------------------------------------------------------

printf '\n%-46s %9s %9s %9s\n' "8191 entries of 1-4 KiB, $runs rounds, $locale, $judged_type" "median s" "min s" "max s"
for row in "wine pbx.exe extract:cli" "wine pbx.exe extract -j 1:cli1" \
           "window run under wine (xdotool, Xvfb):window" \
           "  of it, from the last file seen to the end:after_last"; do
  name=${row##*:}
  printf '%-46s %9.3f %9.3f %9.3f\n' "${row%:*}" "$(median "$name")" "$(least "$name")" \
    "$(most "$name")"
done
echo
echo "each run (s), in the order run:"
echo "  pbx.exe  ${times_cli[*]}"
echo "  -j 1     ${times_cli1[*]}"
echo "  window   ${times_window[*]}"
echo "the window run's end is known to within $(most errors) s"
verdict "ratio of the medians, window / pbx.exe extract -j 1" "$(ratio window cli1)" "$limit"
echo "beside pbx.exe as it runs by default, a thread per processor (not judged): $(ratio window cli)x"
echo "screenshot of the window after the last run: $shot"
if [ "$list_diff" -eq 0 ] && [ "$list_colours" -gt 1 ]; then
  echo "its list ends as after a run of the last 40 entries alone: every name was listed"
else
  echo "wine_window_bench: the list after the last run ($list_colours colours) differs from the list of the last 40 entries in $list_diff bytes ($shot, $work/tail.png)" >&2
  remove_work=0
  exit 1
fi
exit $missed
