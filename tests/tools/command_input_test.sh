#!/usr/bin/env bash
# The commands as a person meets them: their help, and bad input refused
# with the reason, the usage and status 2 before anything starts, at once.
# A number too large for the programs that take it is refused, not taken as
# the largest they hold. A build folder without the room a command needs is
# refused at once, saying what it needs and what there is.
set -uo pipefail
tools=$(cd "$(dirname "$0")/../.." && pwd)/tools
source "$(dirname "$0")/checks.sh"

out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT

# A refusal comes before the set-up, the build or a prefix: within seconds.
at_once=$(awk -v f="${DUVANTEL_TIME_FACTOR:-1}" 'BEGIN { print int(10 * f + 0.5) }')

for command in soak bench stress run test fuzz setup package wine-exec wine-heap-errors; do
  echo "tools/$command --help"
  timeout "$at_once" "$tools/$command" --help >"$out" 2>"$err"
  status=$?
  (( status == 0 )) || fail "status $status, not 0"
  head -1 "$out" | grep -q -E "^tools/$command( |$)" || fail "the usage is not the first line: $(head -1 "$out")"
  grep -q -E 'pipefail|^#|source ' "$out" && fail "a line of the script is shown: $(grep -E 'pipefail|^#|source ' "$out")"
  grep -q 'status' "$out" || fail "it does not say what the exit status means"
  [[ -s $err ]] && fail "it writes to standard error: $(cat "$err")"
done

# Each case: the command and its arguments, then a text the refusal must
# contain.
cases=(
  "run --no-such-option" "unknown option '--no-such-option'"
  "test --no-such-option" "unknown option '--no-such-option'"
  "test -R" "-R needs a value"
  "test stray" "unexpected argument 'stray'"
  "bench --no-such-option" "unknown option '--no-such-option'"
  "soak --no-such-option" "unknown option '--no-such-option'"
  "stress --no-such-option" "unknown option '--no-such-option'"
  "fuzz --no-such-option" "unknown option '--no-such-option'"
  "fuzz --minutes 1000000" ""
  "setup --no-such-option" "unknown option '--no-such-option'"
  "setup --bogus" "unknown option '--bogus'"
  "package --no-such-option" "--no-such-option"
  "wine-exec --no-such-option" "unknown option '--no-such-option'"
  "wine-heap-errors --no-such-option" "unknown option '--no-such-option'"
  "soak --minutes 1 --no-such-option" "unknown option '--no-such-option'"
  "format-check --no-such-option" "no arguments are taken"
  "static-check --no-such-option" "no arguments are taken"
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
  if [[ ${cases[i]} == "fuzz --minutes 1000000" ]]; then
    # Taken (no longer capped at 999,999): only its judgement is wanted here.
    DUVANTEL_TIME_FACTOR=0 "$tools/fuzz" --minutes 1000000 >"$out" 2>"$err"
    grep -q -F "DUVANTEL_TIME_FACTOR=0 is not a positive number" "$err" ||
      fail "fuzz did not take --minutes 1000000 and judge the time factor: $(cat "$err")"
    continue
  fi
  timeout "$at_once" "$tools/${arguments[0]}" "${arguments[@]:1}" >"$out" 2>"$err"
  status=$?
  (( status == 2 )) || fail "status $status, not 2"
  grep -q -F -- "$reason" "$err" || fail "no reason \"$reason\" in: $(cat "$err")"
  grep -q -E "^usage: tools/$command( |$)" "$err" || fail "no usage in: $(cat "$err")"
  [[ -s $out ]] && fail "it started something: $(cat "$out")"
  sed 's/^/    /' "$err"
done

# The room: a build folder on a 300 MB filesystem (a tmpfs mounted here, as
# root) is refused at once, with what the command needs and what there is.
if [[ $(id -u) == 0 ]] && small=$(mktemp -d) && mount -t tmpfs -o size=300M duvantel-small "$small" 2>/dev/null; then
  for command in "run --headless" "test --quick" "soak --minutes 1"; do
    echo "tools/$command in a build folder with 300 MB free"
    read -r -a arguments <<<"$command"
    BUILD_DIR=$small/build timeout "$((at_once * 6))" "$tools/${arguments[0]}" "${arguments[@]:1}" >"$out" 2>"$err"
    status=$?
    (( status == 1 )) || fail "status $status, not 1"
    grep -q -E "not enough free room for $small/build: it needs about [0-9.]+ [GM]B .*, and $small has [0-9]+ MB free" "$err" ||
      fail "it did not say the room it needs: $(tail -n 3 "$err")"
    [[ -e $small/build/wine-base || -e $small/build/CMakeCache.txt ]] && fail "it started before judging the room"
    sed 's/^/    /' "$err"
  done
  umount "$small" && rmdir "$small"
else
  echo "  (the room's cases need root, to mount a small tmpfs: left out)"
fi

finish "command input"
