#!/usr/bin/env bash
# Without a display (and no platform chosen) the window program prints one
# line on stderr, naming what is missing and pbx as the way without one,
# and ends with a failure status of its own, not Qt's abort.
# Usage: no_display_test.sh PROGRAM
set -uo pipefail
err="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$1" 2>&1 >/dev/null)"
status=$?
fail() { echo "no_display_test: $1 (status $status, stderr: '$err')" >&2; exit 1; }
[ "$status" -ne 0 ] || fail "the program did not fail"
[ "$status" -lt 128 ] || fail "the program was killed by a signal"
[ "$(printf '%s\n' "$err" | wc -l)" -eq 1 ] || fail "not one line"
[[ "$err" == *DISPLAY* && "$err" == *WAYLAND_DISPLAY* ]] || fail "it does not name what is missing"
[[ "$err" == *" pbx "* ]] || fail "it does not point to pbx"
echo "no_display_test: status $status, '$err'"
