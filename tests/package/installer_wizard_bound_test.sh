#!/usr/bin/env bash
# The wizard test when the wizard does not do what it is asked: with the
# Features tree's menu withheld (DUVANTEL_WIZARD_WITHHOLD_MENU: the driver
# leaves out the click that opens it), installer_wizard_test.sh must fail by
# itself, within its own bounds and well before ctest's time-out, say what
# it waited for, and end the msiexec it left open.
set -uo pipefail
source "$(dirname "$0")/../tools/checks.sh"

out=$(mktemp "$BUILD_DIR/installer-wizard-bound.XXXXXX")
trap 'rm -f "$out"' EXIT
# The wizard test's own bounds on this path: the features page (60 s at
# most), the menu (30 s), msiexec's end (30 s), with the packing and the
# prefix before them; ctest gives it 600 s.
limit=$(scaled 400)
started=$(date +%s)
DUVANTEL_WIZARD_WITHHOLD_MENU=1 timeout --kill-after=20 "$limit" \
  bash "$(dirname "$0")/installer_wizard_test.sh" >"$out" 2>&1
status=$?
took=$(( $(date +%s) - started ))
sed 's/^/    /' "$out"
echo "  the wizard test ended with status $status after $took s"
check "it fails by itself (status 1), not by the outer time-out of $limit s" test "$status" = 1
check "it says it saw no menu within its bound" grep -q -F 'FAIL no menu for "Device simulator" within' "$out"
check "it says msiexec did not end, and ends it" grep -q -F 'msiexec to end: not within' "$out"
check "it stops after the first installation failed" grep -q -F '(the first installation failed)' "$out"
finish "installer wizard test with the menu withheld"
