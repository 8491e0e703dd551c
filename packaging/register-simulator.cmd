@echo off
rem Registers the device simulator for this machine: run it as administrator.
rem   register-simulator.cmd       registers it
rem   register-simulator.cmd /u    removes that registration again (what
rem                                unregister-simulator.cmd does)
rem
rem The DLL is first copied under Program Files, which only administrators
rem can write: a class registered for every user of the machine must not load
rem a DLL from a folder that others may be able to change (wherever this ZIP
rem was unpacked). Registering per user instead would not do: the classes
rem must be found by every program, and Wine reads no per-user classes.
rem
rem Either way nothing is done while either class is registered for another
rem DLL: that is the real Duvantel module (or another copy of the simulator),
rem and the simulator must not take its place, nor remove its registration.
setlocal
set "folder=%ProgramFiles%\DuvantelExample Simulator"
if not "%ProgramFiles(x86)%"=="" set "folder=%ProgramFiles(x86)%\DuvantelExample Simulator"
set "dll=%folder%\DuvantelSimulator.dll"

rem The module's class and the runtime's.
call :refuse_other_dll {5E3783CC-765B-4393-A6AA-7659099900F1}
if errorlevel 1 exit /b 1
call :refuse_other_dll {6FDAAB02-A4D9-4FDC-9AC1-CAE639E8BAD0}
if errorlevel 1 exit /b 1
if /i "%~1"=="/u" goto unregister

if not exist "%folder%\" mkdir "%folder%"
copy /y "%~dp0DuvantelSimulator.dll" "%dll%" >nul
if errorlevel 1 (
  echo Could not copy DuvantelSimulator.dll to "%folder%": run this as administrator.
  exit /b 1
)
regsvr32 /s "%dll%"
if errorlevel 1 (
  echo Could not register "%dll%".
  exit /b 1
)
echo The device simulator is registered: "%dll%".
exit /b 0

:unregister
if not exist "%dll%" (
  echo The device simulator is not registered from "%folder%": nothing to remove.
  exit /b 0
)
regsvr32 /s /u "%dll%"
if errorlevel 1 (
  echo Could not unregister "%dll%".
  exit /b 1
)
del "%dll%"
rmdir "%folder%"
if exist "%folder%\" (
  echo The registration is removed, but not "%folder%": run this as administrator.
  exit /b 1
)
echo The device simulator is no longer registered.
exit /b 0

rem Fails, saying why, when the class is registered for a DLL that is not
rem the copy under Program Files. The 32-bit view: the DLL is a 32-bit one.
:refuse_other_dll
set "current="
for /f "tokens=2,*" %%a in ('reg query "HKCR\CLSID\%~1\InprocServer32" /ve /reg:32 2^>nul') do (
  if /i "%%a"=="REG_SZ" set "current=%%b"
  if /i "%%a"=="REG_EXPAND_SZ" set "current=%%b"
)
if not defined current exit /b 0
if /i "%current%"=="%dll%" exit /b 0
echo The class %~1 is registered already, for "%current%".
echo That is the Duvantel module or another copy of the simulator, not this
echo one: it is left as it is, and nothing was changed.
exit /b 1
