; Bravik's Windows installer: a per-machine install of Bravik.exe and bravik-cli.exe into Program
; Files, a Start-menu shortcut and an uninstaller registered under Add or
; Remove Programs. Silent with /S; /D=FOLDER chooses the folder.
; Built by scripts/package: makensis -DVERSION=x.y.z -DBRAVIK_EXE=... -DBRAVIK_CLI_EXE=...
;   -DBRAVIK_ICO=... -DOUTFILE=... [-DBRAVIK_KEYS_NSH=...] packaging/windows/bravik.nsi
; The machine's keys folder, %ProgramData%\Bravik\keys, is made too, changeable by administrators
; only, with the maker's keys of packaging/keys/ that BRAVIK_KEYS_NSH lists (its macros
; INSTALL_KEYS, which inserts INSTALL_KEY NAME SOURCE for each key, and UNINSTALL_KEYS).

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
!include "LogicLib.nsh"

!define PRODUCT "Bravik"
; Bravik trusts a key only where no one but an administrator can change it or its folder: owned
; by Administrators, Administrators and SYSTEM in full control, Users reading (0x1200a9: read,
; list, run), and nothing inherited from ProgramData, where every user may add files. Accounts by
; SID, so that a Windows in any language reads them. tests/win32/key_acl_test.cpp judges these
; two as Bravik does.
!define KEYS_FOLDER_SDDL "O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)"
!define KEY_FILE_SDDL "O:BAD:P(A;;FA;;;BA)(A;;FA;;;SY)(A;;0x1200a9;;;BU)"
!define KEYS_ACL_FAILED "Could not restrict $APPDATA\${PRODUCT}\keys to administrators: Bravik trusts no key there until only administrators can change the folder and its keys."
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

; Gives PATH the owner and the DACL that SDDL describes, the DACL protected (nothing inherited), in
; one call; sets the error flag when Windows refuses.
!macro SET_ACL PATH SDDL
  Push "${SDDL}"
  Push "${PATH}"
  Call SetAcl
!macroend

Function SetAcl
  Exch $0  ; the path
  Exch
  Exch $1  ; the SDDL
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  ; SDDL_REVISION_1; $2: the descriptor, to be freed with LocalFree
  System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w r1, i 1, *p .r2, p 0) i .r3'
  ${If} $3 == 0
    SetErrors
  ${Else}
    System::Call 'advapi32::GetSecurityDescriptorOwner(p r2, *p .r4, *i .r5) i .r3'
    System::Call 'advapi32::GetSecurityDescriptorDacl(p r2, *i .r5, *p .r6, *i .r5) i .r3'
    ; SE_FILE_OBJECT; OWNER_, DACL_ and PROTECTED_DACL_SECURITY_INFORMATION
    System::Call 'advapi32::SetNamedSecurityInfoW(w r0, i 1, i 0x80000005, p r4, p 0, p r6, p 0) i .r3'
    ${If} $3 != 0  ; ERROR_SUCCESS
      SetErrors
    ${EndIf}
    System::Call 'kernel32::LocalFree(p r2)'
  ${EndIf}
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; One maker's key into the keys folder (the output folder): NAME from SOURCE, then its own ACL, so
; that a file of that name an operator or anyone else had put there is the installer's afterwards.
!macro INSTALL_KEY NAME SOURCE
  File "/oname=${NAME}" "${SOURCE}"
  !insertmacro SET_ACL "$OUTDIR\${NAME}" "${KEY_FILE_SDDL}"
!macroend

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

  ; The keys whose signed firmware this machine trusts ($APPDATA is ProgramData for all users), in
  ; a folder made administrators' own before a key goes in. Keys an operator added are left as
  ; they are: Bravik judges each for itself.
  CreateDirectory "$APPDATA\${PRODUCT}\keys"
  ClearErrors
  !insertmacro SET_ACL "$APPDATA\${PRODUCT}\keys" "${KEYS_FOLDER_SDDL}"
  SetOutPath "$APPDATA\${PRODUCT}\keys"
  !insertmacro INSTALL_KEYS
  ${If} ${Errors}
    DetailPrint "${KEYS_ACL_FAILED}"
    MessageBox MB_ICONEXCLAMATION|MB_OK "${KEYS_ACL_FAILED}" /SD IDOK
  ${EndIf}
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
