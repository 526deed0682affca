#!/usr/bin/env bash
# pbx built with emscripten (a POSIX that is not Linux: no copy_file_range,
# no splice, no /proc) and run by node on the real files, against the native
# pbx: list, list --json, extract and check of the same archives must give
# the same stdout, stderr and exit status, and extract the same files byte
# for byte. The archives are made by the native pbx create, then given an
# unsafe name and a last entry that reaches past the end of the file (its
# missing bytes are written as 0xFF).
#
#   scripts/wasm-cli-test.sh [BUILD_DIR] [WASM_BUILD_DIR]
#                            (default: build and build-wasm-cli, the dev
#                            and wasm-cli presets' folders)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=$(cd "$root" && cd "${1:-build}" && pwd)/cli/pbx
wasm=$(cd "$root" && cd "${2:-build-wasm-cli}" && pwd)/cli/pbx.js
for program in "$native" "$wasm"; do
  [ -f "$program" ] || { echo "wasm-cli-test: no $program (build pbx first)" >&2; exit 1; }
done

# Emscripten's iconv has no CP932: such a build decodes names with code
# page tables made from the build machine's glibc (archive/names/names_table.cpp),
# so the CP932 archive holds a Japanese name, and its list --json and check
# are compared too.
cp932_names=1

work=$(mktemp -d /var/tmp/pbx-wasm-cli.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/files" "$work/archives"

# --- the archives ------------------------------------------------------------

# Sets the name of record INDEX (from 0) of ARCHIVE to NAME.
set_name() {
  local archive=$1 index=$2 name=$3
  printf '%s' "$name" | head -c 12 >"$work/name"
  head -c $((12 - ${#name})) /dev/zero >>"$work/name"
  dd if="$work/name" of="$archive" bs=1 seek=$((16 + 16 * index)) conv=notrunc status=none
}

# make_archive NAME ENCODING FILE...: archives/NAME.pbx of the files, the
# fourth entry renamed "..", the last one 100 bytes short of its end.
make_archive() {
  local archive=$work/archives/$1.pbx encoding=$2
  shift 2
  (cd "$work/files" && "$native" create --encoding="$encoding" "$archive" "$@")
  set_name "$archive" 3 ".."
  truncate -s -100 "$archive"
}

(cd "$work/files" && {
  printf 'the first entry\n' >a.txt
  head -c 70000 /dev/urandom >b.bin
  printf '表の中身\n' >表.txt
  printf 'to be renamed\n' >unsafe.txt
  head -c 5000 /dev/urandom >c.bin
  head -c 3000 /dev/urandom >last.bin
  cp b.bin d.bin
})
cp932_files=(a.txt b.bin d.bin unsafe.txt c.bin last.bin)
# The place where Japanese names join the CP932 archive.
if ((cp932_names)); then cp932_files=(a.txt b.bin 表.txt unsafe.txt c.bin last.bin); fi
make_archive cp932 932 "${cp932_files[@]}"
make_archive utf8 utf-8 a.txt 表.txt b.bin unsafe.txt c.bin last.bin

# --- the runs ----------------------------------------------------------------

pbx_native() { "$native" "$@"; }
# Node's own fetch stops emscripten 3.1.6's loader ("Failed to parse URL").
pbx_wasm() { node --no-experimental-fetch "$wasm" "$@"; }

# run_case NAME INPUT ARGS...: pbx ARGS with both builds, each in a new
# folder of its own (so that the paths in their messages are the same);
# INPUT is "none", "file" (the CP932 archive redirected) or "pipe" (the
# same through a pipe). With seed=CASE, the folder starts as a copy of
# what that case left. Keeps NAME.out, NAME.err and NAME.status beside.
run_case() {
  local name=$1 input=$2 side
  shift 2
  for side in native wasm; do
    local dir=$work/$side/$name
    if [ -n "${seed:-}" ]; then cp -a "$work/$side/$seed" "$dir"; else mkdir -p "$dir"; fi
    (
      cd "$dir"
      export LANGUAGE=en LC_ALL=C.UTF-8
      case $input in
        none) "pbx_$side" "$@" </dev/null ;;
        file) "pbx_$side" "$@" <"$work/archives/cp932.pbx" ;;
        pipe) cat "$work/archives/cp932.pbx" | "pbx_$side" "$@" ;;
      esac >"$dir.out" 2>"$dir.err"
      echo $? >"$dir.status"
    ) || true
  done
}

cases=0
failed=0
compare_case() {  # compare_case NAME
  local name=$1 what
  cases=$((cases + 1))
  # The seconds a run took, in extract's summary, are the one thing that
  # may differ.
  sed -i -E 's/, [0-9.]+ s\)/, N s)/' "$work"/{native,wasm}/"$name".err
  for what in status out err; do
    if ! cmp -s "$work/native/$name.$what" "$work/wasm/$name.$what"; then
      echo "FAIL $name: the $what differs (native, then wasm):"
      diff "$work/native/$name.$what" "$work/wasm/$name.$what" | sed 's/^/  /' || true
      failed=1
    fi
  done
  if ! diff -r "$work/native/$name" "$work/wasm/$name" >"$work/diff" 2>&1; then
    echo "FAIL $name: the extracted files differ:"
    sed 's/^/  /' "$work/diff"
    failed=1
  fi
  echo "$name: exit status $(cat "$work/native/$name.status"), $(wc -l <"$work/native/$name.out") lines out, $(wc -l <"$work/native/$name.err") lines err, $(find "$work/native/$name" -type f | wc -l) files"
}

check() {  # check NAME INPUT ARGS...
  run_case "$@"
  compare_case "$1"
}

a=../../archives
check list none list $a/cp932.pbx
if ((cp932_names)); then check list-json none list --json $a/cp932.pbx; fi
check extract none extract -o out $a/cp932.pbx
check extract-keep-going none extract --keep-going -o out $a/cp932.pbx
# Over the files of an earlier run: each is emptied and written again, or
# with -k left as it is and counted a failure.
seed=extract check extract-over none extract --keep-going -o out $a/cp932.pbx
seed=extract check extract-skip-old none extract -k --keep-going -o out $a/cp932.pbx
check extract-chosen none extract -i '*.bin' -x 'd*' -o out $a/cp932.pbx
check extract-redirected file extract --keep-going -o out -
check extract-piped pipe extract --keep-going -o out -
check extract-missing none extract -o out $a/missing.pbx
if ((cp932_names)); then check check none check $a/cp932.pbx; fi
check utf8-list none list --encoding=utf-8 $a/utf8.pbx
check utf8-list-json none list --json --encoding=utf-8 $a/utf8.pbx
check utf8-extract none extract --keep-going --encoding=utf-8 -o out $a/utf8.pbx
check utf8-check none check --encoding=utf-8 $a/utf8.pbx

if ((failed)); then
  echo "wasm-cli-test: pbx.js differs from the native pbx"
  exit 1
fi
echo "wasm-cli-test: pbx.js and the native pbx agree in all $cases cases"
