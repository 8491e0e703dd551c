@echo off
rem Registers the device simulator beside this file for the current machine
rem (run as administrator). Not on a machine with the real component: the
rem simulator would take its place.
regsvr32 /s "%~dp0DuvantelSimulator.dll"
if errorlevel 1 (
  echo Could not register "%~dp0DuvantelSimulator.dll".
  exit /b 1
)
echo The device simulator is registered.
