# Sourced: sets up Wine for the Windows build in folder $1, making its
# prefix ($1/prefix) on first use. Afterwards `wine PROGRAM.exe` runs there.
#   . scripts/wine-env.sh build-win
# The prefix gets the Wine fonts, a Japanese Gothic for the program's face
# "ＭＳ Ｐゴシック" and, through font linking, for Japanese texts in the
# default dialog fonts under a Western code page; and Wine draws window
# frames itself, since Xvfb has no window manager.
pbx_wine_build=$(cd "${1:?usage: . wine-env.sh BUILD_DIR}" && pwd)
export WINEPREFIX="$pbx_wine_build/prefix"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

pbx_wine_make_prefix() {
  local reg="$pbx_wine_build/prefix-settings.reg"
  wineboot --init >/dev/null 2>&1
  wineserver -w
  cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
  local link='hex(7):69,00,70,00,61,00,67,00,70,00,2e,00,74,00,74,00,66,00,2c,00,49,00,50,00,41,00,50,00,47,00,6f,00,74,00,68,00,69,00,63,00,00,00,69,00,70,00,61,00,67,00,2e,00,74,00,74,00,66,00,2c,00,49,00,50,00,41,00,47,00,6f,00,74,00,68,00,69,00,63,00,00,00,00,00'
  {
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n"Managed"="N"\r\n\r\n'
    printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes]\r\n'
    printf '"ＭＳ Ｐゴシック"="IPAPGothic"\r\n"ＭＳ ゴシック"="IPAGothic"\r\n\r\n'
    printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink]\r\n'
    for face in "Tahoma" "MS Shell Dlg" "MS Shell Dlg 2" "DejaVu Sans" \
                "MS Sans Serif" "Microsoft Sans Serif"; do
      printf '"%s"=%s\r\n' "$face" "$link"
    done
  } | iconv -f UTF-8 -t UTF-16LE | { printf '\xff\xfe'; cat; } >"$reg"
  wine regedit /S "$reg"
  wineserver -w
  touch "$WINEPREFIX/.pbx-ready"
}

if [ ! -f "$WINEPREFIX/.pbx-ready" ]; then
  echo "Making the Wine prefix $WINEPREFIX"
  rm -rf "$WINEPREFIX"
  pbx_wine_make_prefix
fi
