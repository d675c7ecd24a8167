; The Windows installer, made by scripts/package-windows.sh with makensis:
;   makensis -DVERSION=4.0.0 -DFILES=files.nsh -DICON=korval.ico -DSIZE_KB=N -DOUTFILE=setup.exe korval.nsi
; FILES is the list the script writes of what goes into the program's folder, as two
; macros: KorvalInstallFiles (File lines) and KorvalRemoveFiles (Delete lines), so the
; uninstaller removes exactly what the installer put there.
;
; Per user and without administrator rights: the programs go to
; %LOCALAPPDATA%\Programs\korval, the Start-menu entry and the uninstaller's entry in
; Settings > Apps are the user's own (HKCU). /S installs and uninstalls silently, /D=DIR
; installs into DIR. There is one copy: an install proposes the folder of the one there
; is, and one into another folder removes that one first. A running korval is asked to
; close before its files are replaced or removed.

; A 64-bit installer for the 64-bit programs: it runs wherever they do, and under Wine
; without its 32-bit half.
Target amd64-unicode
!ifndef VERSION | FILES | ICON | SIZE_KB | OUTFILE
  !error "VERSION, FILES, ICON, SIZE_KB and OUTFILE must be defined (see the top of this file)"
!endif
!include "${FILES}"
!include "WinMessages.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\korval"

Name "korval ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\korval"
; The folder korval is installed in, if it is; /D= still chooses another.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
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

; A korval that runs (its windows are of the class "korval", whatever their title) is
; asked to close, as its close button does, before its files are replaced or removed;
; one that is still there a few seconds later stops the installer, which says so.
!macro KorvalCloseRunning UN
Function ${UN}closeRunningKorval
  FindWindow $0 "korval"
  IntCmp $0 0 closed
  MessageBox MB_OKCANCEL|MB_ICONEXCLAMATION "korval is running. It is closed to go on (figures being typed into it are lost)." \
    /SD IDOK IDOK close
  Abort "korval is running: close it, then try again."
close:
  StrCpy $1 0
wait:
  SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=5000
  Sleep 200
  FindWindow $0 "korval"
  IntCmp $0 0 closed
  IntOp $1 $1 + 1
  IntCmp $1 25 0 wait
  MessageBox MB_OK|MB_ICONSTOP "korval is still running: close it, then try again." /SD IDOK
  SetErrorLevel 2
  Quit
closed:
  ; Its process ends a moment after its window, and until then Windows lets nobody
  ; write its program file.
  IfFileExists "$INSTDIR\korval.exe" 0 done
  StrCpy $1 0
unlocked:
  ClearErrors
  FileOpen $3 "$INSTDIR\korval.exe" a
  IfErrors 0 +4
    Sleep 200
    IntOp $1 $1 + 1
    IntCmp $1 25 done unlocked done
  FileClose $3
done:
FunctionEnd
!macroend
!insertmacro KorvalCloseRunning ""
!insertmacro KorvalCloseRunning "un."

; Removes the folder DIR once empty, and the per-user Programs folder too once nothing
; else is in it (a fresh account has none until a per-user program is installed); a
; parent chosen by hand is left alone.
!macro KorvalRemoveFolder DIR
  RMDir "${DIR}"
  StrCmp "${DIR}" "$LOCALAPPDATA\Programs\korval" 0 +2
    RMDir "$LOCALAPPDATA\Programs"
!macroend

Section "korval"
  SetShellVarContext current
  Call closeRunningKorval
  ; A copy in another folder goes first, through its own uninstaller: run in place
  ; (_?=), it is waited for, and leaves itself behind to be removed here.
  ReadRegStr $2 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  StrCmp $2 "" fresh
  StrCmp $2 $INSTDIR fresh
  IfFileExists "$2\uninstall.exe" 0 fresh
    DetailPrint "Removing the copy of korval in $2"
    ExecWait '"$2\uninstall.exe" /S _?=$2'
    Delete "$2\uninstall.exe"
    !insertmacro KorvalRemoveFolder "$2"
fresh:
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
  Call un.closeRunningKorval
  !insertmacro KorvalRemoveFiles
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: whatever else is in the folder was not put there by the installer.
  !insertmacro KorvalRemoveFolder "$INSTDIR"
  Delete "$SMPROGRAMS\korval.lnk"

  ; What `korval --autostart on` made: its shortcut in the Startup folder.
  Delete "$SMSTARTUP\korval.lnk"

  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; Like the Programs folder: the user's list of uninstallers too, if the install made it,
  ; once nothing else is in it.
  DeleteRegKey /ifempty /ifnovalues HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall"
SectionEnd
