#!/usr/bin/env bash
# tools/run as a person meets it: its help, and bad input refused with the
# reason, the usage and status 2 before anything starts. A fault text or
# seed is judged by the simulator's own parsers, so the reason is the one
# the simulator would give.
set -uo pipefail
run=$(cd "$(dirname "$0")/../.." && pwd)/tools/run
source "$(dirname "$0")/checks.sh"

out=$(mktemp) err=$(mktemp) file=$(mktemp) recordings=$(mktemp -d)
trap 'rm -rf "$out" "$err" "$file" "$recordings"' EXIT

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

# Fault texts longer than a Windows environment variable holds: Wine would
# drop the first and keep only part of the second.
long_faults=$(printf 'fail=Open;%.0s' {1..3277})
too_long=${long_faults:0:32768}
much_too_long=$(printf 'fail=Open;%.0s' {1..4001})
much_too_long=${much_too_long:0:40007}

# Each case: the environment, the arguments, then a text the refusal must
# contain.
cases=(
  "" "--faults" "--faults needs a value"
  "" "--seed" "--seed needs a value"
  "" "--trace" "--trace needs a value"
  "" "--shots" "--shots needs a value"
  "" "--headless --faults" "--faults needs a value"
  "" "--seed ''" "--seed needs a number"
  "" "--trace /no/such/folder/trace.txt" "its folder does not exist"
  "" "--shots /proc/no-such/shots" "the folder cannot be made"
  "" "--shots \"\$file\"" "is not a folder"
  "" "--bogus" "unknown option '--bogus'"
  "" "--faults fail=Opn" 'clause 1 "fail=Opn": unknown operation "Opn"'
  "" "--faults 'fail=Open; slow=soon'" 'clause 2 "slow=soon"'
  "" "--faults 'name=\"unclosed'" 'a double quote is not closed'
  "" "--seed 12x" '"12x" is not a number (decimal, or hex after 0x)'
  "" "--faults fail=Open --seed 0x" '"0x" is not a number'
  "" "--faults \"\$too_long\"" "--faults is 32768 characters long; a Windows environment variable holds at most 32767"
  "" "--faults \"\$much_too_long\"" "--faults is 40007 characters long"
  "DUVANTEL_SIM_FAULTS=fail=Open" "" "DUVANTEL_SIM_FAULTS is set in this environment"
  "DUVANTEL_SIM_FAULTS=fail=Open" "--faults fail=Open" "unset it, or give --faults instead"
  "DUVANTEL_SIM_SEED=7" "--seed 7" "DUVANTEL_SIM_SEED is set in this environment"
  "DUVANTEL_SIM_TRACE=/tmp/trace.txt" "" "DUVANTEL_SIM_TRACE is set in this environment"
  "" "--faults replay=$recordings/bare-name.rec" "line 3 of \"$windows_recordings\\bare-name.rec\": a name is null"
  "" "--faults replay=$recordings/cut.rec" "line 2 of \"$windows_recordings\\cut.rec\": expected reading MS REGISTER RAW"
  "" "--faults replay=$recordings/zero-byte.rec" "line 2 of \"$windows_recordings\\zero-byte.rec\": a NUL byte at column 1"
)
for ((i = 0; i < ${#cases[@]}; i += 3)); do
  environment=${cases[i]} arguments=${cases[i + 1]} reason=${cases[i + 2]}
  echo "${environment:+$environment }tools/run --headless ${arguments:0:60}"
  eval "$environment \"\$run\" --headless $arguments" >"$out" 2>"$err"
  status=$?
  (( status == 2 )) || fail "status $status, not 2"
  grep -q -F -- "$reason" "$err" || fail "no reason \"$reason\" in: $(cut -c 1-200 "$err")"
  grep -q '^usage: tools/run ' "$err" || fail "no usage in: $(cut -c 1-200 "$err")"
  grep -q -E 'walking through|runs on' "$out" && fail "it started the program: $(cat "$out")"
  grep -q -E 'Unhandled|EAX:' "$err" && fail "a crash's register dump is shown: $(cut -c 1-200 "$err")"
  cut -c 1-200 "$err" | sed 's/^/    /'
done

# A seed is judged before the set-up, the build and the prefixes: in an
# empty build folder, nothing is made.
seed_cases=(
  "-1" '"-1" is not a number (decimal, or hex after 0x)'
  "0x1g" '"0x1g" is not a number'
  "0x10000000000000000" '"0x10000000000000000" is out of range (at most 64 bits'
  "18446744073709551616" '"18446744073709551616" is out of range'
)
empty=$(mktemp -d)
for ((i = 0; i < ${#seed_cases[@]}; i += 2)); do
  seed=${seed_cases[i]} reason=${seed_cases[i + 1]}
  echo "tools/run --headless --seed $seed, in an empty build folder"
  BUILD_DIR=$empty "$run" --headless --seed "$seed" >"$out" 2>"$err"
  status=$?
  (( status == 2 )) || fail "status $status, not 2"
  grep -q -F -- "$reason" "$err" || fail "no reason \"$reason\" in: $(cut -c 1-200 "$err")"
  [[ -z $(ls -A "$empty") ]] || fail "it made $(ls -A "$empty" | head -3 | tr '\n' ' ')before refusing"
  rm -rf "${empty:?}"/* "$empty"/.[!.]*
  sed 's/^/    /' "$err" | head -1
done
rmdir "$empty"

finish "tools/run input"
