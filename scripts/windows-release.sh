#!/usr/bin/env bash
# Makes the Windows release from the 64-bit build in folder $1 (make windows
# builds it), into $1/release:
#   pbx-unpacker-VERSION-win64.zip   pbx-unpacker.exe, pbx.exe, README.md and
#                                    LICENSE, to run from any folder
#   pbx-unpacker-VERSION-setup.exe   the installer (packaging/windows/)
# VERSION is the build's (version.txt, written by CMake from project() in
# the top-level CMakeLists.txt). The executables are shipped without their
# debug information (a sixth of the size).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)

version=$(cat "$build/version.txt" 2>/dev/null) || true
if [ -z "$version" ]; then
  echo "windows-release: no version in $build/version.txt; build it first (make windows)" >&2
  exit 1
fi
# The installer's version resource wants four numbers.
vi_version=$version
while [ "$(tr -cd . <<<"$vi_version" | wc -c)" -lt 3 ]; do
  vi_version=$vi_version.0
done

gui="$build/app/pbx-unpacker.exe"
cli="$build/cli/pbx.exe"
icon="$build/app/win32/heart.ico"
for f in "$gui" "$cli"; do
  if [ ! -f "$f" ]; then
    echo "windows-release: $f is missing; build it first (make windows)" >&2
    exit 1
  fi
done

release="$build/release"
stage="$release/stage"
zip_name="pbx-unpacker-$version-win64.zip"
setup_name="pbx-unpacker-$version-setup.exe"
rm -rf "$release"
mkdir -p "$stage"

x86_64-w64-mingw32-strip -o "$stage/pbx-unpacker.exe" "$gui"
x86_64-w64-mingw32-strip -o "$stage/pbx.exe" "$cli"
cp "$root/README.md" "$root/LICENSE" "$stage/"

# -X: no Unix owners and extra times; the files sit at the top of the zip.
(cd "$stage" && zip -q -X "../$zip_name" pbx-unpacker.exe pbx.exe README.md LICENSE)

nsis_args=(-V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DVIVERSION="$vi_version"
           -DSTAGE="$stage" -DOUTFILE="$release/$setup_name")
if [ -f "$icon" ]; then
  nsis_args+=(-DICON="$icon")
else
  echo "windows-release: no $icon; the installer keeps NSIS's own icon"
fi
makensis "${nsis_args[@]}" "$root/packaging/windows/pbx-unpacker.nsi"

rm -rf "$stage"
for f in "$zip_name" "$setup_name"; do
  echo "$release/$f ($(stat -c %s "$release/$f") bytes)"
done
