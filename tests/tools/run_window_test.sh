#!/usr/bin/env bash
# tools/run with a display (DISPLAY set, no --headless) opens the program as
# a window of its own on that display, as any other program's, not inside a
# Wine virtual desktop window; closing it ends tools/run with its status.
set -uo pipefail
run=$(cd "$(dirname "$0")/../.." && pwd)/tools/run
source "$(dirname "$0")/checks.sh"

work=$(mktemp -d "$BUILD_DIR/run-window-test.XXXXXX")
xvfb= runner=
cleanup() {
  [[ -n $runner ]] && kill "$runner" 2>/dev/null && wait_for_pid "$runner" 30 "tools/run to end after SIGTERM"
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null && wait_for_pid "$xvfb" 10 "Xvfb to end after SIGTERM"
  rm -rf "$work"
}
trap cleanup EXIT

# A display of the test's own, standing for the person's.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
read -r -t "$(scaled 20)" n <"$work/display" || { echo "Xvfb did not start within $(scaled 20) s"; exit 1; }
export DISPLAY=:$n
# Answering, as a person's display is when they type the command.
answers() { xdpyinfo >/dev/null 2>"$work/xdpyinfo"; }
wait_until 20 "the display to answer" answers || { echo "the display does not answer: $(cat "$work/xdpyinfo")"; exit 1; }

echo "tools/run (DISPLAY=$DISPLAY)"
"$run" >"$work/out" 2>&1 &
runner=$!

# The windows straight on the display: a managed program's frame is one.
top_windows() { xwininfo -root -children 2>/dev/null | grep -E '^ +0x[0-9a-f]+ "'; }
# Until the main dialog is there, or tools/run has ended without it.
opened_or_ended() {
  top_windows | grep -q '"DuvantelExample": ("duvantelexample.exe"' || ! kill -0 "$runner" 2>/dev/null
}
wait_until 60 "the main dialog on the display" opened_or_ended
top_windows | sed 's/^ */    /'
top_windows | grep -q '"DuvantelExample": ("duvantelexample.exe"' ||
  fail "the main dialog is not a window of its own on the display"
top_windows | grep -q 'Wine desktop' && fail "a Wine desktop window holds the program"

# Closed as a person closes it (WM_CLOSE, as the close box sends it), in the
# prefix tools/run made for it.
prefix=
for pid in $(pgrep -f 'DuvantelExample\.exe'); do
  tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -q -x "DISPLAY=$DISPLAY" || continue
  prefix=$(tr '\0' '\n' <"/proc/$pid/environ" | sed -n 's/^WINEPREFIX=//p')
done
if [[ -n $prefix ]]; then
  WINEPREFIX=$prefix wine taskkill /im DuvantelExample.exe >/dev/null 2>&1
else
  fail "no program of tools/run's on the display"
fi
wait_for_pid "$runner" 30 "tools/run to end once the program was closed"
status=$?
runner=
if (( status == 124 )); then
  fail "tools/run did not end when the program was closed"
elif (( status != 0 )); then
  fail "tools/run ended with status $status, not 0"
fi
sed 's/^/    /' "$work/out"
finish "tools/run with a display"
