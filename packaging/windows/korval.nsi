; The Windows installer, made by scripts/package-windows.sh with makensis:
;   makensis -DVERSION=4.0.0 -DFILES=files.nsh -DICON=korval.ico -DSIZE_KB=N -DOUTFILE=setup.exe korval.nsi
; FILES is the list the script writes of what goes into the program's folder, as two
; macros: KorvalInstallFiles (File lines) and KorvalRemoveFiles (Delete lines), so the
; uninstaller removes exactly what the installer put there.
;
; Per user and without administrator rights: the programs go to
; %LOCALAPPDATA%\Programs\korval, the Start-menu entry and the uninstaller's entry in
; Settings > Apps are the user's own (HKCU). /S installs and uninstalls silently.

; A 64-bit installer for the 64-bit programs: it runs wherever they do, and under Wine
; without its 32-bit half.
Target amd64-unicode
!ifndef VERSION | FILES | ICON | SIZE_KB | OUTFILE
  !error "VERSION, FILES, ICON, SIZE_KB and OUTFILE must be defined (see the top of this file)"
!endif
!include "${FILES}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\korval"

Name "korval ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\korval"
SetCompressor /SOLID lzma
Icon "${ICON}"
UninstallIcon "${ICON}"
ManifestDPIAware true
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "korval"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "korval ${VERSION} setup"
VIAddVersionKey "CompanyName" "the korval developers"
VIAddVersionKey "LegalCopyright" "MIT"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "korval"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  !insertmacro KorvalInstallFiles
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The clock reads and writes its figures file in the folder it starts in: started
  ; from the Start menu that is the user's own folder, as on Linux, so the program's
  ; folder holds only what the installer put there.
  SetOutPath "$PROFILE"
  CreateShortcut "$SMPROGRAMS\korval.lnk" "$INSTDIR\korval.exe" "" "$INSTDIR\korval.exe" 0 \
    SW_SHOWNORMAL "" "National debt clock"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "korval"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "the korval developers"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\korval.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  !insertmacro KorvalRemoveFiles
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: whatever else is in the folder was not put there by the installer.
  RMDir "$INSTDIR"
  ; The per-user Programs folder too once nothing else is in it (a fresh account has
  ; none until a per-user program is installed); a parent chosen by hand is left alone.
  StrCmp "$INSTDIR" "$LOCALAPPDATA\Programs\korval" 0 +2
    RMDir "$LOCALAPPDATA\Programs"
  Delete "$SMPROGRAMS\korval.lnk"

  ; What `korval --autostart on` made: its shortcut in the Startup folder.
  Delete "$SMSTARTUP\korval.lnk"

  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; Like the Programs folder: the user's list of uninstallers too, if the install made it,
  ; once nothing else is in it.
  DeleteRegKey /ifempty /ifnovalues HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall"
SectionEnd
