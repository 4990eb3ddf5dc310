; Bravik's Windows installer: a per-machine install of Bravik.exe and bravik-cli.exe into Program
; Files, a Start-menu shortcut and an uninstaller registered under Add or
; Remove Programs. Silent with /S; /D=FOLDER chooses the folder.
; Built by scripts/package: makensis -DVERSION=x.y.z -DBRAVIK_EXE=... -DBRAVIK_CLI_EXE=...
;   -DBRAVIK_ICO=... -DOUTFILE=... [-DBRAVIK_KEYS_NSH=...] packaging/windows/bravik.nsi
; The machine's keys folder, %ProgramData%\Bravik\keys, is made too, with the maker's keys of
; packaging/keys/ that BRAVIK_KEYS_NSH lists (its macros INSTALL_KEYS and UNINSTALL_KEYS).

!macro REQUIRE NAME
  !ifndef ${NAME}
    !error "${NAME} must be defined (see scripts/package)"
  !endif
!macroend
!insertmacro REQUIRE VERSION
!insertmacro REQUIRE BRAVIK_EXE
!insertmacro REQUIRE BRAVIK_ICO
!insertmacro REQUIRE OUTFILE

Target amd64-unicode
SetCompressor /SOLID lzma
!include "MUI2.nsh"

!define PRODUCT "Bravik"
!ifdef BRAVIK_KEYS_NSH
  !include "${BRAVIK_KEYS_NSH}"
!else
  !macro INSTALL_KEYS
  !macroend
  !macro UNINSTALL_KEYS
  !macroend
!endif
!define PUBLISHER "Bravik"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
; A folder chosen at the previous install is offered again.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (C) 2026 ${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"

!define MUI_ICON "${BRAVIK_ICO}"
!define MUI_UNICON "${BRAVIK_ICO}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\Bravik.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Per machine: the shortcut is every user's. (A 64-bit installer writes the 64-bit registry.)
Function .onInit
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetShellVarContext all
FunctionEnd

Section "Bravik"
  SetOutPath "$INSTDIR"
  File "/oname=Bravik.exe" "${BRAVIK_EXE}"
  File "/oname=bravik-cli.exe" "${BRAVIK_CLI_EXE}"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  ; The keys whose signed firmware this machine trusts ($APPDATA is ProgramData for all users).
  CreateDirectory "$APPDATA\${PRODUCT}\keys"
  SetOutPath "$APPDATA\${PRODUCT}\keys"
  !insertmacro INSTALL_KEYS
  SetOutPath "$INSTDIR"

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\Bravik.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Bravik.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; The size Add or Remove Programs shows, in KiB.
  SectionGetSize 0 $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  Delete "$INSTDIR\Bravik.exe"
  Delete "$INSTDIR\bravik-cli.exe"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  ; The keys this installer put there; the folder stays while it holds keys added since.
  !insertmacro UNINSTALL_KEYS
  RMDir "$APPDATA\${PRODUCT}\keys"
  RMDir "$APPDATA\${PRODUCT}"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
