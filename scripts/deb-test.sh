#!/usr/bin/env bash
# Builds the Debian package (make deb), installs it with apt as a user
# would, checks the installed programs, manual pages, completion, file type
# and window, then purges it and checks that none of its files is left.
# Needs root (or sudo). Usage: deb-test.sh [BUILD_FOLDER], default build-deb.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/xvfb.sh
build="${1:-build-deb}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

./scripts/install-deps.sh test  # xvfb, xdotool, the shells, xdg-utils, man
make deb DEB_BUILD="$build"
deb="$(ls "$build"/pbx-unpacker_*.deb)"
version="$(dpkg-deb -f "$deb" Version)"
x_scratch
fail() { echo "deb-test: $*" >&2; exit 1; }
step() { echo "deb-test: $*"; }

DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "./$deb" >/dev/null
step "installed $deb ($(stat -c %s "$deb") bytes)"
dpkg -L pbx-unpacker >"$work/files"

[ "$(/usr/bin/pbx --version)" = "pbx $version" ] || fail "pbx --version is not 'pbx $version'"
step "pbx --version: $(/usr/bin/pbx --version)"

# Debian's container images may keep dpkg from unpacking manual pages
# (path-exclude in /etc/dpkg/dpkg.cfg.d); then the package still holds
# them, but man cannot find them, and this says so.
excluded() {
  local pattern
  while IFS= read -r pattern; do
    # shellcheck disable=SC2053  # the pattern is a glob
    [[ $1 == $pattern ]] && return 0
  done < <(sed -n 's/^path-exclude[= ]//p' /etc/dpkg/dpkg.cfg.d/* 2>/dev/null)
  return 1
}
for page in pbx pbx-unpacker; do
  file=/usr/share/man/man1/$page.1.gz
  grep -qx "$file" "$work/files" || fail "the package lacks $file"
  if excluded "$file"; then
    step "man -w $page skipped: dpkg on this machine excludes $file"
  else
    [ "$(man -w "$page")" = "$file" ] || fail "man -w $page does not find $file"
    step "man -w $page: $file"
  fi
done

# Each shell finds the completion where its own packages put theirs.
reply="$(bash -c '. /usr/share/bash-completion/bash_completion
  _completion_loader pbx
  COMP_WORDS=(pbx ex); COMP_CWORD=1; COMP_LINE="pbx ex"; COMP_POINT=6
  _pbx pbx; echo "${COMPREPLY[*]}"')"
[ "$reply" = extract ] || fail "bash completes 'pbx ex' with '$reply'"
reply="$(zsh -fc 'autoload -Uz compinit; compinit -u -D; print -r -- $_comps[pbx]')"
[ "$reply" = _pbx ] || fail "zsh has '$reply' for pbx, not _pbx"
reply="$(cd "$work" && HOME="$work" XDG_CONFIG_HOME="$work" fish -c 'complete -C"pbx ex"' | cut -f1)"
[ "$reply" = extract ] || fail "fish completes 'pbx ex' with '$reply'"
step "bash, zsh and fish complete 'pbx ex' with extract"

# The file type: by the magic, whatever the name, and by the extension.
printf x >"$work/data"
(cd "$work" && /usr/bin/pbx create game.pbx data >/dev/null)
cp "$work/game.pbx" "$work/renamed.dat"
for file in game.pbx renamed.dat; do
  type="$(xdg-mime query filetype "$work/$file")"
  [ "$type" = application/x-pbx-archive ] || fail "xdg-mime says $file is '$type'"
done
step "xdg-mime: game.pbx and renamed.dat are application/x-pbx-archive"

# The installed window program opens its window on a virtual display.
start_xvfb "$work"
env -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$work" /usr/bin/pbx-unpacker >"$work/app.log" 2>&1 &
app_pid=$!
window=""
for _ in $(seq 100); do
  window="$(xdotool search --onlyvisible --name 'PBX Unpacker' 2>/dev/null | head -n1)" && [ -n "$window" ] && break
  kill -0 "$app_pid" 2>/dev/null || { cat "$work/app.log" >&2; fail "pbx-unpacker ended early"; }
  sleep 0.1
done
[ -n "$window" ] || { cat "$work/app.log" >&2; fail "pbx-unpacker showed no window"; }
step "pbx-unpacker: window '$(xdotool getwindowname "$window")'"
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""

DEBIAN_FRONTEND=noninteractive $sudo apt-get purge -y -qq pbx-unpacker >/dev/null
# Left over: a file, or a folder that no other package has.
left=()
while IFS= read -r path; do
  [ -e "$path" ] || continue
  if [ ! -d "$path" ] || ! dpkg -S "$path" >/dev/null 2>&1; then left+=("$path"); fi
done <"$work/files"
[ ${#left[@]} -eq 0 ] || fail "left after the purge: ${left[*]}"
type="$(xdg-mime query filetype "$work/renamed.dat")"
[ "$type" != application/x-pbx-archive ] || fail "the file type outlived the purge"
step "purged: none of its $(wc -l <"$work/files") paths is left, the file type is gone"
