#!/usr/bin/env bash
# The file type as file managers look it up (shared-mime-info's database,
# read through xdg-mime): an archive is known by its magic whatever its
# name, and by its extension.
# Usage: mime_test.sh MIME_XML PBX
set -uo pipefail
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data/mime/packages" "$work/files"
cp "$1" "$work/data/mime/packages/"
update-mime-database "$work/data/mime" || exit 1
cd "$work/files"
printf x >data
"$2" create game.pbx data >/dev/null || exit 1
cp game.pbx renamed.dat
status=0
for file in game.pbx renamed.dat; do
  type="$(XDG_DATA_HOME="$work/data" XDG_DATA_DIRS="$work/data" xdg-mime query filetype "$file")"
  echo "$file: $type"
  [ "$type" = application/x-pbx-archive ] || status=1
done
exit $status
