#!/usr/bin/env bash
# The tree's lint: every C and C++ file formatted by .clang-format, and the
# checks of .clang-tidy clean on the library's, the catalog's and pbx's
# sources as a configured build compiles them (its compile_commands.json).
# Usage: lint.sh [BUILD]  (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

mapfile -t sources < <(git ls-files '*.c' '*.cpp' '*.h')
echo "lint: clang-format on ${#sources[@]} files"
clang-format --dry-run --Werror "${sources[@]}"

if [ ! -f "$build/compile_commands.json" ]; then
  echo "lint: $build/compile_commands.json is missing: configure $build first" >&2
  exit 1
fi
# The code every front end runs; the window programs' and the tests' own
# sources are left to the compiler's warnings, which keeps this step short.
echo "lint: clang-tidy on archive/, catalog/ and cli/ as $build compiles them"
run-clang-tidy -p "$build" -quiet -j "$(nproc)" \
  "^$PWD/(archive|catalog|cli)/" > "$build/clang-tidy.log" 2>&1 || {
  grep -E 'warning:|error:' "$build/clang-tidy.log" | sed -E 's/\x1b\[[0-9;]*m//g' | sort -u >&2
  echo "lint: clang-tidy found the problems above (whole output: $build/clang-tidy.log)" >&2
  exit 1
}
echo "lint: clean"
