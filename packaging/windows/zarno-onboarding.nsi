; The Windows installer: a per-machine installation of the wizard, the command line and the
; simulator with the DLLs and Qt plugins they need. scripts/package windows passes
;   VERSION    the version (1.2.3)
;   STAGE      the folder holding the installed tree (programs, DLLs, plugins, texts)
;   ICON       the icon (.ico), made from the SVG at package time
;   OUTFILE    the installer to write
;   FILELIST   the uninstaller's list of the installed files
;   MSI_UPGRADE_CODE_PACKED  the MSI's upgrade code as Windows records it (the setup refuses
;              while the MSI's installation is there)
;   LICENSE    the program's terms, shown on the licence page
;   PUBLISHER  the publisher, as the programs' version resources name it
;   COPYRIGHT  the copyright line of the version resources
;   NO_WIZARD  (optional) a package without the wizard (what CI tests): no Start-menu entry
;   SIGN       (optional) a command that signs the file named by its last argument: the installer
;              and its uninstaller are signed with it as they are written
; Command line: /S for a silent installation, /GROUP=NAME for the operators' group that may read
; the settings in %ProgramData%\zarno-onboarding (none unless given), /D=FOLDER as usual.
; Its pages are English, or German when the system's UI language is German (NSIS picks the
; language of the user's UI language among those below, else the first).
Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestSupportedOS all
ManifestDPIAware true

!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "MUI2.nsh"
!include "nsDialogs.nsh"
!include "x64.nsh"

!define PRODUCT "zarno-onboarding"
!define TITLE "ZARNO Onboarding"
!define WIZARD "ZARNOOnboaringTool.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define SETTINGS_KEY "SOFTWARE\${PRODUCT}"

!ifdef SIGN
  !finalize '${SIGN} "%1"'
  !uninstfinalize '${SIGN} "%1"'
!endif

Name "${TITLE} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${TITLE}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "${TITLE} setup"
VIAddVersionKey /LANG=0 "LegalCopyright" "${COPYRIGHT}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_NOAUTOCLOSE
!define MUI_UNFINISHPAGE_NOAUTOCLOSE

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_DIRECTORY
Page custom GroupPage GroupPageLeave
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!define MUI_UNCONFIRMPAGE_TEXT_TOP "$(KeptText)"
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "German"

LangString GroupTitle ${LANG_ENGLISH} "Operators' group"
LangString GroupTitle ${LANG_GERMAN} "Gruppe der Bediener"
LangString GroupSubtitle ${LANG_ENGLISH} "Who may read the settings of all users."
LangString GroupSubtitle ${LANG_GERMAN} "Wer die Einstellungen für alle Benutzer lesen darf."
LangString GroupText ${LANG_ENGLISH} "The members of this group (for example ZarnoOperators or DOMAIN\ZarnoOperators) may read the settings in $APPDATA\${PRODUCT}. Leave it empty when only administrators run the tool with those settings."
LangString GroupText ${LANG_GERMAN} "Die Mitglieder dieser Gruppe (etwa ZarnoOperators oder DOMÄNE\ZarnoOperators) dürfen die Einstellungen in $APPDATA\${PRODUCT} lesen. Leer lassen, wenn nur Administratoren das Programm mit diesen Einstellungen starten."
LangString MsiInstalled ${LANG_ENGLISH} "${TITLE} is installed with its MSI. Remove that installation first (Apps & features, or msiexec /x with the MSI), then run this setup."
LangString MsiInstalled ${LANG_GERMAN} "${TITLE} ist mit seinem MSI installiert. Entfernen Sie diese Installation zuerst (Apps & Features, oder msiexec /x mit dem MSI), dann starten Sie dieses Setup erneut."
LangString AclFailed ${LANG_ENGLISH} "The access list of $Settings could not be set (icacls: $0)."
LangString AclFailed ${LANG_GERMAN} "Die Zugriffsrechte von $Settings konnten nicht gesetzt werden (icacls: $0)."
LangString KeptText ${LANG_ENGLISH} "${TITLE} will be removed from $INSTDIR. The settings stay in $APPDATA\${PRODUCT}, and the run records of every user in %LOCALAPPDATA%\${PRODUCT}\runs\ (their own folder), together with the operators' group: a new installation goes on with them."
LangString KeptText ${LANG_GERMAN} "${TITLE} wird aus $INSTDIR entfernt. Die Einstellungen bleiben in $APPDATA\${PRODUCT} erhalten, die Protokolle der Läufe jedes Benutzers in %LOCALAPPDATA%\${PRODUCT}\runs\ (seinem eigenen Ordner), ebenso die Gruppe der Bediener: eine neue Installation arbeitet mit ihnen weiter."

Var Group
Var Settings
Var GroupField

Function .onInit
  SetShellVarContext all
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/GROUP=" $Group
  ${If} ${Errors}
    StrCpy $Group ""
  ${EndIf}
  ; An installation through the MSI (Windows records its upgrade code, packed, in the 64-bit
  ; view on 64-bit Windows): two installers in one folder would remove each other's files.
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
  EnumRegValue $1 HKLM "SOFTWARE\Classes\Installer\UpgradeCodes\${MSI_UPGRADE_CODE_PACKED}" 0
  SetRegView 32
  ${If} $1 != ""
    IfSilent +2
    MessageBox MB_ICONSTOP "$(MsiInstalled)"
    SetErrorLevel 2
    Quit
  ${EndIf}
FunctionEnd

; The operators' group of an interactive installation: /GROUP= if given, else the one an earlier
; installation recorded; empty is allowed (no group).
Function GroupPage
  !insertmacro MUI_HEADER_TEXT "$(GroupTitle)" "$(GroupSubtitle)"
  ${If} $Group == ""
    ReadRegStr $Group HKLM "${SETTINGS_KEY}" "OperatorsGroup"
  ${EndIf}
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 48u "$(GroupText)"
  Pop $0
  ${NSD_CreateText} 0 56u 100% 12u "$Group"
  Pop $GroupField
  nsDialogs::Show
FunctionEnd

Function GroupPageLeave
  ${NSD_GetText} $GroupField $Group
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
    MessageBox MB_ICONSTOP "$(AclFailed)"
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

  !ifndef NO_WIZARD
  CreateShortCut "$SMPROGRAMS\${TITLE}.lnk" "$INSTDIR\${WIZARD}" "" "$INSTDIR\${PRODUCT}.ico"
  !endif

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${TITLE}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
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

; The settings in %ProgramData%\zarno-onboarding, the operators' group and each user's run records
; (%LOCALAPPDATA%\zarno-onboarding\runs) stay: they are the site's, and an update or a new
; installation goes on with them.
Section "Uninstall"
  Delete "$SMPROGRAMS\${TITLE}.lnk"
  !include "${FILELIST}"
  Delete "$INSTDIR\${PRODUCT}.ico"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DetailPrint "$(KeptText)"
SectionEnd
