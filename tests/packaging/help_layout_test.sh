#!/usr/bin/env bash
# The help texts as a terminal and help2man read them: 'pbx --help' and
# each 'pbx COMMAND --help' fit 79 columns and break their prose only where
# a line is full, and every option of a command's help is a tagged
# paragraph of its own in pbx(1), long-only ones included.
# Usage: help_layout_test.sh PBX PAGE
set -uo pipefail
pbx="$1"
page="$2"
commands=$("$pbx" --help | awk '
  /^Commands:/ { inside = 1; next }
  inside && /^$/ { exit }
  inside && /^  [a-z]/ { print $1 }')

# The tags of the tagged paragraphs of the page, as plain text.
tags=$(awk 'tagged { print } { tagged = $0 == ".TP" }' "$page" |
  sed -E 's/\\f[BIRP]//g; s/\\[,/]//g; s/\\-/-/g')

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

for command in "" $commands; do
  help=$("$pbx" $command --help)
  # A prose line whose next word would still have fit within 60 columns
  # was broken by hand, not filled (the usage line stands alone).
  while IFS= read -r problem; do
    fail "pbx $command --help: $problem"
  done < <(printf '%s\n' "$help" | awk '
    length > 79 { print "longer than 79 columns: " $0 }
    NR > 2 && prev != "" && prev !~ /^ / && $0 != "" && $0 !~ /^ / {
      split($0, words, " ")
      if (length(prev) + 1 + length(words[1]) <= 60) print "a stray line break: " prev " / " words[1]
    }
    { prev = $0 }')
  [ -n "$command" ] || continue
  while IFS= read -r term; do
    grep -qxF -- "$term" <<<"$tags" || fail "pbx(1) has no paragraph of $command's option '$term'"
  done < <(printf '%s\n' "$help" | awk '/^  -/ || /^      --/ { sub(/^ +/, ""); sub(/  .*/, ""); print }')
done
[ "$failures" -eq 0 ] || exit 1
echo "help texts: laid out as help2man reads them"
