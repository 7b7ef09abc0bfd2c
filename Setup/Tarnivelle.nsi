; The installer of Tarnivelle: the 32-bit import library for Excel, its help page and the macro
; module. It registers the installation folder, where the library's dialogs find the help page,
; and an uninstaller that takes away exactly what was installed. Both run silently with /S.
;
;   makensis -DVERSION=1.0.0.0 Setup/Tarnivelle.nsi      (Scripts/build does this)
;
; Paths below are from this script's folder, where makensis works.

Unicode true
SetCompressor /SOLID lzma

!ifndef VERSION
  !define VERSION "1.0.0.0"
!endif
!ifndef OUTFILE
  !define OUTFILE "../build/TarnivelleSetup.exe"
!endif

; The machine-wide product key: its value "Path" is the installation folder.
!define PRODUCT_KEY "Software\Velmora\Tarnivelle"
!define VENDOR_KEY "Software\Velmora"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarnivelle"

Name "Tarnivelle"
Caption "Tarnivelle ${VERSION} Setup"
OutFile "${OUTFILE}"
; A 32-bit installer: on 64-bit Windows this is the 32-bit program folder and the registry view
; that 32-bit Excel, and so the library, reads.
InstallDir "$PROGRAMFILES\Tarnivelle"
InstallDirRegKey HKLM "${PRODUCT_KEY}" "Path"
RequestExecutionLevel admin
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "Tarnivelle"
VIAddVersionKey /LANG=1033 "CompanyName" "Velmora"
VIAddVersionKey /LANG=1033 "FileDescription" "Tarnivelle Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Velmora"

!include "MUI2.nsh"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\Help\Help.html"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Show the Tarnivelle help"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "Tarnivelle"
  SetOutPath "$INSTDIR"
  File "../build/win32/TarnivelleXL.dll"
  File "Tarnivelle.bas"
  SetOutPath "$INSTDIR\Help"
  File "../Help/Help.html"
  SetOutPath "$INSTDIR"

  WriteRegStr HKLM "${PRODUCT_KEY}" "Path" "$INSTDIR"

  WriteUninstaller "$INSTDIR\Uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Tarnivelle"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Velmora"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Removes the installed files one by one and the folders only when they are then empty, so that
; anything a user put into the installation folder stays. A library that a running Excel still
; holds goes at the next restart. The per-user choices that the import dialogs remember belong to
; each user and are left in place.
Section "Uninstall"
  Delete /REBOOTOK "$INSTDIR\TarnivelleXL.dll"
  Delete "$INSTDIR\Tarnivelle.bas"
  Delete "$INSTDIR\Help\Help.html"
  RMDir "$INSTDIR\Help"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir /REBOOTOK "$INSTDIR"

  DeleteRegValue HKLM "${PRODUCT_KEY}" "Path"
  DeleteRegKey /ifempty HKLM "${PRODUCT_KEY}"
  DeleteRegKey /ifempty HKLM "${VENDOR_KEY}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
