#!/usr/bin/env bash
# tools/run --end-session: the user logs off while the program polls the
# simulator, and the process is ended once WM_ENDSESSION has returned, as
# Windows ends it. The device was left as at Close: the simulator's trace
# ends with the module's Halt and Close and the runtime's Shutdown, each
# once, and nothing is called after them.
set -uo pipefail
run=$(cd "$(dirname "$0")/../.." && pwd)/tools/run
source "$(dirname "$0")/checks.sh"

work=$(mktemp -d "$BUILD_DIR/run-session-end-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

trace=$work/trace.txt
echo "tools/run --end-session --seed 7 --trace FILE"
"$run" --end-session --seed 7 --trace "$trace" --shots "$work/shots" >"$work/out" 2>&1
status=$?
sed 's/^/    /' "$work/out"
(( status == 0 )) || fail "status $status, not 0"
check_heap "$work/out"
grep -q -E '^  reading [0-9]+:' "$work/out" || fail "no readings before the session ended"
grep -q -F 'ok   the program lets the session end' "$work/out" || fail "the query was not answered with TRUE"
grep -q -F 'ok   WM_ENDSESSION returns' "$work/out" || fail "WM_ENDSESSION did not return"
grep -q -F 'click Close' "$work/out" && fail "Close was clicked"

echo "  the trace's calls, from the last reading on:"
# The objects' own calls (not the DLL's lines, the reference counting, the
# interface queries or the objects' births and ends), from the last reading
# on.
calls=$(awk '{ $1 = ""; $2 = ""; sub(/^  /, ""); print }' "$trace" |
  grep -E '^(Module|Runtime|Device)#[0-9]+ [A-Za-z]+\(' | grep -v -E '^[^ ]+ QueryInterface\(' |
  awk '/ReadRaw\(/ { n = 0; delete kept; next } { kept[n++] = $0 } END { for (i = 0; i < n; i++) print kept[i] }')
sed 's/^/    /' <<<"$calls"
shape=$(sed -E 's/^([A-Za-z]+)#[0-9]+ ([A-Za-z]+)\(.*$/\1 \2/' <<<"$calls")
expected=$'Module Halt\nModule Close\nRuntime Shutdown'
[[ $shape == "$expected" ]] ||
  fail "the trace does not end with Halt, Close, Shutdown after the readings: ${shape//$'\n'/, }"
grep -q -E 'Module#[0-9]+ Halt\(0\) -> S_OK' "$trace" || fail "no Halt(0) that succeeded"
grep -q -E 'Runtime#[0-9]+ Shutdown\(\) -> S_OK' "$trace" || fail "no Shutdown() that succeeded"

finish "tools/run with the session ended"
