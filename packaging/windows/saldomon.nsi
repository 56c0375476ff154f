; Saldomon's installer for Windows: per user, without administrator rights, in Russian.
;
;   makensis -INPUTCHARSET UTF8 -DARCH=x64|x86 -DVERSION=1.2.3.4 -DPROGRAM=Saldomon.exe
;            -DICON=saldomon.ico -DOUTFILE=Saldomon-1.2.3.4-setup-x64.exe saldomon.nsi
;
; PROGRAM is the stripped Saldomon.exe of that architecture (x64: x86_64, x86: i686).
; Installed into %LOCALAPPDATA%\Programs\Saldomon (/D= picks another folder), with the marker
; installed.txt ("user") that puts the program into its installed mode: settings.ini in
; %APPDATA%\Saldomon, the log and the history in %LOCALAPPDATA%\Saldomon. A Start menu entry,
; an entry in "Apps and features" (HKCU), and on request the user's run key.
;
; Command line: /S silent; /D=FOLDER the folder; /AUTOSTART (silent) the run key as well.
; The uninstaller: /S silent; /PURGE also removes the settings, the history, the log and
; the password in Credential Manager.

!ifndef ARCH | VERSION | PROGRAM | ICON | OUTFILE
  !error "ARCH, VERSION, PROGRAM, ICON and OUTFILE must be defined"
!endif

!if "${ARCH}" == "x64"
  Target amd64-unicode
!else if "${ARCH}" == "x86"
  Target x86-unicode
!else
  !error "ARCH is x64 or x86"
!endif

!define PRODUCT "Saldomon"
!define PUBLISHER "The Saldomon developers"
!define DESCRIPTION "Следит за балансом аккаунта Tivanet из области уведомлений"
!define EXE "Saldomon.exe"
!define UNINSTALLER "uninstall.exe"
!define MARKER "installed.txt"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Saldomon"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
; The running program: its window class and instance mutex (src/gui/win32/ControlIds.h), and
; the registered message by which it is asked to end as "Выход (Выгрузить)" does.
!define WINDOW_CLASS "SaldomonMainWindow"
!define INSTANCE_MUTEX "Local\Saldomon.SingleInstance"
!define EXIT_REQUEST "Saldomon.ExitRequest"
; The passwords' entries in Credential Manager (generic credentials): the first account's,
; and "Saldomon:<login>" of each other account.
!define CREDENTIAL "Saldomon"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\Saldomon"
SetCompressor /SOLID lzma
ManifestDPIAware true
ShowInstDetails nevershow
ShowUninstDetails nevershow
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "Russian"

VIAddVersionKey /LANG=${LANG_RUSSIAN} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "FileDescription" "Установка ${PRODUCT}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "LegalCopyright" "${PUBLISHER}"

; Asks a running Saldomon to end as "Выход (Выгрузить)" does (its settings written), and
; waits up to 10 s for its process to be gone (its instance mutex released). A program of a
; version before the installer knows no such request: after 5 s it gets WM_CLOSE, which it
; treats as "Выход". $0 is "ended" or "running" afterwards.
!macro END_RUNNING_PROGRAM un
Function ${un}EndRunningProgram
  Push $1
  Push $2
  Push $3
  StrCpy $0 "ended"
  System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${INSTANCE_MUTEX}") p .r3'
  ${If} $3 P= 0
    Goto done
  ${EndIf}
  System::Call 'kernel32::CloseHandle(p r3)'
  DetailPrint "Завершение запущенной программы ${PRODUCT}..."
  System::Call 'user32::RegisterWindowMessageW(w "${EXIT_REQUEST}") i .r2'
  FindWindow $1 "${WINDOW_CLASS}"
  ${If} $1 <> 0
    System::Call 'user32::PostMessageW(p r1, i r2, p 0, p 0)'
  ${EndIf}
  StrCpy $2 0
  ${Do}
    Sleep 100
    IntOp $2 $2 + 1
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${INSTANCE_MUTEX}") p .r3'
    ${If} $3 P= 0
      Goto done
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r3)'
    ${If} $2 = 50
      FindWindow $1 "${WINDOW_CLASS}"
      ${If} $1 <> 0
        System::Call 'user32::PostMessageW(p r1, i ${WM_CLOSE}, p 0, p 0)'
      ${EndIf}
    ${EndIf}
  ${LoopUntil} $2 >= 100
  StrCpy $0 "running"
done:
  Pop $3
  Pop $2
  Pop $1
FunctionEnd
!macroend
!insertmacro END_RUNNING_PROGRAM ""
!insertmacro END_RUNNING_PROGRAM "un."

Section "${PRODUCT}" SectionProgram
  SectionIn RO
  SetShellVarContext current
  ; Nothing is replaced while the old program runs: it ends first, or the install stops here.
  Call EndRunningProgram
  ${If} $0 == "running"
    MessageBox MB_OK|MB_ICONSTOP "Запущенная программа ${PRODUCT} не завершилась за 10 секунд. Выберите в ней $\"Выход (Выгрузить)$\" и запустите установку снова." /SD IDOK
    Abort "Установка прервана: программа ${PRODUCT} не завершилась."
  ${EndIf}

  SetOutPath "$INSTDIR"
  ; The new program under a name of its own first; then it takes the program's name, so that
  ; a failure leaves the old program whole.
  ClearErrors
  File "/oname=$INSTDIR\Saldomon.new.exe" "${PROGRAM}"
  ${If} ${Errors}
    Delete "$INSTDIR\Saldomon.new.exe"
    Abort "Установка прервана: не удалось записать программу в $INSTDIR."
  ${EndIf}
  ${If} ${FileExists} "$INSTDIR\${EXE}"
    Delete "$INSTDIR\${EXE}"
    ${If} ${FileExists} "$INSTDIR\${EXE}"
      Delete "$INSTDIR\Saldomon.new.exe"
      Abort "Установка прервана: прежняя программа $INSTDIR\${EXE} занята."
    ${EndIf}
  ${EndIf}
  Rename "$INSTDIR\Saldomon.new.exe" "$INSTDIR\${EXE}"

  ; The marker of the installed mode: its one line is the install's scope.
  FileOpen $1 "$INSTDIR\${MARKER}" w
  FileWrite $1 "user$\r$\n"
  FileClose $1
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0 SW_SHOWNORMAL "" "${DESCRIPTION}"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  ${GetSize} "$INSTDIR" "/S=0K" $1 $2 $3
  IntFmt $1 "0x%08X" $1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The same value that the program's own autostart box writes in the installed mode.
Section /o "Запускать при входе в систему" SectionAutostart
  WriteRegStr HKCU "${RUN_KEY}" "${PRODUCT}" '"$INSTDIR\${EXE}"'
SectionEnd

Function .onInit
  SetShellVarContext current
  ; The box as the user left it (the program's own box writes the same value), or as
  ; /AUTOSTART asks.
  ReadRegStr $0 HKCU "${RUN_KEY}" "${PRODUCT}"
  ${If} $0 != ""
    SectionSetFlags ${SectionAutostart} ${SF_SELECTED}
  ${EndIf}
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/AUTOSTART" $1
  ${IfNot} ${Errors}
    SectionSetFlags ${SectionAutostart} ${SF_SELECTED}
  ${EndIf}
FunctionEnd

Section "un.${PRODUCT}" SectionUninstallProgram
  SectionIn RO
  SetShellVarContext current
  Call un.EndRunningProgram
  ${If} $0 == "running"
    MessageBox MB_OK|MB_ICONSTOP "Запущенная программа ${PRODUCT} не завершилась за 10 секунд. Выберите в ней $\"Выход (Выгрузить)$\" и запустите удаление снова." /SD IDOK
    Abort "Удаление прервано: программа ${PRODUCT} не завершилась."
  ${EndIf}
  Delete "$INSTDIR\${EXE}"
  Delete "$INSTDIR\Saldomon.new.exe"
  Delete "$INSTDIR\${MARKER}"
  ; What the program's self-update may have left beside it.
  Delete "$INSTDIR\version.txt"
  Delete "$INSTDIR\Saldomon.tmp"
  Delete "$INSTDIR\Saldomon.delete_on_reboot"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  ReadRegStr $1 HKCU "${RUN_KEY}" "${PRODUCT}"
  ${If} $1 == '"$INSTDIR\${EXE}"'
    DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"
  ${EndIf}
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

; Every password of the program in Credential Manager.
Function un.RemoveCredentials
  System::Call 'advapi32::CredDeleteW(w "${CREDENTIAL}", i 1, i 0) i .r1'
  ; CredEnumerateW(filter, flags, &count, &credentials): an array of PCREDENTIALW, whose
  ; TargetName follows two DWORDs on both widths.
  System::Call 'advapi32::CredEnumerateW(w "${CREDENTIAL}:*", i 0, *i .r2, *p .r3) i .r1'
  ${If} $1 <> 0
    StrCpy $4 0
    ${DoWhile} $4 < $2
      IntOp $5 $4 * ${NSIS_PTR_SIZE}
      IntPtrOp $5 $3 + $5
      System::Call '*$5(p .r6)'
      System::Call '*$6(i .r8, i .r8, w .r7)'
      System::Call 'advapi32::CredDeleteW(w r7, i 1, i 0) i .r1'
      IntOp $4 $4 + 1
    ${Loop}
    System::Call 'advapi32::CredFree(p r3)'
  ${EndIf}
FunctionEnd

Section /o "un.Удалить настройки и историю" SectionPurge
  SetShellVarContext current
  RMDir /r "$APPDATA\Saldomon"
  RMDir /r "$LOCALAPPDATA\Saldomon"
  Call un.RemoveCredentials
SectionEnd

Function un.onInit
  SetShellVarContext current
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/PURGE" $1
  ${IfNot} ${Errors}
    SectionSetFlags ${SectionPurge} ${SF_SELECTED}
  ${EndIf}
FunctionEnd
