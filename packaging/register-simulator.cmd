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
rem The DLL itself refuses to register while either class is registered for
rem another DLL (the real Duvantel module, or another copy of the
rem simulator), and unregisters only the classes that name it; it says why
rem on regsvr32's standard error, which this script shows. So nothing here
rem reads the registry, whose tools speak the language of the machine.
setlocal
set "source=%~dp0DuvantelSimulator.dll"
set "folder=%ProgramFiles%\DuvantelExample Simulator"
if not "%ProgramFiles(x86)%"=="" set "folder=%ProgramFiles(x86)%\DuvantelExample Simulator"
set "dll=%folder%\DuvantelSimulator.dll"
rem What the DLL says on regsvr32's standard error.
set "reason=%TEMP%\DuvantelSimulator-%RANDOM%%RANDOM%.txt"
set "made_folder="
set "had_copy="

if "%~1"=="" goto register
if /i "%~1"=="/u" if "%~2"=="" goto unregister
echo register-simulator.cmd: unknown argument: %*
echo usage: register-simulator.cmd [/u]
exit /b 2

:register
if not exist "%source%" (
  echo DuvantelSimulator.dll is not beside this script, in "%~dp0":
  echo unpack the whole archive and run the script from there. Nothing was changed.
  exit /b 1
)
call :take_folder
if errorlevel 1 exit /b 1
if exist "%dll%" set "had_copy=1"
if defined had_copy call :refuse_in_use
if errorlevel 1 exit /b 1
copy /y "%source%" "%dll%" >nul 2>nul
if errorlevel 1 (
  echo Could not copy DuvantelSimulator.dll to "%folder%".
  call :undo_copy
  exit /b 1
)
call :regsvr32 /s
if errorlevel 1 (
  call :undo_copy
  exit /b 1
)
echo The device simulator is registered: "%dll%".
exit /b 0

:unregister
if not exist "%dll%" if not exist "%source%" (
  echo The device simulator is not registered from "%folder%": nothing to remove.
  exit /b 0
)
call :take_folder
if errorlevel 1 exit /b 1
rem A copy deleted by hand leaves the classes naming it: the archive's DLL,
rem put back there for a moment, removes them as the copy would have.
if exist "%dll%" set "had_copy=1"
if defined had_copy call :refuse_in_use
if errorlevel 1 exit /b 1
if not defined had_copy copy /y "%source%" "%dll%" >nul 2>nul
if not exist "%dll%" (
  echo Could not copy DuvantelSimulator.dll to "%folder%" to unregister it.
  call :undo_copy
  exit /b 1
)
call :regsvr32 /s /u
if errorlevel 1 (
  call :undo_copy
  exit /b 1
)
del "%dll%" 2>nul
if exist "%dll%" (
  echo The registration is removed, but "%dll%" could not be deleted:
  echo a program has it open. Close it and run this again.
  exit /b 1
)
rmdir "%folder%" 2>nul
if exist "%folder%\" (
  echo The registration and the DLL are removed; "%folder%" holds other files and is left.
  exit /b 0
)
echo The device simulator is no longer registered, and its copy is removed.
echo A class registered for another DLL, if any, is left as it is.
exit /b 0

rem The folder under Program Files, made if need be, and writable: only an
rem administrator may write there.
:take_folder
if not exist "%folder%\" (
  mkdir "%folder%" 2>nul
  if not exist "%folder%\" (
    echo Could not create "%folder%": run this as administrator.
    exit /b 1
  )
  set "made_folder=1"
)
set "probe=%folder%\write-test-%RANDOM%.tmp"
type nul >"%probe%" 2>nul
if not exist "%probe%" (
  echo Cannot write in "%folder%": run this as administrator.
  if defined made_folder rmdir "%folder%" 2>nul
  exit /b 1
)
del "%probe%"
exit /b 0

rem A DLL that a program has loaded cannot be written (nor replaced or
rem deleted): say so before anything is changed. Written with its own
rem bytes, through a copy: copy's status is reliable where a redirection's
rem is not (Wine's cmd sets none).
:refuse_in_use
set "probe=%folder%\in-use-test-%RANDOM%.tmp"
copy /y "%dll%" "%probe%" >nul 2>nul
copy /y "%probe%" "%dll%" >nul 2>nul
set "status=%errorlevel%"
del "%probe%" 2>nul
if "%status%"=="0" exit /b 0
echo "%dll%" is in use: a program has the device simulator loaded
echo (the example program, DuvantelCheck). Close it and run this again. Nothing was changed.
exit /b 1

rem regsvr32 with the given switches on the copy; on failure the cause: the
rem DLL's own reason, or why regsvr32 could not call it.
:regsvr32
regsvr32 %* "%dll%" 2>"%reason%"
set "status=%errorlevel%"
if "%status%"=="0" (
  del "%reason%" 2>nul
  exit /b 0
)
type "%reason%" 2>nul
del "%reason%" 2>nul
if "%status%"=="3" echo regsvr32 could not load "%dll%": it is not a 32-bit DLL, or it is damaged.
if "%status%"=="4" echo regsvr32 found no registration function in "%dll%": it is not the device simulator.
if not "%status%"=="3" if not "%status%"=="4" if not "%status%"=="5" echo regsvr32 failed with status %status%.
exit /b 1

rem Takes back what this run added: the copy, and the folder it made.
:undo_copy
if not defined had_copy del "%dll%" 2>nul
if defined made_folder rmdir "%folder%" 2>nul
exit /b 0
