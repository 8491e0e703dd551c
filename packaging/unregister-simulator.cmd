@echo off
rem Removes the registration that register-simulator.cmd made.
regsvr32 /s /u "%~dp0DuvantelSimulator.dll"
if errorlevel 1 (
  echo Could not unregister "%~dp0DuvantelSimulator.dll".
  exit /b 1
)
echo The device simulator is no longer registered.
