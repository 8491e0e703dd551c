@echo off
rem Registers the device simulator for this machine: run it as administrator.
rem   register-simulator.cmd       registers it
rem   register-simulator.cmd /u    removes that registration again (what
rem                                unregister-simulator.cmd does)
rem
rem SimulatorRegistration.exe, beside this script, does the work: it copies
rem the DLL under Program Files, which only administrators can write (a
rem class registered for every user of the machine must not load a DLL
rem from a folder that others may be able to change, wherever this ZIP was
rem unpacked), runs the system's regsvr32 by its full path, shows the DLL's
rem reason when it refuses another program's registration, and says
rem "registered" only once it has read the classes back. None of that is
rem left to cmd, which would look for regsvr32 in the current folder first,
rem needs a file in %%TEMP%% to read a program's error, and expands a %% in
rem a folder's name a second time in a CALL.
"%~dp0SimulatorRegistration.exe" %*
