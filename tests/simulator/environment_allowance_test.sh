#!/usr/bin/env bash
# The simulator's settings in an elevated process (every process is, under
# Wine) on a machine whose administrator has not allowed them: in a prefix
# of the test's own, with the simulator registered and the allowance
# removed, DuvantelCheck runs with DUVANTEL_SIM_TRACE and
# DUVANTEL_SIM_FAULTS pointing at system files, and
#
#  1. no variable makes the simulator write or read a file: win.ini is as
#     it was, nothing new is in system32 or in C:\users\Public, and the
#     check passes (a recording named by the faults was not read);
#  2. one line on OutputDebugString says which variables were ignored;
#  3. with the allowance back, a trace in C:\users\Public is written (the
#     test sees writes), while a path through ".." to win.ini still leaves
#     it as it was.
set -uo pipefail
source "$(dirname "$0")/../../tools/wine-env.sh"
source "$(dirname "$0")/../tools/checks.sh"

stop_on_exit
work=$(mktemp -d "$BUILD_DIR/environment-allowance-test.XXXXXX")
remove_on_exit "$work"

prepare_own_prefix prefix || exit 1
export WINEPREFIX=$prefix
start_wineserver "$prefix"
drive=$prefix/drive_c
check_exe=$(winepath_of "$prefix" "$BUILD_DIR/check/DuvantelCheck.exe")
allowance='HKLM\Software\Policies\DuvantelExample\Simulator'

wine regsvr32 /s "$(winepath_of "$prefix" "$BUILD_DIR/simulator/DuvantelSimulator.dll")" >/dev/null 2>&1 ||
  { echo "cannot register the simulator in $prefix"; exit 1; }
wine reg delete "$allowance" /f >/dev/null 2>&1 || { echo "cannot remove $allowance"; exit 1; }

cp "$drive/windows/win.ini" "$work/win.ini" || exit 1
touch "$work/marker"

# run_check NAME VARIABLE=VALUE...: DuvantelCheck with those variables; its
# status is the function's, its output and Wine's debug strings in
# $work/NAME.out.
run_check() {
  local name=$1
  shift
  env "$@" WINEDEBUG=-all,+debugstr timeout "$(scaled 120)" wine "$check_exe" >"$work/$name.out" 2>&1
}

win_ini_unchanged() {
  cmp -s "$drive/windows/win.ini" "$work/win.ini" || { echo "      win.ini changed:"; diff "$work/win.ini" "$drive/windows/win.ini" | head -5 | sed 's/^/      /'; return 1; }
}
nothing_new_in() {
  local new
  new=$(find "$1" -newer "$work/marker" -type f 2>/dev/null | head -5)
  [[ -z $new ]] || { echo "      new: $new"; return 1; }
}
says_ignored() {
  grep -q -F "DuvantelSimulator: $2 ignored: the process is elevated" "$work/$1.out" ||
    { echo "      no such line in:"; tail -5 "$work/$1.out" | sed 's/^/      /'; return 1; }
}

echo "without the allowance"
check "DuvantelCheck passes with DUVANTEL_SIM_TRACE=C:\\windows\\win.ini" \
  run_check win-ini 'DUVANTEL_SIM_TRACE=C:\windows\win.ini'
check "one line says DUVANTEL_SIM_TRACE was ignored" says_ignored win-ini DUVANTEL_SIM_TRACE
check "DuvantelCheck passes with a trace in system32 and in Public" \
  run_check system 'DUVANTEL_SIM_TRACE=C:\windows\system32\duvantel-trace.txt' \
  'DUVANTEL_SIM_SEED=7'
check "DuvantelCheck passes with replay=C:\\windows\\win.ini (the recording is not read)" \
  run_check replay 'DUVANTEL_SIM_FAULTS=replay=C:\windows\win.ini' \
  'DUVANTEL_SIM_TRACE=C:\users\Public\duvantel-trace.txt'
check "one line names both variables" says_ignored replay "DUVANTEL_SIM_TRACE, DUVANTEL_SIM_FAULTS"
check "win.ini is as it was" win_ini_unchanged
check "nothing new in system32" nothing_new_in "$drive/windows/system32"
check "nothing new in C:\\users\\Public" nothing_new_in "$drive/users/Public"

echo "with the allowance"
wine reg add "$allowance" /v HonourEnvironment /t REG_DWORD /d 1 /f >/dev/null 2>&1 || exit 1
rm -f "$drive/users/Public/duvantel-trace.txt"
check "DuvantelCheck passes with a trace in Public" \
  run_check public 'DUVANTEL_SIM_TRACE=C:\users\Public\duvantel-trace.txt'
check "the trace is written there" grep -q ' dll attach ' "$drive/users/Public/duvantel-trace.txt"
check "DuvantelCheck passes with a trace through .. to win.ini" \
  run_check parent 'DUVANTEL_SIM_TRACE=C:\users\..\windows\win.ini'
check "win.ini is as it was" win_ini_unchanged
rm -f "$drive/users/Public/duvantel-trace.txt"

finish environment_allowance_test
