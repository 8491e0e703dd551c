# Sourced by the tests that drive the project's commands from a shell: the
# build folder, no simulator settings inherited from the caller's shell, and
# the count of the checks that failed, reported by finish.
export BUILD_DIR=${BUILD_DIR:?the build folder}
unset DUVANTEL_SIM_FAULTS DUVANTEL_SIM_SEED DUVANTEL_SIM_TRACE

failures=0
fail() {
  echo "  FAIL $1"
  failures=$((failures + 1))
}

# check WHAT COMMAND...: runs the command; says ok or FAIL for WHAT.
check() {
  local what=$1
  shift
  if "$@"; then
    echo "  ok   $what"
  else
    fail "$what"
  fi
}

# todo_wine WHAT COMMAND...: a check that Wine is known to fail, as Wine's
# own tests mark one: its failure is reported and counted as expected; a
# pass fails, so that the mark goes once Wine does what Windows does.
todo_wine() {
  local what=$1
  shift
  if "$@"; then
    fail "$what (marked as failing under Wine, but it passes)"
  else
    echo "  todo $what (Wine deviates from Windows here)"
  fi
}

# finish WHAT: says how the checks of WHAT went and exits 1 if any failed.
finish() {
  if (( failures )); then
    echo "$1: $failures check(s) failed"
    exit 1
  fi
  echo "$1: all as expected"
  exit 0
}

# check_heap FILE: heap errors that Wine reported in a command's output fail
# the test, as tools/wine-exec fails a test program with one.
heap_errors_command=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/tools/wine-heap-errors
check_heap() {
  local errors
  if errors=$("$heap_errors_command" "$1"); then
    fail "Wine reported heap errors: $(head -n 3 <<<"$errors")"
  fi
}

# scaled_seconds N: N seconds times DUVANTEL_TIME_FACTOR (a positive number,
# 1 if unset), rounded up, for the bounds of the tests' waits on slow
# machines.
time_factor=${DUVANTEL_TIME_FACTOR:-1}
if ! [[ $time_factor =~ ^([0-9]+([.][0-9]*)?|[.][0-9]+)$ ]] ||
   ! awk -v f="$time_factor" 'BEGIN { exit !(f > 0) }'; then
  echo "DUVANTEL_TIME_FACTOR must be a positive number, not '$time_factor'" >&2
  exit 2
fi
scaled_seconds() {
  awk -v s="$1" -v f="$time_factor" 'BEGIN { t = s * f; r = int(t); if (r < t) r++; print r }'
}
