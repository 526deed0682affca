#!/usr/bin/env bash
# Completes command lines (the cursor at the end) with pbx's fish
# completion, through fish's own 'complete -C', and compares the offers.
# Usage: fish_completion_test.sh COMPLETION_SCRIPT PBX
set -uo pipefail
script="$(realpath "$1")"
PATH="$(cd "$(dirname "$2")" && pwd):$PATH"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/home" "$work/files"
cd "$work/files"
mkdir folder
printf a >'a b.txt'
printf b >表.dat
printf c >readme
pbx create game.pbx 'a b.txt' 表.dat readme >/dev/null || exit 1
cp game.pbx OLD.PBX  # as Windows games name them

failures=0
expect() {  # expect LINE OFFERED: the offers sorted, without descriptions
  local got
  got="$(HOME="$work/home" XDG_CONFIG_HOME="$work/home" fish --no-config -c \
    "source '$script'; complete -C'$1'" | cut -f1 | LC_ALL=C sort | paste -sd'|')"
  if [ "$got" != "$2" ]; then
    echo "FAIL: '$1' offered '$got', expected '$2'" >&2
    failures=$((failures + 1))
  fi
}

expect 'pbx ' 'check|create|extract|list|update'
expect 'pbx extract -' '--encoding=|--exclude=|--help|--include=|--jobs=|--keep-going|--keep-old-files|--max-fill=|--output=|--quiet|--skip-old-files|--to-stdout|--verbose|-O|-i|-j|-k|-o|-q|-v|-x'
expect 'pbx create --f' '--files-from='
expect 'pbx extract ' 'OLD.PBX|folder/|game.pbx'
expect 'pbx extract game.pbx ' 'OLD.PBX|folder/|game.pbx'
expect 'pbx create new.pbx ' 'OLD.PBX|a b.txt|folder/|game.pbx|readme|表.dat'
expect 'pbx create --files-from=r' '--files-from=readme'
expect 'pbx extract game.pbx -i ' 'a b.txt|readme|表.dat'
expect 'pbx extract game.pbx --exclude=r' '--exclude=readme'

[ "$failures" -eq 0 ] || exit 1
echo "fish completion: every line completed as expected"
