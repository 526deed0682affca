#!/usr/bin/env bash
# The web page's engine under node, against the native build, with no
# browser:
#  - engine.js extracts and patches as pbx extract and pbx update do, byte
#    for byte (tests/web/engine/engine_test.mjs);
#  - every one- and two-byte name of every code page is decoded, and every
#    text encoded, in WebAssembly as the native build does it with glibc's
#    iconv (web_names_dump, built both ways, the outputs compared);
#  - the fuzzing corpus and every prefix of an archive get the same
#    answers from the engine in WebAssembly as natively: outcome, names,
#    files and patches (web_engine_report, built both ways).
#
#   scripts/web-engine-test.sh [BUILD_DIR] [WEB_BUILD_DIR]
#                              (default: build and build-web, the dev and
#                              web presets' folders)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=$(cd "$root" && cd "${1:-build}" && pwd)
web=$(cd "$root" && cd "${2:-build-web}" && pwd)
for file in "$native/cli/pbx" "$native/tests/web/engine/web_names_dump" \
            "$native/tests/web/engine/web_engine_report" "$web/site/engine.js" \
            "$web/tests/web/engine/web_names_dump.js" "$web/tests/web/engine/web_engine_report.js"; do
  [ -f "$file" ] || { echo "web-engine-test: no $file (make web-engine-test builds it)" >&2; exit 1; }
done

work=$(mktemp -d /var/tmp/pbx-web-engine.XXXXXX)
trap 'rm -rf "$work"' EXIT
failed=0

# Node's own fetch stops emscripten 3.1.6's loader of the programs built
# for node ("Failed to parse URL").
wasm() { node --no-experimental-fetch "$@"; }

# same WHAT NATIVE_OUTPUT WASM_OUTPUT
same() {
  if cmp -s "$2" "$3"; then
    echo "ok   $1 ($(wc -l <"$2") lines)"
  else
    echo "FAIL $1: the WebAssembly build answers otherwise (native, then wasm):"
    diff "$2" "$3" | head -20 | sed 's/^/  /' || true
    failed=1
  fi
}

echo "--- engine.js against pbx"
node "$root/tests/web/engine/engine_test.mjs" "$native/cli/pbx" "$web/site/engine.js" || failed=1

echo "--- names in every code page"
"$native/tests/web/engine/web_names_dump" "$work/names.native"
wasm "$web/tests/web/engine/web_names_dump.js" "$work/names.wasm"
same "names decoded and encoded" "$work/names.native" "$work/names.wasm"

echo "--- hostile archives"
corpus=("$root"/fuzz/corpus/extraction/*)
"$native/tests/web/engine/web_engine_report" "$work/corpus.native" "${corpus[@]}"
wasm "$web/tests/web/engine/web_engine_report.js" "$work/corpus.wasm" "${corpus[@]}"
same "the fuzzing corpus, ${#corpus[@]} archives" "$work/corpus.native" "$work/corpus.wasm"

# An archive of every kind of entry the sweep can cut: a Japanese name,
# one that leaves the folder, two of one name, an empty one, and entries
# of a few hundred bytes.
mkdir "$work/files"
(cd "$work/files" &&
  printf 'the first entry\n' >a.txt &&
  head -c 300 /dev/urandom >b.bin &&
  printf '表の中身\n' >表.txt &&
  printf 'to be renamed\n' >unsafe.txt &&
  : >empty.txt &&
  head -c 200 /dev/urandom >c.bin &&
  "$native/cli/pbx" create "$work/sweep.pbx" a.txt b.bin 表.txt unsafe.txt empty.txt c.bin)
printf '..\0\0\0\0\0\0\0\0\0\0' | dd of="$work/sweep.pbx" bs=1 seek=$((16 + 16 * 3)) conv=notrunc status=none
printf 'a.txt\0\0\0\0\0\0\0' | dd of="$work/sweep.pbx" bs=1 seek=$((16 + 16 * 5)) conv=notrunc status=none
"$native/tests/web/engine/web_engine_report" "$work/sweep.native" --prefixes "$work/sweep.pbx"
wasm "$web/tests/web/engine/web_engine_report.js" "$work/sweep.wasm" --prefixes "$work/sweep.pbx"
same "every prefix of a $(stat -c %s "$work/sweep.pbx")-byte archive" "$work/sweep.native" "$work/sweep.wasm"

if ((failed)); then
  echo "web-engine-test: the web page's engine differs from the native build"
  exit 1
fi
echo "web-engine-test: the web page's engine agrees with the native build"
