#!/usr/bin/env bash
# tools/run as a person meets it: its help, and bad input refused with the
# reason, the usage and status 2 before anything starts. A fault text or
# seed is judged by the simulator's own parsers, so the reason is the one
# the simulator would give.
set -uo pipefail
run=$(cd "$(dirname "$0")/../.." && pwd)/tools/run
source "$(dirname "$0")/checks.sh"

out=$(mktemp) err=$(mktemp) recordings=$(mktemp -d)
trap 'rm -rf "$out" "$err" "$recordings"' EXIT

# Recordings the simulator refuses (cut off, a bare name after a line blank
# but for a tab); the reason names the file as Wine shows it, under Z:.
printf 'duvantel-recording 1\r\n\t\r\nname\r\n' >"$recordings/bare-name.rec"
printf 'duvantel-recording 1\nreading 500 7 fail\n' >"$recordings/cut.rec"
printf 'duvantel-recording 1\n\0\n' >"$recordings/zero-byte.rec"
windows_recordings="Z:${recordings//\//\\}"

echo "tools/run --help"
"$run" --help >"$out" 2>"$err"
status=$?
(( status == 0 )) || fail "status $status, not 0"
head -1 "$out" | grep -q '^tools/run \[--faults TEXT\]' || fail "the usage is not the first line: $(head -1 "$out")"
grep -q 'pipefail' "$out" && fail "a line of the script is shown: $(grep pipefail "$out")"
grep -q 'each run starts a new' "$out" || fail "it does not say that --trace starts a new trace"
[[ -s $err ]] && fail "it writes to standard error: $(cat "$err")"

# Each case: the arguments, then a text the refusal must contain.
cases=(
  "--faults" "--faults needs a value"
  "--seed" "--seed needs a value"
  "--trace" "--trace needs a value"
  "--shots" "--shots needs a value"
  "--headless --faults" "--faults needs a value"
  "--seed ''" "--seed needs a number"
  "--trace /no/such/folder/trace.txt" "its folder does not exist"
  "--bogus" "unknown option --bogus"
  "--faults fail=Opn" 'clause 1 "fail=Opn": unknown operation "Opn"'
  "--faults 'fail=Open; slow=soon'" 'clause 2 "slow=soon"'
  "--faults 'name=\"unclosed'" 'a double quote is not closed'
  "--seed 12x" '"12x" is not a number (decimal, or hex after 0x)'
  "--faults fail=Open --seed 0x" '"0x" is not a number'
  "--faults replay=$recordings/bare-name.rec" "line 3 of \"$windows_recordings\\bare-name.rec\": a name is null"
  "--faults replay=$recordings/cut.rec" "line 2 of \"$windows_recordings\\cut.rec\": expected reading MS REGISTER RAW"
  "--faults replay=$recordings/zero-byte.rec" "line 2 of \"$windows_recordings\\zero-byte.rec\": a NUL byte at column 1"
)
for ((i = 0; i < ${#cases[@]}; i += 2)); do
  arguments=${cases[i]} reason=${cases[i + 1]}
  echo "tools/run --headless $arguments"
  eval "\"\$run\" --headless $arguments" >"$out" 2>"$err"
  status=$?
  (( status == 2 )) || fail "status $status, not 2"
  grep -q -F -- "$reason" "$err" || fail "no reason \"$reason\" in: $(cat "$err")"
  grep -q '^usage: tools/run ' "$err" || fail "no usage in: $(cat "$err")"
  grep -q -E 'walking through|runs on' "$out" && fail "it started the program: $(cat "$out")"
  grep -q -E 'Unhandled|EAX:' "$err" && fail "a crash's register dump is shown: $(cat "$err")"
  sed 's/^/    /' "$err"
done

finish "tools/run input"
