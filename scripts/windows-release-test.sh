#!/usr/bin/env bash
# Installs the Windows release of build folder $1 (made by
# scripts/windows-release.sh) under wine64 and uninstalls it again, both
# silently, in the build's own Wine prefix:
#   1. with /ADDTOPATH: the files, pbx.exe --version, the Start-menu shortcut
#      (pointing at pbx-unpacker.exe, its icon 0), the uninstall key and our
#      folder at the end of the user's PATH; after uninstalling, all of them
#      gone and the PATH exactly as it was before
#   2. without it: the same install, and the PATH never touched
# Prints one line per check and a PASS/FAIL summary; exits 1 on a failure.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)

version=$(cat "$build/version.txt" 2>/dev/null) || true
setup="$build/release/pbx-unpacker-$version-setup.exe"
if [ -z "$version" ] || [ ! -f "$setup" ]; then
  echo "FAIL: no installer $setup (run scripts/windows-release.sh $1 first)"
  exit 1
fi

. "$root/scripts/wine-env.sh" "$build"

# One wineserver for every step; ended at the end only when it is ours.
own_server=0
if wineserver -p >/dev/null 2>&1; then own_server=1; fi
# The first program of a new wineserver starts Wine's services, which keep
# the output of whoever started them open: start them with nothing to hold.
wine cmd /c exit </dev/null >/dev/null 2>&1

drive_c="$WINEPREFIX/drive_c"
win_dir='C:\Program Files\PBX Unpacker'
dir="$drive_c/Program Files/PBX Unpacker"
lnk="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/PBX Unpacker.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\PBX Unpacker'
files=(pbx-unpacker.exe pbx.exe README.md LICENSE uninstall.exe)

checks=0
failures=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  checks=$((checks + 1))
  if "$@"; then
    echo "  ok    $what"
  else
    echo "  FAIL  $what"
    failures=$((failures + 1))
  fi
}

# The user's PATH as Windows programs read it (Wine's reg prints CRLF lines:
# "    Path    REG_EXPAND_SZ    VALUE"); fails when there is none.
user_path() {
  local out
  out=$(wine reg query 'HKCU\Environment' /v Path 2>/dev/null) || return 1
  tr -d '\r' <<<"$out" | sed -n 's/^ *[Pp][Aa][Tt][Hh] \{4\}REG_[A-Z_]*SZ \{4\}//p'
}
set_user_path() {
  wine reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ /d "$1" /f >/dev/null 2>&1
}
has_key() { wine reg query "$key" >/dev/null 2>&1; }
no_key() { ! has_key; }
path_is() { [ "$(user_path)" = "$1" ]; }
all_files_there() {
  local f
  for f in "${files[@]}"; do [ -f "$dir/$f" ] || return 1; done
}
no_file_left() { [ ! -e "$dir" ]; }
version_runs() {
  local out
  out=$(timeout 60 wine "$win_dir\\pbx.exe" --version 2>&1 </dev/null | tr -d '\r')
  echo "        pbx.exe --version: $out"
  [ "$out" = "pbx $version" ]
}
# A shell link: flags at byte 20 (0x40: it names an icon), the icon index at
# byte 56; the exe's path is in it as target and as icon (in UTF-16, hence
# the NULs taken out).
shortcut_ok() {
  [ -f "$lnk" ] || return 1
  local flags icon paths
  flags=$(od -An -tu1 -j20 -N1 "$lnk" | tr -d ' ')
  icon=$(od -An -td4 -j56 -N4 "$lnk" | tr -d ' ')
  paths=$(tr -d '\0' <"$lnk" | grep -aoF "$win_dir\\pbx-unpacker.exe" | wc -l)
  (( flags & 0x40 )) && [ "$icon" = 0 ] && [ "$paths" -ge 2 ]
}
key_has_version() {
  wine reg query "$key" /v DisplayVersion 2>/dev/null | tr -d '\r' |
    grep -q "DisplayVersion \{4\}REG_SZ \{4\}$version\$"
}
# A silent uninstaller copies itself to the temporary folder, starts the copy
# and returns; the copy removes the uninstall key last.
wait_uninstalled() {
  local i
  for i in $(seq 600); do
    has_key || return 0
    sleep 0.1
  done
  return 1
}

# The user's PATH before the test, put back at the end.
if saved_path=$(user_path); then had_path=1; else had_path=0; fi
restore() {
  if [ "$had_path" = 1 ]; then
    set_user_path "$saved_path"
  else
    wine reg delete 'HKCU\Environment' /v Path /f >/dev/null 2>&1
  fi
  if [ "$own_server" = 1 ]; then wineserver -k 2>/dev/null; fi
}
trap restore EXIT

# What an earlier, interrupted run may have left.
if has_key || [ -e "$dir" ] || [ -e "$lnk" ]; then
  echo "Removing an earlier installation from $WINEPREFIX"
  wine reg delete "$key" /f >/dev/null 2>&1
  rm -rf "$dir" "$lnk"
fi

# Entries of the user's own, one of them expandable, that must survive.
before='C:\pbx-release-test\bin;%USERPROFILE%\pbx-release-test'
set_user_path "$before"

echo "=== $(basename "$setup") /S /ADDTOPATH under wine64 ==="
timeout 120 wine "$setup" /S /ADDTOPATH </dev/null >/dev/null 2>&1
check "the installer exits with 0" [ $? = 0 ]
check "the files are in $win_dir" all_files_there
check "the installed pbx.exe prints its version" version_runs
check "the Start-menu shortcut shows pbx-unpacker.exe and its icon" shortcut_ok
check "the uninstall key holds version $version" key_has_version
check "the user's PATH ends with $win_dir" path_is "$before;$win_dir"

timeout 120 wine "$win_dir\\uninstall.exe" /S </dev/null >/dev/null 2>&1
check "the uninstaller exits with 0" [ $? = 0 ]
check "the uninstaller ends within 60 s" wait_uninstalled
check "the files and the folder are gone" no_file_left
check "the shortcut is gone" [ ! -e "$lnk" ]
check "the uninstall key is gone" no_key
check "the user's PATH is as before" path_is "$before"

echo "=== $(basename "$setup") /S under wine64 (PATH not requested) ==="
set_user_path "$before"
timeout 120 wine "$setup" /S </dev/null >/dev/null 2>&1
check "the installer exits with 0" [ $? = 0 ]
check "the files are in $win_dir" all_files_there
check "the user's PATH is untouched" path_is "$before"
timeout 120 wine "$win_dir\\uninstall.exe" /S </dev/null >/dev/null 2>&1
check "the uninstaller ends within 60 s" wait_uninstalled
check "the files and the folder are gone" no_file_left
check "the user's PATH is still untouched" path_is "$before"

if [ "$failures" = 0 ]; then
  echo "PASS: Windows release round trip, $checks checks"
  exit 0
fi
echo "FAIL: Windows release round trip, $failures of $checks checks failed"
exit 1
