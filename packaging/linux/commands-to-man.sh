#!/usr/bin/env bash
# Writes the COMMANDS section of pbx(1) as a help2man include: each
# command named under "Commands:" in 'pbx --help', with all of its own
# 'pbx COMMAND --help' (options, exit statuses), so the page says what the
# program says. Usage: commands-to-man.sh PBX OUTPUT
set -euo pipefail
pbx="${1:?usage: $0 PBX OUTPUT}"
out="${2:?usage: $0 PBX OUTPUT}"

commands=$("$pbx" --help | awk '
  /^Commands:/ { inside = 1; next }
  inside && /^$/ { exit }
  inside && /^  [a-z]/ { print $1 }')
[ -n "$commands" ] || { echo "$0: no commands in '$pbx --help'" >&2; exit 1; }

# One command's help as man text: the usage line becomes the subsection's
# title, "TERM   text" lines (options, markers, statuses) become tagged
# paragraphs, deeper-indented lines continue them, blank lines part them.
to_man() {
  awk '
    { gsub(/\\/, "\\e"); gsub(/-/, "\\-") }
    NR == 1 { sub(/^Usage: /, ""); printf ".SS \"%s\"\n", $0; next }
    /^$/ { parted = 1; next }
    match($0, /^  [^ ]([^ ]| [^ ])*  +/) {
      parted = 0
      term = substr($0, 3, RLENGTH - 2); sub(/ +$/, "", term)
      text = substr($0, RLENGTH + 1)
      if (term ~ /^\\-/) term = "\\fB" term "\\fR"
      print ".TP"; print term; print text; next
    }
    parted { print ".PP"; parted = 0 }
    { sub(/^ +/, ""); if ($0 ~ /^[.'\'']/) $0 = "\\&" $0; print }'
}

{
  echo "[COMMANDS]"
  for command in $commands; do
    "$pbx" "$command" --help | to_man
  done
  echo "[EXIT STATUS]"
  echo "Each command gives its exit statuses under COMMANDS."
} >"$out"
