#!/usr/bin/env bash
# The archive's register-simulator.cmd and unregister-simulator.cmd, and the
# DLL's own refusal through regsvr32, in a Wine that speaks English, French
# and German (a prefix of the test's own for each; reg and cmd then print
# their words in that language, "(par défaut)", "(Standard)"), with the
# scripts and the DLL laid out as in the unpacked archive:
#
#  1. Another DLL registered for either class: the script refuses, naming
#     it, and so do regsvr32 /s (exit status 5) and regsvr32 by hand (a
#     message box naming it); the registry is as it was and nothing is left
#     under Program Files.
#  2. Registered, then the real component takes one class: the script's
#     registering again is refused; unregister-simulator.cmd removes the
#     simulator's other class and its copy, and leaves the component's.
#  3. A program has the copy loaded: both scripts say it is in use and
#     change nothing; once it ends, unregistering works.
#  4. The copy deleted by hand: unregistering still removes the classes
#     that named it.
#  5. The DLL missing beside the script, a folder that cannot be made, an
#     unknown argument: each says its own cause, and leaves no folder.
#  6. What a normal user controls does not steer it: a regsvr32.bat and a
#     regsvr32.cmd in the folder it is started from never run; an unusable
#     TEMP, and two runs at once, give status 0 exactly when both classes
#     name the copy; folders whose names hold %, ^, !, & and parentheses
#     work (for %, the program the scripts run: Wine's cmd loses it); and the first refusal of a cold session (where
#     regsvr32 starts Wine's desktop, which inherits its handles) says why.
set -uo pipefail
source "$(dirname "$0")/../../tools/wine-env.sh"
source "$(dirname "$0")/../tools/checks.sh"

stop_on_exit

work=$(mktemp -d "$BUILD_DIR/simulator-scripts-test.XXXXXX")
remove_on_exit "$work"
start_display || exit 1

classes=('{5E3783CC-765B-4393-A6AA-7659099900F1}' '{6FDAAB02-A4D9-4FDC-9AC1-CAE639E8BAD0}')
foreign='C:\Foreign\RealModule.dll'
reader=$BUILD_DIR/tests/package/message_box_reader.exe

# Lays the archive's scripts (with the CRLF line ends the archive gives
# them) and the DLL out in C:\Portable.
unpack() {
  local folder=$drive/Portable file
  rm -rf "$folder"
  mkdir -p "$folder"
  unpack_into "$folder"
}

unpack_into() {
  local folder=$1 file
  mkdir -p "$folder" || return 1
  for file in register-simulator.cmd unregister-simulator.cmd; do
    sed 's/\r*$/\r/' "$ROOT/packaging/$file" >"$folder/$file" || return 1
  done
  cp "$BUILD_DIR/simulator/DuvantelSimulator.dll" "$BUILD_DIR/check/DuvantelCheck.exe" \
    "$BUILD_DIR/simulator/SimulatorRegistration.exe" "$folder/"
}

# script_in FOLDER NAME [ARGUMENTS]: the script run by its own name from the
# folder it is in (FOLDER, a Unix path), as a user double-clicks it there;
# no part of the folder's name goes through cmd's command line.
script_in() {
  local folder=$1 name=$2 status
  shift 2
  (cd "$folder" && wine cmd /c "$name" "$@") >"$work/out" 2>&1
  status=$?
  tr -d '\r' <"$work/out" | sed 's/^/      /'
  return "$status"
}

# script NAME [ARGUMENTS]: runs the archive's script; its output goes to
# $work/out (and is shown indented), its status is the function's.
script() {
  local name=$1 status
  shift
  wine cmd /c "C:\\Portable\\$name" "$@" >"$work/out" 2>&1
  status=$?
  tr -d '\r' <"$work/out" | sed 's/^/      /'
  return "$status"
}

fails_with() {
  local expected=$1 status
  shift
  "$@"
  status=$?
  (( status == expected )) || { echo "      status $status, not $expected"; return 1; }
}

says() {
  tr -d '\r' <"$work/out" | grep -q -F -- "$1" || { echo "      no \"$1\""; return 1; }
}

does_not_say() {
  ! tr -d '\r' <"$work/out" | grep -q -F -- "$1" || { echo "      it says \"$1\""; return 1; }
}

# A class as regedit exports it (its format is the same in every
# language), one line per key and value.
class_now() {
  local export=$work/export.reg
  rm -f "$export"
  wine regedit /E "$(winepath_of "$prefix" "$export")" "HKEY_CLASSES_ROOT\\CLSID\\$1" >/dev/null 2>&1
  [[ -f $export ]] || return 0
  iconv -f UTF-16LE -t UTF-8 "$export" | tr -d '\r' | grep -v -e '^REGEDIT' -e '^Windows Registry' -e '^$'
}

classes_now() {
  local class
  for class in "${classes[@]}"; do
    class_now "$class"
  done
}

same_classes_as() {
  diff -u "$work/$1.classes" <(classes_now) >"$work/diff" || { sed 's/^/      /' "$work/diff"; return 1; }
}

save_classes() {
  classes_now >"$work/$1.classes"
}

register_foreign() {
  wine reg add "HKCR\\CLSID\\$1\\InprocServer32" /ve /d "$foreign" /f >/dev/null 2>&1 &&
    wine reg add "HKCR\\CLSID\\$1\\InprocServer32" /v ThreadingModel /d Both /f >/dev/null 2>&1
}

remove_class() {
  wine reg delete "HKCR\\CLSID\\$1" /f >/dev/null 2>&1
}

no_class_names_the_copy() {
  ! classes_now | grep -q -i -F 'DuvantelExample Simulator'
}

both_classes_name_the_copy() {
  (( $(classes_now | grep -c -F '@="C:\\Program Files\\DuvantelExample Simulator\\DuvantelSimulator.dll"') == 2 ))
}

nothing_under_program_files() {
  [[ ! -e $drive/Program\ Files/DuvantelExample\ Simulator ]]
}

regsvr32_silent() {
  wine regsvr32 /s 'C:\Portable\DuvantelSimulator.dll' >/dev/null 2>&1
}

# regsvr32 run by hand: the DLL's message box, read and closed.
regsvr32_shows_box() {
  local reader_pid
  wine "$reader" "$(scaled 60)" >"$work/box.txt" 2>&1 &
  reader_pid=$!
  timeout "$(scaled 120)" wine regsvr32 'C:\Portable\DuvantelSimulator.dll' >/dev/null 2>&1
  wait_for_pid "$reader_pid" 90 "the message box reader to end" || { cat "$work/box.txt"; return 1; }
  tr -d '\r' <"$work/box.txt" | sed 's/^/      /'
  grep -q -F "is registered already, for \"$foreign\"" "$work/box.txt"
}

foreign_refused() {
  local class=$1
  echo "    another DLL registered for $class"
  register_foreign "$class" || return 1
  save_classes foreign
  check "register-simulator.cmd refuses" fails_with 1 script register-simulator.cmd
  check "it names the registered DLL" says "is registered already, for \"$foreign\""
  check "the classes are as they were" same_classes_as foreign
  check "nothing is left under Program Files" nothing_under_program_files
  check "regsvr32 /s fails with status 5 (DllRegisterServer failed)" fails_with 5 regsvr32_silent
  check "the classes are as they were" same_classes_as foreign
  check "regsvr32 by hand shows a box naming the registered DLL" regsvr32_shows_box
  check "the classes are as they were" same_classes_as foreign
  remove_class "$class"
}

component_takes_a_class() {
  echo "    registered, then the real component takes ${classes[0]}"
  check "register-simulator.cmd succeeds" script register-simulator.cmd
  check "both classes name the copy under Program Files" both_classes_name_the_copy
  register_foreign "${classes[0]}" || return 1
  save_classes taken
  class_now "${classes[0]}" >"$work/component.class"
  check "registering again is refused, naming the component" fails_with 1 script register-simulator.cmd
  check "it names the registered DLL" says "is registered already, for \"$foreign\""
  check "the classes are as they were" same_classes_as taken
  check "unregister-simulator.cmd succeeds" script unregister-simulator.cmd
  check "the copy and its folder are gone" nothing_under_program_files
  check "no class names the copy" no_class_names_the_copy
  check "the component's class is as it was" \
    diff -u "$work/component.class" <(classes_now)
  remove_class "${classes[0]}"
}

copy_in_use() {
  local check_pid
  echo "    the copy loaded by a program (DuvantelCheck, reading for a while)"
  check "register-simulator.cmd succeeds" script register-simulator.cmd
  save_classes registered
  DUVANTEL_SIM_TRACE=$work/check-trace.txt wine 'C:\Portable\DuvantelCheck.exe' --reads 30 --interval 500 \
    >"$work/check.out" 2>&1 &
  check_pid=$!
  # Until it has loaded the DLL, which says so in its trace.
  check "DuvantelCheck has loaded the copy" wait_until 20 "DuvantelCheck's trace to show the copy loaded" \
    grep -q -F 'dll attach C:\Program Files\DuvantelExample Simulator' "$work/check-trace.txt"
  check "unregister-simulator.cmd refuses" fails_with 1 script unregister-simulator.cmd
  check "it says the DLL is in use" says "is in use"
  check "not that it needs an administrator" does_not_say "administrator"
  check "register-simulator.cmd refuses too" fails_with 1 script register-simulator.cmd
  check "it says the DLL is in use" says "is in use"
  check "the classes are as they were" same_classes_as registered
  check "the copy is there" test -f "$drive/Program Files/DuvantelExample Simulator/DuvantelSimulator.dll"
  # Its 30 reads at 500 ms take 15 s.
  check "DuvantelCheck ends" wait_for_pid "$check_pid" 60 "DuvantelCheck's 30 reads to end"
  rm -f "$work/check-trace.txt"
  check "once the program has ended, unregister-simulator.cmd succeeds" script unregister-simulator.cmd
  check "no class names the copy" no_class_names_the_copy
  check "the copy and its folder are gone" nothing_under_program_files
}

copy_deleted() {
  echo "    the copy deleted by hand"
  check "register-simulator.cmd succeeds" script register-simulator.cmd
  rm -f "$drive/Program Files/DuvantelExample Simulator/DuvantelSimulator.dll"
  check "unregister-simulator.cmd succeeds" script unregister-simulator.cmd
  check "no class names the deleted copy" no_class_names_the_copy
  check "no folder is left" nothing_under_program_files
}

causes() {
  echo "    the DLL missing beside the script"
  rm -f "$drive/Portable/DuvantelSimulator.dll"
  check "register-simulator.cmd refuses" fails_with 1 script register-simulator.cmd
  check "it says the DLL is not beside it" says "DuvantelSimulator.dll is not beside this script"
  check "not that it needs an administrator" does_not_say "administrator"
  check "no folder is left under Program Files" nothing_under_program_files
  unpack || return 1
  echo "    a folder under Program Files that cannot be made (a file has its name)"
  touch "$drive/Program Files/DuvantelExample Simulator"
  check "register-simulator.cmd fails" fails_with 1 script register-simulator.cmd
  check "it says to run it as administrator" says "run this as administrator"
  rm -f "$drive/Program Files/DuvantelExample Simulator"
  echo "    ProgramFiles set to another folder in the environment"
  wine cmd /c 'set ProgramFiles=C:\elsewhere&& C:\Portable\register-simulator.cmd' >"$work/out" 2>&1
  check "register-simulator.cmd succeeds" test $? = 0
  check "the copy is under the machine's Program Files all the same" both_classes_name_the_copy
  check "nothing went to C:\elsewhere" test ! -e "$drive/elsewhere"
  check "unregister-simulator.cmd succeeds" script unregister-simulator.cmd
  echo "    an unknown argument"
  check "register-simulator.cmd refuses it with status 2" fails_with 2 script register-simulator.cmd /x
  check "it gives the usage" says "usage: register-simulator.cmd [/u]"
  check "nothing is under Program Files" nothing_under_program_files
}

# A regsvr32.bat and a regsvr32.cmd in the folder the scripts are started
# from (Downloads, say): cmd would run them before the system's regsvr32.
planted_regsvr32() {
  local name
  echo "    a regsvr32.bat and a regsvr32.cmd in the current folder"
  for name in regsvr32.bat regsvr32.cmd; do
    printf '@echo planted>"%%~dp0%s.ran"\r\n@exit /b 0\r\n' "$name" >"$drive/Portable/$name"
  done
  check "register-simulator.cmd, started there, succeeds" script_in "$drive/Portable" register-simulator.cmd
  check "both classes name the copy" both_classes_name_the_copy
  check "unregister-simulator.cmd, started there, succeeds" script_in "$drive/Portable" unregister-simulator.cmd
  check "no class names the copy" no_class_names_the_copy
  check "neither planted script ran" test ! -e "$drive/Portable/regsvr32.bat.ran" -a ! -e "$drive/Portable/regsvr32.cmd.ran"
  rm -f "$drive/Portable"/regsvr32.*
}

# Status 0 exactly when both classes name the copy.
succeeded_truly() {
  local status=$1
  if (( status == 0 )); then
    both_classes_name_the_copy || { echo "      status 0, but the classes do not name the copy"; return 1; }
  else
    ! both_classes_name_the_copy || { echo "      status $status, but the classes name the copy"; return 1; }
  fi
}

temp_unusable() {
  echo "    TEMP and TMP naming a folder that does not exist"
  wine cmd /c 'set TEMP=C:\no-such-folder&& set TMP=C:\no-such-folder&& C:\Portable\register-simulator.cmd' \
    >"$work/out" 2>&1
  check "status 0 exactly when both classes name the copy" succeeded_truly $?
  check "it succeeded" both_classes_name_the_copy
  check "unregister-simulator.cmd succeeds" script unregister-simulator.cmd
  check "no class names the copy" no_class_names_the_copy
  echo "    two runs at once"
  wine cmd /c 'C:\Portable\register-simulator.cmd' >"$work/first.out" 2>&1 &
  local first=$!
  wine cmd /c 'C:\Portable\register-simulator.cmd' >"$work/second.out" 2>&1
  local second_status=$? first_status
  wait "$first"
  first_status=$?
  tr -d '\r' <"$work/first.out" | sed 's/^/      first: /'
  tr -d '\r' <"$work/second.out" | sed 's/^/      second: /'
  check "both succeeded, one after the other" test "$first_status" = 0 -a "$second_status" = 0
  check "the first's status 0 only when both classes name the copy" succeeded_truly "$first_status"
  check "the second's too" succeeded_truly "$second_status"
  check "unregister-simulator.cmd succeeds" script unregister-simulator.cmd
  check "no class names the copy" no_class_names_the_copy
  check "the copy and its folder are gone" nothing_under_program_files
}

# The program the scripts run, run by itself from FOLDER.
program_in() {
  local folder=$1 status
  shift
  (cd "$folder" && wine SimulatorRegistration.exe "$@") >"$work/out" 2>&1
  status=$?
  tr -d '\r' <"$work/out" | sed 's/^/      /'
  return "$status"
}

# Folders whose names cmd would expand again or take as its own syntax.
# Wine's cmd expands what %~dp0 gives once more (Windows' cmd does not), so
# a % in the folder's name is lost before the script's one line runs: there
# the program that line starts is run by itself, which is what holds the
# logic that the name must not reach.
folder_names() {
  local name folder register unregister what
  for name in 'pct 100%x' 'var %OS%' 'caret ^x' 'bang !x! & (y)'; do
    folder=$drive/$name
    register=(script_in "$folder" register-simulator.cmd)
    unregister=(script_in "$folder" unregister-simulator.cmd)
    what="the scripts"
    if [[ $name == *%* ]]; then
      register=(program_in "$folder")
      unregister=(program_in "$folder" /u)
      what="SimulatorRegistration.exe and its /u"
    fi
    echo "    C:\\$name: $what"
    unpack_into "$folder" || return 1
    check "registering succeeds" "${register[@]}"
    check "both classes name the copy" both_classes_name_the_copy
    check "unregistering succeeds" "${unregister[@]}"
    check "no class names the copy" no_class_names_the_copy
    check "the copy and its folder are gone" nothing_under_program_files
    rm -rf "$folder"
  done
}

# The first registration of a session, beside another DLL's class: regsvr32
# is then the session's first GUI program and starts Wine's desktop.
cold_refusal() {
  echo "    the session's first run, beside another DLL registered for ${classes[1]}"
  # Nothing before the script may start a GUI program (regedit would).
  register_foreign "${classes[1]}" || return 1
  check "register-simulator.cmd refuses" fails_with 1 script register-simulator.cmd
  check "it says why, naming the registered DLL" says "is registered already, for \"$foreign\""
  check "the other DLL's class is as it was" \
    diff -u <(printf '%s\n' "[HKEY_CLASSES_ROOT\\CLSID\\${classes[1]}]" \
                "[HKEY_CLASSES_ROOT\\CLSID\\${classes[1]}\\InprocServer32]" \
                "@=\"${foreign//\\/\\\\}\"" '"ThreadingModel"="Both"') \
         <(class_now "${classes[1]}" | grep -v "Windows Registry Editor")
  check "nothing is left under Program Files" nothing_under_program_files
  remove_class "${classes[1]}"
}

for locale in C.UTF-8 fr_FR.UTF-8 de_DE.UTF-8; do
  echo "Wine in $locale"
  prepare_localized_prefix prefix "$locale" || exit 1
  export WINEPREFIX=$prefix
  start_wineserver "$prefix"
  drive=$prefix/drive_c
  unpack || exit 1
  cold_refusal
  # Wine's first programs in a prefix start its services, which inherit
  # their handles and keep them open: the pipe of a script's output, the
  # file its regsvr32's standard error goes to (OLE's service, started by
  # the first regsvr32). On Windows they run already.
  wine cmd /c ver >/dev/null 2>&1
  wine regsvr32 /s 'C:\nothing.dll' >/dev/null 2>&1
  unpack || exit 1
  save_classes before
  for class in "${classes[@]}"; do
    foreign_refused "$class"
  done
  component_takes_a_class
  copy_in_use
  copy_deleted
  causes
  planted_regsvr32
  temp_unusable
  folder_names
  check "the classes are as before" same_classes_as before
done

finish "simulator scripts test"
