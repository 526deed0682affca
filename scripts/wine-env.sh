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

# The prefix's settings as a .reg file (UTF-16 with a byte order mark, as
# regedit wants for names outside ASCII).
pbx_wine_settings() {
  # LOGFONTW: 11 pixels high, weight 400, "MS Shell Dlg".
  local caption_font='hex:f5,ff,ff,ff,00,00,00,00,00,00,00,00,00,00,00,00,90,01,00,00,00,00,00,00,00,00,00,22,4d,00,53,00,20,00,53,00,68,00,65,00,6c,00,6c,00,20,00,44,00,6c,00,67,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00'
  local link='hex(7):69,00,70,00,61,00,67,00,70,00,2e,00,74,00,74,00,66,00,2c,00,49,00,50,00,41,00,50,00,47,00,6f,00,74,00,68,00,69,00,63,00,00,00,69,00,70,00,61,00,67,00,2e,00,74,00,74,00,66,00,2c,00,49,00,50,00,41,00,47,00,6f,00,74,00,68,00,69,00,63,00,00,00,00,00'
  {
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n"Managed"="N"\r\n\r\n'
    # Title bars in the regular weight of the dialog font: the Japanese
    # Gothic faces that stand in for Windows' own have no bold face, and
    # Wine links none into a bold font.
    printf '[HKEY_CURRENT_USER\\Control Panel\\Desktop\\WindowMetrics]\r\n"CaptionFont"=%s\r\n\r\n' "$caption_font"
    printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes]\r\n'
    printf '"ＭＳ Ｐゴシック"="IPAPGothic"\r\n"ＭＳ ゴシック"="IPAGothic"\r\n\r\n'
    printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink]\r\n'
    for face in "Tahoma" "MS Shell Dlg" "MS Shell Dlg 2" "DejaVu Sans" \
                "MS Sans Serif" "Microsoft Sans Serif"; do
      printf '"%s"=%s\r\n' "$face" "$link"
    done
  } | iconv -f UTF-8 -t UTF-16LE | { printf '\xff\xfe'; cat; }
}

# Links the Japanese Gothic faces into the default dialog fonts for the code
# page of the locale given (default: the current one). Wine rewrites its own
# links of Tahoma, the face behind the dialog and title-bar fonts, whenever
# a program starts under another code page than the last one: call this
# once after each change of code page, before the programs that show text.
pbx_wine_link_fonts() {
  local reg="$pbx_wine_build/prefix-settings.reg"
  pbx_wine_settings >"$reg"
  if [ -n "${1:-}" ]; then
    LC_ALL=$1 wine regedit /S "$reg"
  else
    wine regedit /S "$reg"
  fi
}

pbx_wine_make_prefix() {
  wineboot --init >/dev/null 2>&1
  wineserver -w
  cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
  pbx_wine_link_fonts
  wineserver -w
  touch "$WINEPREFIX/.pbx-ready"
}

if [ ! -f "$WINEPREFIX/.pbx-ready" ]; then
  echo "Making the Wine prefix $WINEPREFIX"
  rm -rf "$WINEPREFIX"
  pbx_wine_make_prefix
fi
