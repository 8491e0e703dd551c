@echo off
rem Removes the registration that register-simulator.cmd made, and its copy
rem of the DLL; a registration of another DLL is left alone. Run it as
rem administrator.
"%~dp0SimulatorRegistration.exe" /u
