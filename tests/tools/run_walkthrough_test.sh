#!/usr/bin/env bash
# What tools/run --headless prints is what the walkthrough saw: names in
# UTF-8, lines ending in LF, a channel's text and bar from the same tick, and
# no readings once polling has stopped.
set -uo pipefail
run=$(cd "$(dirname "$0")/../.." && pwd)/tools/run
source "$(dirname "$0")/checks.sh"

work=$(mktemp -d "$BUILD_DIR/run-walkthrough-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

# walk NAME ARGUMENTS...: tools/run --headless into $work/NAME.out.
walk() {
  local name=$1
  shift
  echo "tools/run --headless $*"
  "$run" --headless "$@" --shots "$work/shots" >"$work/$name.out" 2>&1
  local status=$?
  sed 's/^/    /' "$work/$name.out"
  (( status == 0 )) || fail "status $status, not 0"
}

# A non-ASCII device name reaches the terminal as UTF-8, on lines that end
# in LF alone.
walk name --faults 'name="Caf\u00E9"' --seed 7
grep -q -F 'status "Connected to Café"' "$work/name.out" || fail "the name is not shown in UTF-8"
grep -q $'\r' "$work/name.out" && fail "lines end in CR LF"
# Without --win64 the prefix is a 32-bit one.
grep -q -x -F '  Windows: 32-bit' "$work/name.out" || fail "not a 32-bit prefix"
# A device that answers at once leaves the program idle between ticks: every
# bar is read.
grep -q -F 'bar not read' "$work/name.out" && fail "a bar not read, though the device answers at once"

# A device whose readings swing by 60 degrees from tick to tick, slower than
# the poll period, so that a tick runs between any two questions to the
# program: a bar is printed only as the one of its text's tick.
cat >"$work/swing.rec" <<'REC'
duvantel-recording 1
name "Duvantel TS-2 Thermometer"
scan 5A
limit 2 0
limit 1 100
limit 20 0
limit 21 100
reading 500 7 14658
reading 1000 7 17658
reading 500 6 15158
reading 1000 6 16658
REC
walk swing --faults "replay=$work/swing.rec; slow=ReadRaw:400" --seed 7
# "NAME TEXT C (bar P in L..U)": P is TEXT truncated ("---": the lower end).
mismatches=$(grep -a -o -E '(Tobj1|Tamb) [^ ]+ C \(bar -?[0-9]+ in -?[0-9]+' "$work/swing.out" |
  awk '{ text = $2; bar = $5; lower = $7
         if (text == "---") { if (bar != lower) print }
         else if (text - bar < -0.05 || text - bar > 1.05) print }')
[[ -z $mismatches ]] || fail "a bar from another tick than its text: ${mismatches//$'\n'/; }"
grep -q -E '^  reading [0-9]+:' "$work/swing.out" || fail "no readings"

# Disconnect is clicked while the third tick reads: polling stops there, and
# what the dialog shows after it is no reading.
walk stopped --faults 'pump=ReadRaw@5x1:disconnect' --seed 7
grep -q -F 'polling has stopped: no more readings' "$work/stopped.out" ||
  fail "the walkthrough did not see polling stop"
sed -n '/polling has stopped/,$p' "$work/stopped.out" | grep -q -E '^  reading [0-9]+:' &&
  fail "readings after polling stopped"
(( $(grep -c -E '^  reading [0-9]+:' "$work/stopped.out") < 8 )) ||
  fail "all eight readings, though polling stopped on the third tick"

finish "the walkthrough's account"
