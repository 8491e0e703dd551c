#!/usr/bin/env bash
# The heap checking the tests run with: tools/wine-exec, in the unit tests'
# prefix, fails a program that frees a block twice or frees an address inside
# a block, and names Wine's reason; a program whose heap is sound passes.
# Runs under tools/test, which sets up the prefix.
exe=${1:?usage: heap_check_test.sh HEAP_FAULT_EXE}
wine_exec=$(cd "$(dirname "$0")/../.." && pwd)/tools/wine-exec
out=$(mktemp)
trap 'rm -f "$out"' EXIT

failures=0
# fault, then the reason Wine gives for it ("" for none)
cases=(
  "none|"
  "double-free|delayed freed block"
  "free-inside|invalid base offset"
)
for row in "${cases[@]}"; do
  fault=${row%%|*} reason=${row#*|}
  "$wine_exec" "$exe" "$fault" >"$out" 2>&1
  status=$?
  if [[ -z $reason ]]; then
    if (( status != 0 )) || grep -q "heap errors" "$out"; then
      echo "FAIL $fault: status $status, expected 0 and no heap error"
      failures=$((failures + 1))
    else
      echo "ok   $fault: status 0, no heap error"
    fi
  elif (( status == 0 )) || ! grep -q "wine-exec: Wine reported heap errors" "$out" ||
       ! grep -q -F ": $reason" "$out"; then
    echo "FAIL $fault: status $status, expected a failure for \"$reason\""
    failures=$((failures + 1))
  else
    echo "ok   $fault: status $status, \"$reason\""
  fi
  if [[ -n $reason ]] || (( failures )); then
    sed 's/^/       /' "$out"
  fi
done
(( failures == 0 )) || { echo "heap checking: $failures case(s) failed"; exit 1; }
echo "heap checking: all as expected"
