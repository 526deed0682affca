; The Windows installer of PBX Unpacker. scripts/windows-release.sh builds it:
;   makensis -INPUTCHARSET UTF8 -DVERSION=<version> -DVIVERSION=<it in four numbers>
;            -DSTAGE=<folder with the four files> -DOUTFILE=<setup.exe>
;            [-DICON=<heart.ico>] pbx-unpacker.nsi
;
; Command line of the installer:
;   /S           silent
;   /ADDTOPATH   also add the program folder to the user's PATH (the same as
;                ticking that component; off by default)
;   /D=FOLDER    install there instead of Program Files (last, unquoted)
; and of the uninstaller: /S.
;
; One installation for the whole machine: Program Files is writable only by
; administrators, so installing there means running elevated anyway, and then
; the rest belongs with it: the Start-menu entry goes to every user's Start
; menu and the uninstall entry to HKLM, which Add/Remove Programs shows every
; user. A per-user install (into %LOCALAPPDATA%, keys in HKCU) would need no
; rights, but would put the program where each account has its own copy.
; The PATH entry is the exception on purpose: only whoever asks for pbx on the
; command line gets it, in HKCU\Environment of the account that runs Setup.
; The uninstaller takes it out of the PATH of the account that runs it.

Target amd64-unicode

!ifndef VERSION | VIVERSION | STAGE | OUTFILE
  !error "VERSION, VIVERSION, STAGE and OUTFILE must be given with -D"
!endif

!define APP "PBX Unpacker"
!define PUBLISHER "PBX Unpacker authors"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\PBX Unpacker"
!define SHORTCUT "$SMPROGRAMS\PBX Unpacker.lnk"

Name "${APP} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${APP}"
; A new version goes where the last one is.
InstallDirRegKey HKLM "${UNINST_KEY}" "InstallLocation"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ManifestDPIAware true
ManifestSupportedOS all

VIProductVersion "${VIVERSION}"
VIFileVersion "${VIVERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "${APP}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${APP} ${VERSION} Setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (c) 2026 ${PUBLISHER}, MIT License"

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "WordFunc.nsh"
!include "Sections.nsh"
!include "WinMessages.nsh"

; The heart, when the build made it; NSIS's own icons otherwise.
!ifdef ICON
  !define MUI_ICON "${ICON}"
  !define MUI_UNICON "${ICON}"
!endif
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_SMALLDESC

!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The program speaks Japanese; Setup follows the language of Windows' menus.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Japanese"

LangString SecMainName ${LANG_ENGLISH} "PBX Unpacker"
LangString SecMainName ${LANG_JAPANESE} "PBX Unpacker"
LangString SecMainDesc ${LANG_ENGLISH} "The window program, pbx.exe for the command line and a Start menu entry."
LangString SecMainDesc ${LANG_JAPANESE} "ウィンドウのプログラム、コマンドライン用の pbx.exe、スタート メニューの項目。"
LangString SecPathName ${LANG_ENGLISH} "Add pbx.exe to my PATH"
LangString SecPathName ${LANG_JAPANESE} "pbx.exe を自分の PATH に追加"
LangString SecPathDesc ${LANG_ENGLISH} "Type pbx in any new Command Prompt. Only your own PATH changes; uninstalling undoes it."
LangString SecPathDesc ${LANG_JAPANESE} "新しいコマンド プロンプトで pbx を使えます。変更はあなたの PATH だけで、アンインストールで元に戻ります。"
LangString NeedAdmin ${LANG_ENGLISH} "PBX Unpacker is installed for all users into Program Files, which needs administrator rights. Please run it as an administrator."
LangString NeedAdmin ${LANG_JAPANESE} "PBX Unpacker はすべてのユーザー向けに Program Files にインストールするため、管理者の権限が必要です。管理者として実行してください。"
LangString PathLeft ${LANG_ENGLISH} "Your PATH is too long to be changed safely here, so it was left as it is. To use pbx.exe from any folder, add $PathEntry to it yourself."
LangString PathLeft ${LANG_JAPANESE} "PATH が長すぎて安全に変更できないため、そのままにしました。どのフォルダーからでも pbx.exe を使うには、$PathEntry をご自分で追加してください。"
LangString UnPathLeft ${LANG_ENGLISH} "Your PATH is too long to be changed safely here, so it was left as it is. Please remove $PathEntry from it yourself."
LangString UnPathLeft ${LANG_JAPANESE} "PATH が長すぎて安全に変更できないため、そのままにしました。$PathEntry をご自分で PATH から削除してください。"

Var UserPath   ; the user's PATH as read from HKCU\Environment
Var PathEntry  ; the folder added to it, or to take out of it
Var Scratch

; NSIS strings hold NSIS_MAX_STRLEN - 1 characters. A PATH is only rewritten
; when it stays clear of that with ";" on both sides and our folder added:
; a longer one would come back cut short.
!define /math PATH_MAX_LEN ${NSIS_MAX_STRLEN} - 3

; Reads the user's PATH into $UserPath ("" when there is none). Sets the
; error flag when there is one that cannot be read whole (too long, or not a
; string), which must then be left alone.
!macro ReadUserPathFunction un
Function ${un}ReadUserPath
  ClearErrors
  ReadRegStr $UserPath HKCU "Environment" "Path"
  ${IfNot} ${Errors}
    StrLen $Scratch $UserPath
    ${If} $Scratch > ${PATH_MAX_LEN}
      SetErrors
    ${EndIf}
    Return
  ${EndIf}
  ; An error is also what a missing value gives: look whether there is one.
  StrCpy $Scratch 0
  ${Do}
    ClearErrors
    EnumRegValue $UserPath HKCU "Environment" $Scratch
    ${If} ${Errors}
    ${OrIf} $UserPath == ""
      ClearErrors
      StrCpy $UserPath ""
      Return
    ${EndIf}
    ${If} $UserPath == "Path"
      StrCpy $UserPath ""
      SetErrors
      Return
    ${EndIf}
    IntOp $Scratch $Scratch + 1
  ${Loop}
FunctionEnd
!macroend
!insertmacro ReadUserPathFunction ""
!insertmacro ReadUserPathFunction "un."

Function BroadcastEnvironmentChange
  ; Running programs (Explorer above all) reread the environment; one that
  ; does not answer must not hold Setup up.
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
FunctionEnd

Function un.BroadcastEnvironmentChange
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
FunctionEnd

Section "$(SecMainName)" SecMain
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "${STAGE}/pbx-unpacker.exe"
  File "${STAGE}/pbx.exe"
  File "${STAGE}/README.md"
  File "${STAGE}/LICENSE"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The exe carries the heart as its first icon resource.
  CreateShortcut "${SHORTCUT}" "$INSTDIR\pbx-unpacker.exe" "" "$INSTDIR\pbx-unpacker.exe" 0

  WriteRegStr HKLM "${UNINST_KEY}" "DisplayName" "${APP}"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINST_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\pbx-unpacker.exe,0"
  WriteRegStr HKLM "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINST_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINST_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINST_KEY}" "EstimatedSize" "$0"
SectionEnd

Section /o "$(SecPathName)" SecPath
  StrCpy $PathEntry "$INSTDIR"
  Call ReadUserPath
  ${If} ${Errors}
    DetailPrint "$(PathLeft)"
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(PathLeft)" /SD IDOK
    Return
  ${EndIf}
  ; The uninstaller takes out what is recorded here, even when the folder
  ; was already on the PATH before.
  WriteRegStr HKLM "${UNINST_KEY}" "PathEntry" "$PathEntry"
  ${WordReplace} ";$UserPath;" ";$PathEntry;" ";" "+" $0
  ${If} $0 != ";$UserPath;"
    DetailPrint "$PathEntry is on the PATH already"
    Return
  ${EndIf}
  StrLen $0 $UserPath
  StrLen $1 $PathEntry
  IntOp $0 $0 + $1
  ${If} $0 >= ${PATH_MAX_LEN}
    DetailPrint "$(PathLeft)"
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(PathLeft)" /SD IDOK
    DeleteRegValue HKLM "${UNINST_KEY}" "PathEntry"
    Return
  ${EndIf}
  StrCpy $0 $UserPath 1 -1
  ${If} $UserPath == ""
  ${OrIf} $0 == ";"
    StrCpy $UserPath "$UserPath$PathEntry"
  ${Else}
    StrCpy $UserPath "$UserPath;$PathEntry"
  ${EndIf}
  ; Expandable, as Windows keeps it: entries such as %USERPROFILE%\bin stay
  ; as they were written.
  WriteRegExpandStr HKCU "Environment" "Path" "$UserPath"
  Call BroadcastEnvironmentChange
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecMain} "$(SecMainDesc)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecPath} "$(SecPathDesc)"
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function .onInit
  SetShellVarContext all
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "admin"
    MessageBox MB_OK|MB_ICONSTOP "$(NeedAdmin)" /SD IDOK
    SetErrorLevel 740  ; ERROR_ELEVATION_REQUIRED
    Quit
  ${EndIf}
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/ADDTOPATH" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecPath}
  ${EndIf}
FunctionEnd

Function un.onInit
  SetShellVarContext all
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "admin"
    MessageBox MB_OK|MB_ICONSTOP "$(NeedAdmin)" /SD IDOK
    SetErrorLevel 740
    Quit
  ${EndIf}
FunctionEnd

; The uninstall key goes last: whoever waits for a silent uninstall to end
; can watch for it to disappear.
Section "Uninstall"
  ReadRegStr $PathEntry HKLM "${UNINST_KEY}" "PathEntry"
  ${If} $PathEntry != ""
    Call un.ReadUserPath
    ${If} ${Errors}
      DetailPrint "$(UnPathLeft)"
      MessageBox MB_OK|MB_ICONEXCLAMATION "$(UnPathLeft)" /SD IDOK
    ${ElseIf} $UserPath != ""
      ; Every ";entry;" becomes ";" (again, for repeats that share a
      ; separator), then the two separators put around it go; the other
      ; entries keep their order and spelling.
      StrCpy $0 ";$UserPath;"
      ${Do}
        ${un.WordReplace} $0 ";$PathEntry;" ";" "+" $1
        ${If} $1 == $0
          ${Break}
        ${EndIf}
        StrCpy $0 $1
      ${Loop}
      StrCpy $0 $0 "" 1
      StrCpy $0 $0 -1
      ${If} $0 != $UserPath
        ${If} $0 == ""
          DeleteRegValue HKCU "Environment" "Path"
        ${Else}
          WriteRegExpandStr HKCU "Environment" "Path" "$0"
        ${EndIf}
        Call un.BroadcastEnvironmentChange
      ${EndIf}
    ${EndIf}
  ${EndIf}

  Delete "${SHORTCUT}"
  Delete "$INSTDIR\pbx-unpacker.exe"
  Delete "$INSTDIR\pbx.exe"
  Delete "$INSTDIR\README.md"
  Delete "$INSTDIR\LICENSE"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: what someone else put in the folder stays.
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINST_KEY}"
SectionEnd
