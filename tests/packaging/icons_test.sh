#!/usr/bin/env bash
# The desktop entry's icons: each as large as its hicolor folder says, and
# scaled without smoothing, so no size has colours the picture lacks.
# Usage: icons_test.sh ICON_FOLDER (holding SIZExSIZE/pbx-unpacker.png)
set -uo pipefail
. "$(dirname "$0")/../../scripts/imagemagick.sh"
status=0
picture_colours=$(sed -n 's/^"[0-9]* [0-9]* \([0-9]*\) 1",$/\1/p' \
  "$(dirname "$0")/../../app/shared/pictures/heart.xpm")
for icon in "$1"/*x*/pbx-unpacker.png; do
  folder=$(basename "$(dirname "$icon")")
  read -r size colours < <(im identify -format '%wx%h %k\n' "$icon")
  echo "$folder: ${size}, $colours colours (the picture has $picture_colours)"
  [ "$size" = "$folder" ] || status=1
  [ "$colours" -le "$picture_colours" ] || status=1
done
exit $status
