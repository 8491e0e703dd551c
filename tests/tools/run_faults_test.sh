#!/usr/bin/env bash
# tools/run --headless with fault plans that make the program show a box:
# the walkthrough reports the box, dismisses it, carries on with what still
# makes sense and ends the program with Close; its status says the program
# behaved soundly. --trace starts a new trace rather than appending.
set -uo pipefail
run=$(cd "$(dirname "$0")/../.." && pwd)/tools/run
source "$(dirname "$0")/checks.sh"

work=$(mktemp -d "$BUILD_DIR/run-faults-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Connect fails: the box is dismissed, polling is not tried without a
# connection, the About box and Close still are. The trace is started
# afresh.
trace=$work/trace.txt
echo "a line of an earlier run" >"$trace"
echo "tools/run --headless --faults fail=Open --seed 7 --trace FILE"
"$run" --headless --faults fail=Open --seed 7 --trace "$trace" --shots "$work/shots" >"$work/out" 2>&1
status=$?
sed 's/^/    /' "$work/out"
(( status == 0 )) || fail "status $status, not 0"
check_heap "$work/out"
grep -q -F 'message box "Duvantel Example": "Cannot connect to device"' "$work/out" || fail "the box is not reported"
grep -q -F 'ok   Enter dismisses it' "$work/out" || fail "the box is not dismissed"
grep -q -F 'click Start' "$work/out" && fail "it tried to start polling without a connection"
grep -q -F 'the About box opens' "$work/out" || fail "it did not carry on with the About box"
grep -q -F 'ok   with exit status 0' "$work/out" || fail "the program did not end normally"
grep -q -F 'behaved soundly under the fault plan' "$work/out" || fail "no verdict on the program's soundness"
grep -q -F 'a line of an earlier run' "$trace" && fail "the trace was appended to, not started afresh"
head -1 "$trace" | grep -q ' 1 dll attach ' || fail "the trace does not start with the DLL's attach: $(head -1 "$trace")"
grep -q -F 'dll faults "fail=Open" accepted' "$trace" || fail "the trace does not show the fault plan"
grep -q -F 'Open(0) -> E_FAIL [injected]' "$trace" || fail "the trace does not show the failed Open"
grep -q -E 'dll detach' "$trace" || fail "the trace does not show the DLL's detach"

# Start fails after a good Connect: the box is dismissed, Stop is not
# tried, and the program ends on Close.
echo "tools/run --headless --faults scan=empty --seed 7"
"$run" --headless --faults scan=empty --seed 7 --shots "$work/shots" >"$work/out" 2>&1
status=$?
sed 's/^/    /' "$work/out"
(( status == 0 )) || fail "status $status, not 0"
check_heap "$work/out"
grep -q -F 'status "Connected to Duvantel TS-2 Thermometer"' "$work/out" || fail "Connect did not connect"
grep -q -F 'message box "Duvantel Example": "Unable to get data from the module"' "$work/out" ||
  fail "the box is not reported"
grep -q -F 'click Stop' "$work/out" && fail "it tried to stop polling that never started"
grep -q -F 'ok   with exit status 0' "$work/out" || fail "the program did not end normally"
grep -q -F 'behaved soundly under the fault plan (1 message box' "$work/out" ||
  fail "no verdict on the program's soundness"

finish "tools/run with faults"
