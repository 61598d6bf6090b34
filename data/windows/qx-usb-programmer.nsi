; The Windows setup program: both programs and the DLLs beside them under
; Program Files, a Start-menu entry, an uninstaller in the list of installed
; programs and, when asked, qxprog on the system's PATH. The uninstaller also
; removes the station services that qxprog service install registered.
;   makensis -DVERSION=1.1.11 -DSTAGE_DIR=... -DFILE_LIST=... -DOUT_FILE=... qx-usb-programmer.nsi
; FILE_LIST is written by the build: one line per installed file, its path
; relative to STAGE_DIR with backslashes; folders are made from the paths.
; Silent: setup.exe /S [/ADDTOPATH] [/D=folder], uninstall.exe /S.
; qxprog goes on the PATH only from a folder under Program Files: any other
; folder may be one that users can write to, and a qxprog.exe put there would
; then run for every administrator who types qxprog.
Unicode true
Target amd64-unicode

!include LogicLib.nsh
!include WinMessages.nsh
!include FileFunc.nsh
!include StrFunc.nsh
${StrStr}
${UnStrRep}

!define PRODUCT "QX USB Programmer"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define ENVIRONMENT_KEY "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
; Longer PATH values are left alone: this installer's strings hold 1,024
; characters, and writing back a cut-off PATH would break the system.
!define PATH_LIMIT 1000

Name "${PRODUCT}"
OutFile "${OUT_FILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} setup"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "QX USB Programmer maintainers"

Page components
Page directory "" "" CheckPathFolder
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "${PRODUCT}" SectionPrograms
  SectionIn RO
  SetShellVarContext all
  !include "${FILE_LIST}.install.nsh"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  !ifdef WITH_GUI
    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\qx-usb-programmer.exe"
  !endif

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "QX USB Programmer maintainers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  !ifdef WITH_GUI
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\qx-usb-programmer.exe"'
  !endif
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section /o "qxprog on the PATH" SectionPath
  ReadRegStr $0 HKLM "${ENVIRONMENT_KEY}" "Path"
  StrLen $1 $0
  StrLen $2 "$INSTDIR"
  IntOp $1 $1 + $2
  ; An upgrade finds the folder there already, from the install before.
  ${StrStr} $3 ";$0;" ";$INSTDIR;"
  ${If} $3 != ""
    DetailPrint "$INSTDIR is on the system's PATH already."
  ${ElseIf} $0 == ""
  ${OrIf} $1 >= ${PATH_LIMIT}
    DetailPrint "The system's PATH is too long to change safely: add $INSTDIR to it by hand."
  ${Else}
    WriteRegExpandStr HKLM "${ENVIRONMENT_KEY}" "Path" "$0;$INSTDIR"
    ; Only what this installer added is taken away again.
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "AddedToPath" 1
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
  ${EndIf}
SectionEnd

; $0: 1 when $INSTDIR lies under Program Files, where only administrators write.
Function IsUnderProgramFiles
  StrCpy $0 0
  ${ForEach} $1 0 1 + 1
    ${If} $1 == 0
      StrCpy $2 "$PROGRAMFILES64\"
    ${Else}
      StrCpy $2 "$PROGRAMFILES32\"
    ${EndIf}
    StrLen $3 $2
    StrCpy $4 "$INSTDIR" $3
    ${If} $4 == $2
      StrCpy $0 1
    ${EndIf}
  ${Next}
FunctionEnd

!define PATH_FOLDER_REFUSED "qxprog is put on the system's PATH only from a folder under Program Files. \
$INSTDIR may be writable by users, and a qxprog.exe placed there would run for every administrator \
who types qxprog: choose a folder under Program Files, or leave out $\"qxprog on the PATH$\"."

; Leaving the folder page: a folder outside Program Files with the PATH option is not taken.
Function CheckPathFolder
  ${If} ${SectionIsSelected} ${SectionPath}
    Call IsUnderProgramFiles
    ${If} $0 != 1
      MessageBox MB_OK|MB_ICONSTOP "${PATH_FOLDER_REFUSED}"
      Abort
    ${EndIf}
  ${EndIf}
FunctionEnd

Function .onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/ADDTOPATH" $1
  ${IfNot} ${Errors}
    SectionSetFlags ${SectionPath} ${SF_SELECTED}
  ${EndIf}
  ; A silent install has no folder page to stay on: it installs nothing.
  ${If} ${Silent}
  ${AndIf} ${SectionIsSelected} ${SectionPath}
    Call IsUnderProgramFiles
    ${If} $0 != 1
      MessageBox MB_OK|MB_ICONSTOP "${PATH_FOLDER_REFUSED}" /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd

Section "Uninstall"
  SetShellVarContext all
  ; The station services run this qxprog.exe: they go before it does (their
  ; records in ProgramData stay, as the README says).
  ${If} ${FileExists} "$INSTDIR\qxprog.exe"
    nsExec::ExecToLog '"$INSTDIR\qxprog.exe" service remove --all'
    Pop $0
    ${If} $0 != 0
      DetailPrint "qxprog service remove --all ended with $0: remove the station services by hand (qxprog service status)."
    ${EndIf}
  ${EndIf}
  ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "AddedToPath"
  ${If} $0 == 1
    ReadRegStr $1 HKLM "${ENVIRONMENT_KEY}" "Path"
    StrLen $2 $1
    ${If} $1 != ""
    ${AndIf} $2 < ${PATH_LIMIT}
      ; Every copy, the first and the last too: earlier versions added the
      ; folder again on each upgrade.
      StrCpy $1 ";$1;"
      ${Do}
        StrCpy $3 $1
        ${UnStrRep} $1 $1 ";$INSTDIR;" ";"
      ${LoopUntil} $1 == $3
      StrCpy $1 $1 "" 1
      StrCpy $1 $1 -1
      WriteRegExpandStr HKLM "${ENVIRONMENT_KEY}" "Path" "$1"
      SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
    ${Else}
      DetailPrint "Take $INSTDIR out of the system's PATH by hand."
    ${EndIf}
  ${EndIf}

  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  ; Only the files this setup installed: the folder may have been chosen
  ; to be one that holds other things too.
  !include "${FILE_LIST}.uninstall.nsh"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
