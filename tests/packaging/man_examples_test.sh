#!/usr/bin/env bash
# Runs every example of pbx(1), as written in its EXAMPLES section, in a
# folder of the files the examples name: each must succeed (exit status
# 0), so that no example can go stale.
# Usage: man_examples_test.sh PBX_H2M PBX
set -uo pipefail
h2m="$1"
PATH="$(cd "$(dirname "$2")" && pwd):$PATH"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The examples: the ".B" line after each ".TP" of [EXAMPLES], with the
# roff escapes the page uses (\- and \e) undone.
mapfile -t examples < <(awk '
  /^\[/ { inside = $0 == "[EXAMPLES]"; next }
  inside && tagged && sub(/^\.B /, "") { print }
  { tagged = $0 == ".TP" }' "$h2m" | sed 's/\\-/-/g; s/\\e/\\/g')
[ "${#examples[@]}" -gt 0 ] || { echo "man_examples_test: no examples in $h2m" >&2; exit 1; }

# What the examples work on: game.pbx with script.txt among its entries,
# text files, a folder of files, and patch.pbx with GBK names.
fixture="$work/fixture"
mkdir -p "$fixture/data/more" "$work/make" && cd "$work/make" || exit 1
printf 'say hello\n' >script.txt
printf 'picture' >image.bin
printf 'notes' >表.txt
pbx create "$fixture/game.pbx" script.txt image.bin 表.txt || exit 1
printf '补丁' >补丁.txt
pbx create --encoding=gbk "$fixture/patch.pbx" 补丁.txt || exit 1
cd "$fixture" || exit 1
printf 'new words\n' >script.txt
printf 'more' >extra.txt
printf 'a' >data/a.bin
printf 'b' >data/more/b.bin

failures=0
for i in "${!examples[@]}"; do
  example="${examples[$i]}"
  cp -R "$fixture" "$work/run$i" && cd "$work/run$i" || exit 1
  errors="$(bash -o pipefail -c "$example" 2>&1 >/dev/null)"
  status=$?
  if [ "$status" -ne 0 ]; then
    echo "FAIL: '$example' exited with $status: $errors" >&2
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] || exit 1
echo "man page: all ${#examples[@]} examples ran"
