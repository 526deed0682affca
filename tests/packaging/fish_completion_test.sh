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
printf d >补丁.txt
pbx create --encoding=gbk folder/patch.pbx 补丁.txt readme >/dev/null || exit 1
rm 补丁.txt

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
expect 'pbx list game.pbx ' 'OLD.PBX|folder/|game.pbx'
expect 'pbx create new.pbx ' 'OLD.PBX|a b.txt|folder/|game.pbx|readme|表.dat'
expect 'pbx create --files-from=r' '--files-from=readme'
expect 'pbx extract game.pbx -i ' 'a b.txt|readme|表.dat'
expect 'pbx extract game.pbx --exclude=r' '--exclude=readme'
expect 'pbx extract --encoding=gbk folder/patch.pbx -i ' 'readme|补丁.txt'
expect 'pbx extract --encoding 936 folder/patch.pbx -i ' 'readme|补丁.txt'
expect 'pbx extract -vi ' ''
expect 'pbx update -o ' 'OLD.PBX|a b.txt|folder/|game.pbx|readme|表.dat'
expect 'pbx list --encoding ' '1252|65001|932|936|949|950'
expect 'pbx extract --encoding=9' '--encoding=932|--encoding=936|--encoding=949|--encoding=950'
expect 'pbx extract -- -' ''

# complete -C puts the cursor at the end. For a cursor elsewhere
# ("LINE|REST"), fish's commandline is played by a function that gives
# what it gives there: the tokens before the cursor, all of them, and the
# one under the cursor, as far as the cursor. Then the offers are those
# that fish would show: once each, the ones that start with that token.
expect_at() {  # expect_at LINE OFFERED
  local got before=${1%%|*}
  local current=${before##* }
  got="$(HOME="$work/home" XDG_CONFIG_HOME="$work/home" fish --no-config -c "
    source '$script'
    set -g line_before '${1%%|*}'
    set -g line_after '${1#*|}'
    function commandline
      set -l before (string split -n ' ' -- \$line_before)
      set -l current
      string match -qr -- '[^ ]\$' \$line_before; and set current \$before[-1]; and set -e before[-1]
      switch \"\$argv\"
        case -opc; string join \n -- \$before
        case -op; string split -n ' ' -- \"\$line_before\$line_after\"
        case -ct; echo \"\$current\"
      end
    end
    __pbx_complete" | cut -f1 | awk -v cur="$current" 'index($0, cur) == 1' |
    LC_ALL=C sort -u | paste -sd'|')"
  if [ "$got" != "$2" ]; then
    echo "FAIL: '$1' offered '$got', expected '$2'" >&2
    failures=$((failures + 1))
  fi
}

expect_at 'pbx extract -i | game.pbx' 'a b.txt|readme|表.dat'
expect_at 'pbx extract -i |game.pbx' 'a b.txt|readme|表.dat'
expect_at 'pbx extract -x r| game.pbx' 'readme'
expect_at 'pbx extract -vx | game.pbx' 'a b.txt|readme|表.dat'
expect_at 'pbx list -x | folder/patch.pbx --encoding=gbk' 'readme|补丁.txt'
expect_at 'pbx extract | game.pbx' 'OLD.PBX|folder/|game.pbx'

[ "$failures" -eq 0 ] || exit 1
echo "fish completion: every line completed as expected"
