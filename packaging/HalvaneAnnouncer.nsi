; Per-user installer of Halvane Announcer, the command-line sender and the test service.
; Made by the x86_64 build's package target (cmake/windows-installer.cmake):
;   makensis -DARCH=x86|amd64 -DVERSION=... -DPUBLISHER=... -DWEBSITE=... -DBINDIR32=... -DBINDIR64=... -DDOCDIR=...
;            -DOUTFILE=... HalvaneAnnouncer.nsi
; It carries both builds and installs the x86_64 programs on 64-bit Windows, the i686 ones on 32-bit.
; No administrator rights: it installs below the user's local application data, adds a Start-menu
; folder and an uninstaller. The uninstaller keeps the saved settings unless asked (or /REMOVESETTINGS).

Unicode true
!ifndef ARCH
  !define ARCH x86
!endif
Target ${ARCH}-unicode

!include FileFunc.nsh
!include LogicLib.nsh
!include x64.nsh
; The x86_64 build of this script knows while it is made that it runs on 64-bit Windows.
!pragma warning disable 6012

!ifndef VERSION
  !error "VERSION is the project's version, given by the build"
!endif
!define PRODUCT "Halvane Announcer"
!ifndef PUBLISHER
  !error "PUBLISHER is the packages' vendor, given by the build"
!endif
!ifndef WEBSITE
  !error "WEBSITE is the project's web site, given by the build"
!endif
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\HalvaneAnnouncer"
!define SETTINGS_KEY "Software\quorvel\HalvaneAnnouncer"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
SetCompressor /SOLID lzma
; The installed files take the time of installing, not of the build: two builds make the same installer.
SetDateSave off

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "quorvel"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Install"
  SetOutPath "$INSTDIR"
  ${If} ${RunningX64}
    File "${BINDIR64}\HalvaneAnnouncer.exe"
    File "${BINDIR64}\announce-send.exe"
    File "${BINDIR64}\announce-listen.exe"
  ${Else}
    File "${BINDIR32}\HalvaneAnnouncer.exe"
    File "${BINDIR32}\announce-send.exe"
    File "${BINDIR32}\announce-listen.exe"
  ${EndIf}
  File "${DOCDIR}\README.txt"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\HalvaneAnnouncer.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\Uninstall ${PRODUCT}.lnk" "$INSTDIR\Uninstall.exe"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "HelpLink" "${WEBSITE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "${WEBSITE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\HalvaneAnnouncer.exe,0"
  ; What the installed files take, in KiB, as Apps & features shows it.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  Delete "$INSTDIR\HalvaneAnnouncer.exe"
  Delete "$INSTDIR\announce-send.exe"
  Delete "$INSTDIR\announce-listen.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\Uninstall ${PRODUCT}.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"

  ; The saved host, PIN and position stay unless the user asks: a reinstall finds them again.
  ${un.GetParameters} $R0
  ClearErrors
  ${un.GetOptions} $R0 "/REMOVESETTINGS" $R1
  IfErrors 0 remove_settings
  MessageBox MB_YESNO|MB_ICONQUESTION "Also remove your saved settings (host, PIN, duration, window position)?" \
    /SD IDNO IDNO keep_settings
remove_settings:
  DeleteRegKey HKCU "${SETTINGS_KEY}"
  DeleteRegKey /ifempty HKCU "Software\quorvel"
keep_settings:
SectionEnd
