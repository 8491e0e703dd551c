#!/usr/bin/env bash
# Several of the project's commands at once in one clone:
#
# - Two tools/run walk through at the same time (beside whatever else runs,
#   such as the rest of tools/test): each uses a prefix, a wineserver and a
#   display of its own, and the first to end leaves the other's programs
#   alone. Both must pass.
# - Three commands prepare and serve prefixes at the same time in a fresh
#   build folder: the base prefix is booted once, by one of them, while the
#   others wait; a command that wants a prefix another one is preparing or
#   serving waits for it, saying for whom; every prefix ends complete, and
#   nothing half-made is left.
# - A command that makes a prefix and then serves it does not wait for
#   itself: the lock it took to make it is free by then.
# - A command that waits for a lock while the holder removes the lock file
#   (as the clean-up of a stopped command's prefix does) ends up holding the
#   file at the lock's path, not the removed one: otherwise a third command
#   would find that path free and clean up a prefix in use.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$(dirname "$0")/checks.sh"

work=$(mktemp -d "$BUILD_DIR/concurrent-test.XXXXXX")
pids=()
trap 'kill "${pids[@]}" 2>/dev/null; wait; rm -rf "$work"' EXIT

for n in 1 2; do
  "$root/tools/run" --headless --seed "$n" --shots "$work/shots-$n" >"$work/run-$n" 2>&1 &
  pids+=($!)
done

# In a build folder of their own, so that the base prefix is booted here.
fresh=$work/build
mkdir -p "$fresh"
prepare() {
  local name=$1 prefix=$2 hold=$3
  BUILD_DIR=$fresh bash -c '
    source "$1/tools/wine-env.sh"
    trap wine_env_stop EXIT
    prepare_prefix "$2" || exit 1
    start_wineserver "$2"
    echo "$3 serves $2"
    sleep "$4"' "prepare-$name" "$root" "$prefix" "$name" "$hold" >"$work/prepare-$name" 2>&1
}
prepare A "$fresh/wine-a" 3 &
a=$!
prepare B "$fresh/wine-b" 0 &
b=$!
# C comes once A holds wine-a (to make it or to serve it).
tries=0
until ! flock -n "$fresh/wine-a.lock" true 2>/dev/null && [[ -s $fresh/wine-a.lock ]]; do
  (( tries++ < 600 )) || { fail "A never took wine-a"; break; }
  sleep 0.1
done
prepare C "$fresh/wine-a" 0 &
c=$!
for pid in $a $b $c; do
  wait "$pid" || fail "a preparation failed"
done
for name in A B C; do
  sed "s/^/    $name: /" "$work/prepare-$name"
done
boots=$(cat "$work"/prepare-? | grep -c '^preparing Wine prefix')
(( boots == 1 )) || fail "the base prefix was booted $boots times, not once"
grep -q -F "waiting for $fresh/wine-a, in use by another command of this clone" "$work/prepare-C" ||
  fail "the second command for wine-a did not say that it waits"
for prefix in wine-base wine-a wine-b; do
  [[ -f $fresh/$prefix/.duvantel-ready ]] || fail "$prefix is not complete"
done
# The lock a command took to make a prefix is free once it is made, so the
# same command then serves the prefix without waiting for itself.
for name in A B; do
  ! grep -q -F "in use by another command of this clone (tools/prepare-$name," "$work/prepare-$name" ||
    fail "$name says it waits for itself: $(grep -F "tools/prepare-$name," "$work/prepare-$name")"
done
prepare D "$fresh/wine-d" 0
sed "s/^/    D: /" "$work/prepare-D"
! grep -q 'waiting for' "$work/prepare-D" || fail "a command alone in its prefix waited for it"
leftovers=$(find "$fresh" -maxdepth 1 -name '*.tmp.*')
[[ -z $leftovers ]] || fail "half-made prefixes are left: $leftovers"

lock=$work/removed.lock
: >"$lock"
taker_err=$work/lock-taker.err
: >"$taker_err"
# The cleaner removes the file only once the taker waits for it.
flock "$lock" bash -c '
  for (( i = 0; i < 600; i++ )); do grep -q "waiting for" "$1" && break; sleep 0.1; done
  rm -f "$0"' "$lock" "$taker_err" &
cleaner=$!
for (( i = 0; i < 600; i++ )); do flock -n "$lock" true 2>/dev/null || break; sleep 0.1; done
held=$(/usr/bin/python3 -I -c '
import subprocess, sys
sys.path.insert(0, sys.argv[1] + "/tools")
from devtools import locks
locks.Lock(sys.argv[2], "the removed lock").take(
    "lock-taker", lambda holder: print("waiting for the removed lock", file=sys.stderr, flush=True))
print("free" if subprocess.run(["flock", "-n", sys.argv[2], "true"]).returncode == 0 else "held")' \
  "$root" "$lock" 2>"$taker_err")
wait "$cleaner"
grep -q "waiting for" "$taker_err" || fail "the lock taker never waited for the cleaner"
[[ $held == held ]] ||
  fail "a lock taken while its file was removed left the file at its path free"

for n in 1 2; do
  wait "${pids[n - 1]}"
  status=$?
  sed "s/^/    run $n: /" "$work/run-$n" | grep -v -E 'reading [0-9]|png$'
  (( status == 0 )) || fail "tools/run $n ended with status $status"
  check_heap "$work/run-$n"
  grep -q '^walkthrough: all as expected' "$work/run-$n" || fail "tools/run $n did not walk through as expected"
done
pids=()

finish "concurrent commands"
