#!/usr/bin/env bash
# tools/soak, tools/bench and tools/stress as a person meets them: their
# help, and bad input refused with the reason, the usage and status 2
# before anything starts. A number too large for the programs that take it
# is refused, not taken as the largest they hold.
set -uo pipefail
tools=$(cd "$(dirname "$0")/../.." && pwd)/tools
source "$(dirname "$0")/checks.sh"

out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT

for command in soak bench stress; do
  echo "tools/$command --help"
  "$tools/$command" --help >"$out" 2>"$err"
  status=$?
  (( status == 0 )) || fail "status $status, not 0"
  head -1 "$out" | grep -q "^tools/$command " || fail "the usage is not the first line: $(head -1 "$out")"
  grep -q -E 'pipefail|^#|source ' "$out" && fail "a line of the script is shown: $(grep -E 'pipefail|^#|source ' "$out")"
  grep -q 'status' "$out" || fail "it does not say what the exit status means"
  [[ -s $err ]] && fail "it writes to standard error: $(cat "$err")"
done

# Each case: the command and its arguments, then a text the refusal must
# contain.
cases=(
  "soak" "say for how long: --minutes N"
  "soak --minutes" "--minutes needs a value"
  "soak --minutes 0" "--minutes needs at least 1, not 0"
  "soak --minutes 1x" "--minutes needs a whole number, not '1x'"
  "soak --minutes -1" "--minutes needs a whole number, not '-1'"
  "soak --minutes 4294967296" "--minutes 4294967296 is too large (at most 4294967295)"
  "soak --minutes 000000000000004294967296" "is too large (at most 4294967295)"
  "soak --minutes 99999999999999999999999999" "is too large (at most 4294967295)"
  "soak --bogus" "unknown option '--bogus'"
  "bench --rounds" "--rounds needs a value"
  "bench --rounds 0" "--rounds needs at least 1, not 0"
  "bench --rounds 4294967296" "--rounds 4294967296 is too large (at most 4294967295)"
  "bench --rounds 18446744073709551617" "is too large (at most 4294967295)"
  "bench --rounds two" "--rounds needs a whole number, not 'two'"
  "bench --minutes 1" "unknown option '--minutes'"
  "stress" "say how long: --minutes N or --runs N"
  "stress --minutes 1 --runs 1" "--minutes and --runs do not go together"
  "stress --runs 3 --seed 1 --minutes 2" "--minutes and --runs do not go together"
  "stress --minutes 4294967296" "--minutes 4294967296 is too large (at most 4294967295)"
  "stress --runs 0" "--runs needs at least 1, not 0"
  "stress --runs 1 --seed 1000000000000000000" "--seed 1000000000000000000 is too large"
  "stress --runs 1 --seed" "--seed needs a value"
  "stress --soak --minutes 1" "unknown option '--soak'"
)
for ((i = 0; i < ${#cases[@]}; i += 2)); do
  read -r -a arguments <<<"${cases[i]}"
  reason=${cases[i + 1]}
  command=${arguments[0]}
  echo "tools/${cases[i]}"
  "$tools/${arguments[0]}" "${arguments[@]:1}" >"$out" 2>"$err"
  status=$?
  (( status == 2 )) || fail "status $status, not 2"
  grep -q -F -- "$reason" "$err" || fail "no reason \"$reason\" in: $(cat "$err")"
  grep -q "^usage: tools/$command " "$err" || fail "no usage in: $(cat "$err")"
  [[ -s $out ]] && fail "it started something: $(cat "$out")"
  sed 's/^/    /' "$err"
done

finish "command input"
