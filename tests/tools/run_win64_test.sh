#!/usr/bin/env bash
# tools/run --win64: the walkthrough in a 64-bit prefix, where the program
# runs as a 32-bit process under WoW64, as on 64-bit Windows, against the
# simulator that tools/run registers for 32-bit programs there.
set -uo pipefail
run=$(cd "$(dirname "$0")/../.." && pwd)/tools/run
source "$(dirname "$0")/checks.sh"

work=$(mktemp -d "$BUILD_DIR/run-win64-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "tools/run --win64 --headless"
"$run" --win64 --headless --shots "$work/shots" >"$work/run.out" 2>&1
status=$?
sed 's/^/    /' "$work/run.out"
check "it ends with status 0" test "$status" = 0
check "the walkthrough went as expected" grep -q -x -F 'walkthrough: all as expected' "$work/run.out"
check "in a 64-bit prefix, the program under WoW64" \
  grep -q -x -F '  Windows: 64-bit; the program runs as a 32-bit process (WoW64)' "$work/run.out"
check "connected to the simulator" grep -q -F 'status "Connected to ' "$work/run.out"
check_heap "$work/run.out"

finish "tools/run --win64"
