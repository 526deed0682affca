#!/usr/bin/env bash
# Completes real command lines with pbx's bash completion, as bash does on
# TAB: bash-completion's own library, then the script, then its function on
# the words of the line, and compares the offered words.
# Usage: bash_completion_test.sh COMPLETION_SCRIPT PBX
set -uo pipefail
script="$1"
PATH="$(cd "$(dirname "$2")" && pwd):$PATH"
. /usr/share/bash-completion/bash_completion
. "$script"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir folder
printf a >'a b.txt'
printf b >表.dat
printf c >readme
pbx create game.pbx 'a b.txt' 表.dat readme >/dev/null || exit 1
printf d >补丁.txt
pbx create --encoding=gbk folder/patch.pbx 补丁.txt readme >/dev/null || exit 1
rm 补丁.txt
cp game.pbx OLD.PBX  # as Windows games name them
touch notes.txt

# offered "LINE WITH | AS THE CURSOR": the words offered, sorted, one line.
# The line is split into words as bash does, "=" being a word of its own;
# a cursor in the blank after the last word has an empty word of its own,
# one in a blank before a word is counted on that word.
offered() {
  local before=${1%%|*} after=${1#*|}
  local -a head tail
  read -ra head <<<"${before//=/ = }"
  read -ra tail <<<"${after//=/ = }"
  COMP_LINE="$before$after"
  COMP_POINT=${#before}
  COMP_CWORD=${#head[@]}
  if [[ $before == *[^\ ] ]]; then ((COMP_CWORD--)); fi
  COMP_WORDS=("${head[@]}")
  if [[ $before == *\  || -z $before ]] && [[ ${#tail[@]} -eq 0 ]]; then COMP_WORDS+=(""); fi
  COMP_WORDS+=("${tail[@]}")
  COMPREPLY=()
  _pbx pbx
  printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd' '
}

failures=0
expect() {  # expect LINE OFFERED
  local got
  got="$(offered "$1")"
  if [ "$got" != "$2" ]; then
    echo "FAIL: '$1' offered '$got', expected '$2'" >&2
    failures=$((failures + 1))
  fi
}

# Commands and options, as pbx's help has them.
expect 'pbx |' 'check create extract list update'
expect 'pbx ex|' 'extract'
expect 'pbx --v|' '--version'
expect 'pbx extract -|' '--encoding= --exclude= --help --include= --jobs= --keep-going --keep-old-files --max-fill= --output= --quiet --skip-old-files --to-stdout --verbose -O -i -j -k -o -q -v -x'
expect 'pbx list --|' '--encoding= --exclude= --help --include= --json'
expect 'pbx create --files|' '--files-from='
# An archive goes first: .pbx files and folders; extract takes more
# archives, create files; -o takes a folder.
expect 'pbx extract |' 'OLD.PBX folder game.pbx'
expect 'pbx list -- |' 'OLD.PBX folder game.pbx'
expect 'pbx check g|' 'game.pbx'
expect 'pbx extract game.pbx |' 'OLD.PBX folder game.pbx'
expect 'pbx extract -o |' 'folder'
expect 'pbx extract -v game.pbx f|' 'folder'
expect 'pbx list game.pbx |' 'OLD.PBX folder game.pbx'
expect 'pbx check game.pbx |' 'OLD.PBX folder game.pbx'
expect 'pbx create new.pbx |' 'OLD.PBX a b.txt folder game.pbx notes.txt readme 表.dat'
expect 'pbx create --files-from=n|' 'notes.txt'
# Options that take entry names offer the names in the archive on the line,
# wherever it stands.
expect 'pbx extract game.pbx -i |' 'a\ b.txt readme 表.dat'
expect 'pbx extract -x r| game.pbx' 'readme'
expect 'pbx extract --include=表| game.pbx' '表.dat'
expect 'pbx extract missing.pbx -i |' ''
expect "pbx extract 'game.pbx' -i |" 'a\ b.txt readme 表.dat'
HOME=$work expect 'pbx list ~/game.pbx -x r|' 'readme'
# The cursor before the archive, and short options combined.
expect 'pbx extract -i | game.pbx' 'a\ b.txt readme 表.dat'
expect 'pbx extract -vi |game.pbx' 'a\ b.txt readme 表.dat'
expect 'pbx extract --include=readme -x | game.pbx' 'a\ b.txt readme 表.dat'
# Names in the code page that --encoding gives, in either form, wherever.
expect 'pbx extract --encoding=gbk folder/patch.pbx -i |' 'readme 补丁.txt'
expect 'pbx extract --encoding 936 folder/patch.pbx -i |' 'readme 补丁.txt'
expect 'pbx list -x | folder/patch.pbx --encoding=gbk' 'readme 补丁.txt'
# Other values: a file for update's -o and for a list, the code pages of
# the help for --encoding; after "--" no options.
expect 'pbx update -o |' 'OLD.PBX folder game.pbx'
expect 'pbx update --files-from n|' 'notes.txt'
expect 'pbx list --encoding |' '1252 65001 932 936 949 950'
expect 'pbx extract --encoding=9|' '932 936 949 950'
expect 'pbx create --encoding=6| new.pbx' '65001'
expect 'pbx extract -- -|' ''

[ "$failures" -eq 0 ] || exit 1
echo "bash completion: every line completed as expected"
