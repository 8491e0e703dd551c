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

# The time factor: every bound a test waits for is written for this machine
# and multiplied by DUVANTEL_TIME_FACTOR, a positive number (1 when unset), so
# that a slow or busy machine can be given more time.
# scaled SECONDS: the bound, scaled, in whole seconds, at least 1.
scaled() {
  local factor=${DUVANTEL_TIME_FACTOR:-1}
  if ! [[ $factor =~ ^([0-9]+([.][0-9]*)?|[.][0-9]+)$ ]] || ! awk -v f="$factor" 'BEGIN { exit !(f > 0) }'; then
    echo "DUVANTEL_TIME_FACTOR=\"$factor\" is not a positive number: taken as 1" >&2
    factor=1
  fi
  awk -v s="$1" -v f="$factor" 'BEGIN { v = s * f; n = int(v); if (n < v) n++; if (n < 1) n = 1; print n }'
}

# wait_until SECONDS WHAT COMMAND...: asks the command every tenth of a
# second until it succeeds, for at most the scaled bound; on time-out says
# what it waited for (on standard output, as a check's reason) and fails.
wait_until() {
  local seconds what=$2 bound
  seconds=$(scaled "$1")
  bound=$(( $(date +%s%N) / 1000000 + seconds * 1000 ))
  shift 2
  until "$@"; do
    if (( $(date +%s%N) / 1000000 > bound )); then
      "$@" && return 0
      echo "      $what: not within $seconds s"
      return 1
    fi
    sleep 0.1  # the polling interval, not an ordering
  done
}

# wait_for_pid PID SECONDS WHAT: waits for the test's background process to
# end, for at most the scaled bound, and gives its status. On time-out it
# says what it waited for, ends the process (TERM, then KILL) and fails
# with 124, as timeout does.
wait_for_pid() {
  local pid=$1 bound what=$3
  bound=$(( $(date +%s%N) / 1000000 + $(scaled "$2") * 1000 ))
  while kill -0 "$pid" 2>/dev/null; do
    if (( $(date +%s%N) / 1000000 > bound )); then
      echo "      $what: not within $(scaled "$2") s; ended"
      kill -TERM "$pid" 2>/dev/null
      for _ in 1 2 3 4 5 6 7 8 9 10; do kill -0 "$pid" 2>/dev/null || break; sleep 0.5; done
      kill -KILL "$pid" 2>/dev/null
      wait "$pid" 2>/dev/null
      return 124
    fi
    sleep 0.1  # the polling interval
  done
  wait "$pid"
}
