#!/usr/bin/env bash
# Writes the COMMANDS section of pbx(1) as a help2man include: each
# command named under "Commands:" in 'pbx --help', with all of its own
# 'pbx COMMAND --help' (options, exit statuses) as help2man reads it, so
# the page says what the program says, laid out as the rest of the page.
# Usage: commands-to-man.sh PBX OUTPUT [HELP2MAN]
set -euo pipefail
pbx="${1:?usage: $0 PBX OUTPUT [HELP2MAN]}"
out="${2:?usage: $0 PBX OUTPUT [HELP2MAN]}"
help2man="${3:-help2man}"

commands=$("$pbx" --help | awk '
  /^Commands:/ { inside = 1; next }
  inside && /^$/ { exit }
  inside && /^  [a-z]/ { print $1 }')
[ -n "$commands" ] || { echo "$0: no commands in '$pbx --help'" >&2; exit 1; }

# One command's help as man text: its usage line as the subsection's
# title, then help2man's page of it from the description on. A heading
# that help2man makes a subsection ("Exit status:") becomes a bold
# paragraph, since the subsections here are the commands.
to_man() {
  local command="$1" usage
  usage=$("$pbx" "$command" --help | sed -n '1s/^Usage: //p')
  printf '.SS "%s"\n' "$(printf '%s' "$usage" | sed 's/\\/\\e/g; s/-/\\-/g')"
  "$help2man" --no-info --version-string=" " --help-option="$command --help" "$pbx" |
    awk '/^\.SH / { body = $0 == ".SH DESCRIPTION"; next } body' |
    sed -E 's/^\.SS "?([^"]*)"?$/.PP\n\\fB\1\\fR/'
}

{
  echo "[COMMANDS]"
  for command in $commands; do
    to_man "$command"
  done
  echo "[EXIT STATUS]"
  echo "Each command gives its exit statuses under COMMANDS."
} >"$out"
