# Sourced by the tests of the project's commands: the build folder, no
# simulator settings inherited from the caller's shell, and a count of the
# checks that failed, reported by finish.
export BUILD_DIR=${BUILD_DIR:?the build folder}
unset DUVANTEL_SIM_FAULTS DUVANTEL_SIM_SEED DUVANTEL_SIM_TRACE

failures=0
fail() {
  echo "  FAIL $1"
  failures=$((failures + 1))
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
