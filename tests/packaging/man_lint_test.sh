#!/usr/bin/env bash
# The manual pages format without a single warning from man (groff with
# every warning on), at the width of a usual terminal.
# Usage: man_lint_test.sh PAGE...
set -uo pipefail
status=0
for page in "$@"; do
  [ -s "$page" ] || { echo "man_lint_test: $page is missing or empty" >&2; status=1; continue; }
  warnings="$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)"
  if [ -n "$warnings" ]; then
    echo "man_lint_test: $page:" >&2
    echo "$warnings" >&2
    status=1
  fi
done
exit $status
