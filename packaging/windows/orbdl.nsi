; orbdl.nsi - the Windows installer: puts orbdl.exe and the two browser
; detectors under Program Files, registers the COM control, the plug-in and
; the control file's type, and writes an uninstaller that takes all of it
; away again. Built by packaging/windows/CMakeLists.txt, which passes:
;   ORB_TARGET    x86-unicode (the shipped 32-bit installer) or amd64-unicode
;   ORB_VERSION   major.minor.patch.build, from the top CMakeLists
;   ORB_PROGRAM, ORB_COM_DETECTOR, ORB_PLUGIN_DETECTOR   the files to install
;   ORB_ICON      the program's icon
;   ORB_OUTFILE   the installer to write
; Texts: NSIS's own for its pages, languages/*.nsh for ours (makensis
; reads them relative to this file, its working folder).

Unicode true
Target ${ORB_TARGET}
; Everything goes to the machine (Program Files, HKLM): the installer and
; the uninstaller it writes both ask for elevation.
RequestExecutionLevel admin
ManifestDPIAware true
; The shipped installer is as small as it gets; the test one (its program
; carries debug information) is quick to build instead.
!if "${ORB_TARGET}" == "amd64-unicode"
  SetCompressor zlib
!else
  SetCompressor /SOLID lzma
!endif

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define PRODUCT_NAME "Orbiton®Network Downloader"
!define PUBLISHER "Vora Entertainment Inc."
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\OrbitonNetworkDownloader"
!define CLASSES "Software\Classes"
; The control file's type (README, "The control file's type").
!define EXTENSION ".orbdl"
!define MIME_TYPE "application/x-orbdl-control"
!define PROGID "Orbiton.OrbdlControlFile"
!define FILE_TYPE_NAME "Orbiton Network Downloader control file"
; Browsers that look for plug-ins in the registry; the plug-in's MIME type is
; the detection type a store page asks for, not the control file's.
!define PLUGINS_KEY "Software\MozillaPlugins"
!define PLUGIN_KEY "${PLUGINS_KEY}\@vora.example/nporbdl"
!define PLUGIN_NAME "Orbiton(R)Network Downloader Check Plug-in"
!define PLUGIN_MIME_TYPE "application/x-vnd.orbiton.downloader"
; orbdl holds this mutex while it runs an operation.
!define LOCK_NAME "Global\ORB_CONTENT_DOWNLOADER"
; The value of HKEY_LOCAL_MACHINE as the System plug-in passes a handle.
!define HKLM_HANDLE -2147483646
; SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, NULL, NULL)
!define SHCNE_ASSOCCHANGED 0x08000000

Name "${PRODUCT_NAME}"
OutFile "${ORB_OUTFILE}"
!if "${ORB_TARGET}" == "amd64-unicode"
  InstallDir "$PROGRAMFILES64\Orbiton Network Downloader"
!else
  InstallDir "$PROGRAMFILES\Orbiton Network Downloader"
!endif
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT_NAME} ${ORB_VERSION}"
ShowInstDetails show
ShowUninstDetails show

!define MUI_ICON "${ORB_ICON}"
!define MUI_UNICON "${ORB_ICON}"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The program's languages. English comes first: it is the one NSIS falls back
; to, as the program does.
!macro ORB_LANGUAGE NAME
  !insertmacro MUI_LANGUAGE "${NAME}"
  !include "languages/${NAME}.nsh"
!macroend
!insertmacro ORB_LANGUAGE English
!insertmacro ORB_LANGUAGE German
!insertmacro ORB_LANGUAGE French
!insertmacro ORB_LANGUAGE Italian
!insertmacro ORB_LANGUAGE Japanese
!insertmacro ORB_LANGUAGE Korean
!insertmacro ORB_LANGUAGE Dutch
!insertmacro ORB_LANGUAGE Russian
!insertmacro ORB_LANGUAGE SimpChinese
!insertmacro ORB_LANGUAGE TradChinese
!insertmacro ORB_LANGUAGE Portuguese
!insertmacro ORB_LANGUAGE Spanish

VIProductVersion "${ORB_VERSION}"
VIFileVersion "${ORB_VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "Orbiton Network Downloader"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "Orbiton Network Downloader Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${ORB_VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${ORB_VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "Copyright © 2026 Vora. All rights reserved."

; The texts of the user interface language, as the program picks its own:
; by the language alone, the Chinese scripts by region.
!macro ORB_CHOOSE_LANGUAGE
  ; The primary language, in decimal (IntOp's output, compared as text).
  IntOp $0 $LANGUAGE & 0x3FF
  ${Select} $0
    ${Case} 7
      StrCpy $LANGUAGE ${LANG_GERMAN}
    ${Case} 10
      StrCpy $LANGUAGE ${LANG_SPANISH}
    ${Case} 12
      StrCpy $LANGUAGE ${LANG_FRENCH}
    ${Case} 16
      StrCpy $LANGUAGE ${LANG_ITALIAN}
    ${Case} 17
      StrCpy $LANGUAGE ${LANG_JAPANESE}
    ${Case} 18
      StrCpy $LANGUAGE ${LANG_KOREAN}
    ${Case} 19
      StrCpy $LANGUAGE ${LANG_DUTCH}
    ${Case} 22
      StrCpy $LANGUAGE ${LANG_PORTUGUESE}
    ${Case} 25
      StrCpy $LANGUAGE ${LANG_RUSSIAN}
    ${Case} 4
      ; Taiwan, Hong Kong, Macao and "Traditional" read the traditional script.
      ${If} $LANGUAGE = 0x0404
      ${OrIf} $LANGUAGE = 0x0C04
      ${OrIf} $LANGUAGE = 0x1404
      ${OrIf} $LANGUAGE = 0x7C04
        StrCpy $LANGUAGE ${LANG_TRADCHINESE}
      ${Else}
        StrCpy $LANGUAGE ${LANG_SIMPCHINESE}
      ${EndIf}
    ${CaseElse}
      StrCpy $LANGUAGE ${LANG_ENGLISH}
  ${EndSelect}
!macroend

; Files in use and a half-removed installation are avoided: while orbdl runs
; an operation (its mutex exists) the user is asked to close it. Cancel, and
; every run under /S, ends here with exit code 2.
!macro ORB_REFUSE_WHILE_RUNNING
  ${Do}
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${LOCK_NAME}") p.r0'
    ${If} $0 P= 0
      ${ExitDo}
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r0)'
    ${IfNot} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(ORB_RUNNING)" /SD IDCANCEL IDRETRY`
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${Loop}
!macroend

; Without administrator rights nothing under HKLM or Program Files could be
; written (no elevation before Windows Vista).
!macro ORB_REQUIRE_ADMIN
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "Admin"
    MessageBox MB_OK|MB_ICONSTOP "$(ORB_NEEDS_ADMIN)" /SD IDOK
    SetErrorLevel 740
    Quit
  ${EndIf}
!macroend

; Deletes HKLM\KEY when it has neither subkeys nor values (a default value
; counts), so that keys another program shares or owns stay.
!macro ORB_DELETE_KEY_IF_EMPTY KEY
  StrCpy $2 -1
  StrCpy $3 -1
  System::Call 'advapi32::RegOpenKeyExW(p ${HKLM_HANDLE}, w "${KEY}", i 0, i 0x20019, *p .r1) i.r0'
  ${If} $0 = 0
    System::Call 'advapi32::RegQueryInfoKeyW(p r1, p 0, p 0, p 0, *i .r2, p 0, p 0, *i .r3, p 0, p 0, p 0, p 0) i.r0'
    System::Call 'advapi32::RegCloseKey(p r1)'
    ${If} $2 = 0
    ${AndIf} $3 = 0
      DeleteRegKey HKLM "${KEY}"
    ${EndIf}
  ${EndIf}
!macroend

Function .onInit
  !insertmacro ORB_CHOOSE_LANGUAGE
  !insertmacro ORB_REQUIRE_ADMIN
  !insertmacro ORB_REFUSE_WHILE_RUNNING
FunctionEnd

Function un.onInit
  !insertmacro ORB_CHOOSE_LANGUAGE
  !insertmacro ORB_REQUIRE_ADMIN
  !insertmacro ORB_REFUSE_WHILE_RUNNING
FunctionEnd

Section "-Install"
  SetOutPath "$INSTDIR"
  File "/oname=orbdl.exe" "${ORB_PROGRAM}"
  File "/oname=OrbdlCheckObjects.dll" "${ORB_COM_DETECTOR}"
  File "/oname=nporbdl.dll" "${ORB_PLUGIN_DETECTOR}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The COM control registers itself, as regsvr32 would have it.
  ClearErrors
  RegDLL "$INSTDIR\OrbdlCheckObjects.dll"
  ${If} ${Errors}
    SetErrorLevel 2
  ${EndIf}

  WriteRegStr HKLM "${PLUGIN_KEY}" "Path" "$INSTDIR\nporbdl.dll"
  WriteRegStr HKLM "${PLUGIN_KEY}" "Description" "${PLUGIN_NAME}"
  WriteRegStr HKLM "${PLUGIN_KEY}" "ProductName" "${PLUGIN_NAME}"
  WriteRegStr HKLM "${PLUGIN_KEY}" "Vendor" "${PUBLISHER}"
  WriteRegStr HKLM "${PLUGIN_KEY}" "Version" "${ORB_VERSION}"
  WriteRegStr HKLM "${PLUGIN_KEY}\MimeTypes\${PLUGIN_MIME_TYPE}" "Description" "${PLUGIN_NAME}"

  ; The control file's type. Our ProgID is always offered (OpenWithProgids);
  ; the extension's default and content type are set only where no other
  ; program set them.
  WriteRegStr HKLM "${CLASSES}\${PROGID}" "" "${FILE_TYPE_NAME}"
  ; Browsers may open a downloaded control file without asking to save it.
  WriteRegDWORD HKLM "${CLASSES}\${PROGID}" "EditFlags" 0x00010000
  WriteRegStr HKLM "${CLASSES}\${PROGID}\DefaultIcon" "" "$INSTDIR\orbdl.exe,0"
  WriteRegStr HKLM "${CLASSES}\${PROGID}\shell\open\command" "" '"$INSTDIR\orbdl.exe" "%1"'
  WriteRegNone HKLM "${CLASSES}\${EXTENSION}\OpenWithProgids" "${PROGID}"
  ReadRegStr $0 HKLM "${CLASSES}\${EXTENSION}" ""
  ${If} $0 == ""
    WriteRegStr HKLM "${CLASSES}\${EXTENSION}" "" "${PROGID}"
  ${EndIf}
  ReadRegStr $0 HKLM "${CLASSES}\${EXTENSION}" "Content Type"
  ${If} $0 == ""
    WriteRegStr HKLM "${CLASSES}\${EXTENSION}" "Content Type" "${MIME_TYPE}"
  ${EndIf}
  ReadRegStr $0 HKLM "${CLASSES}\MIME\Database\Content Type\${MIME_TYPE}" "Extension"
  ${If} $0 == ""
    WriteRegStr HKLM "${CLASSES}\MIME\Database\Content Type\${MIME_TYPE}" "Extension" "${EXTENSION}"
  ${EndIf}
  System::Call 'shell32::SHChangeNotify(i ${SHCNE_ASSOCCHANGED}, i 0, p 0, p 0)'

  ${GetSize} "$INSTDIR" "/S=0K /G=0" $0 $1 $2
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT_NAME}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${ORB_VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\orbdl.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  UnRegDLL "$INSTDIR\OrbdlCheckObjects.dll"

  DeleteRegKey HKLM "${PLUGIN_KEY}"
  !insertmacro ORB_DELETE_KEY_IF_EMPTY "${PLUGINS_KEY}"

  ; The extension's settings go only where they still name ours: another
  ; program may have taken the extension meanwhile.
  DeleteRegKey HKLM "${CLASSES}\${PROGID}"
  DeleteRegValue HKLM "${CLASSES}\${EXTENSION}\OpenWithProgids" "${PROGID}"
  !insertmacro ORB_DELETE_KEY_IF_EMPTY "${CLASSES}\${EXTENSION}\OpenWithProgids"
  ReadRegStr $0 HKLM "${CLASSES}\${EXTENSION}" ""
  ${If} $0 == "${PROGID}"
    DeleteRegValue HKLM "${CLASSES}\${EXTENSION}" ""
  ${EndIf}
  ReadRegStr $0 HKLM "${CLASSES}\${EXTENSION}" "Content Type"
  ${If} $0 == "${MIME_TYPE}"
    DeleteRegValue HKLM "${CLASSES}\${EXTENSION}" "Content Type"
  ${EndIf}
  !insertmacro ORB_DELETE_KEY_IF_EMPTY "${CLASSES}\${EXTENSION}"
  ReadRegStr $0 HKLM "${CLASSES}\MIME\Database\Content Type\${MIME_TYPE}" "Extension"
  ${If} $0 == "${EXTENSION}"
    DeleteRegValue HKLM "${CLASSES}\MIME\Database\Content Type\${MIME_TYPE}" "Extension"
  ${EndIf}
  !insertmacro ORB_DELETE_KEY_IF_EMPTY "${CLASSES}\MIME\Database\Content Type\${MIME_TYPE}"
  System::Call 'shell32::SHChangeNotify(i ${SHCNE_ASSOCCHANGED}, i 0, p 0, p 0)'

  Delete "$INSTDIR\orbdl.exe"
  Delete "$INSTDIR\OrbdlCheckObjects.dll"
  Delete "$INSTDIR\nporbdl.dll"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
