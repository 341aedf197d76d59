; The Windows installer: a per-machine installation of the wizard, the command line and the
; simulator with the DLLs and Qt plugins they need. scripts/package windows passes
;   VERSION  the version (1.2.3)
;   STAGE    the folder holding the installed tree (programs, DLLs, plugins)
;   ICON     the icon (.ico), made from the SVG at package time
;   OUTFILE  the installer to write
; Command line: /S for a silent installation, /GROUP=NAME for the operators' group that may read
; the settings in %ProgramData%\zarno-onboarding (none unless given), /D=FOLDER as usual.
Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestSupportedOS all

!include "FileFunc.nsh"
!include "LogicLib.nsh"

!define PRODUCT "zarno-onboarding"
!define WIZARD "ZARNOOnboaringTool.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define SETTINGS_KEY "SOFTWARE\${PRODUCT}"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$PROGRAMFILES\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} installer"
VIAddVersionKey "LegalCopyright" ""

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Var Group
Var Settings

Function .onInit
  SetShellVarContext all
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/GROUP=" $Group
  ${If} ${Errors}
    StrCpy $Group ""
  ${EndIf}
FunctionEnd

Function un.onInit
  SetShellVarContext all
FunctionEnd

; Runs icacls with the arguments in $1 on the settings folder; stops the installation when it fails.
Function SettingsAcl
  DetailPrint "icacls $Settings $1"
  nsExec::ExecToLog '"$SYSDIR\icacls.exe" "$Settings" $1'
  Pop $0
  ${If} $0 != 0
    IfSilent +2
    MessageBox MB_ICONSTOP "The access list of $Settings could not be set (icacls: $0)."
    SetErrorLevel 2
    Quit
  ${EndIf}
FunctionEnd

Section "Install"
  ; The settings folder, before anything is installed. %ProgramData% hands read access for Users
  ; down to what is made in it, and any user may make a folder there: the folder gets
  ; Administrators as its owner (one made beforehand by someone else included) and a protected
  ; access list of its own: Administrators, SYSTEM and the operators' group if one is named. An
  ; existing one (an update) gets the same.
  StrCpy $Settings "$APPDATA\${PRODUCT}"
  CreateDirectory "$Settings"
  StrCpy $1 '/setowner *S-1-5-32-544 /T'
  Call SettingsAcl
  StrCpy $1 '/inheritance:r /grant:r *S-1-5-32-544:(OI)(CI)F /grant:r *S-1-5-18:(OI)(CI)F'
  ${If} $Group != ""
    StrCpy $1 '$1 /grant:r "$Group:(OI)(CI)RX"'
  ${EndIf}
  Call SettingsAcl

  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  File "/oname=${PRODUCT}.ico" "${ICON}"

  ${If} $Group != ""
    WriteRegStr HKLM "${SETTINGS_KEY}" "OperatorsGroup" "$Group"
  ${EndIf}

  CreateShortCut "$SMPROGRAMS\ZARNO Onboarding.lnk" "$INSTDIR\${WIZARD}" "" "$INSTDIR\${PRODUCT}.ico"

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PRODUCT}.ico"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; The settings in %ProgramData%\zarno-onboarding and the operators' group stay: they are the
; site's, and an update or a new installation goes on with them.
Section "Uninstall"
  Delete "$SMPROGRAMS\ZARNO Onboarding.lnk"
  !include "${FILELIST}"
  Delete "$INSTDIR\${PRODUCT}.ico"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
