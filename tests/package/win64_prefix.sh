# Sourced by the tests that take the installer and the archive through a
# 64-bit Wine prefix, as on 64-bit Windows: the prefix, display and
# wineserver of the test's own, the packages, and what the tests read there.
# There msiexec, the Start menu's cmd and reg are 64-bit programs, while
# DuvantelExample, DuvantelCheck, the simulator and the walkthrough are
# 32-bit ones under WoW64: they see the registry's 32-bit view
# (HKLM\Software\Classes\Wow6432Node for HKEY_CLASSES_ROOT) and Program
# Files (x86), and the 64-bit programs see the other view unless told.
# shellcheck shell=bash
source "$(dirname "${BASH_SOURCE[0]}")/../../tools/wine-env.sh"
# The simulator's settings of a surrounding run must not reach the program.
source "$(dirname "${BASH_SOURCE[0]}")/../tools/checks.sh"

stop_on_exit

version=$(read_version) || exit 1
name=DuvantelExample-$version
work=$(mktemp -d "$BUILD_DIR/win64-test.XXXXXX")
remove_on_exit "$work"
"$ROOT/tools/package" --version "$version" --into "$work/packages" --allow-dirty >/dev/null || exit 1
cp "$work/packages/$name.msi" "$work/packages/$name.zip" "$work/" || exit 1

use_win64 || exit 1
prepare_own_prefix prefix || exit 1
export WINEPREFIX=$prefix
start_display || exit 1
start_wineserver "$prefix"
without_simulator_allowance

drive=$prefix/drive_c
program_files_x86=$drive/Program\ Files\ \(x86\)
program_files=$drive/Program\ Files
walkthrough=$BUILD_DIR/driver/walkthrough.exe
reader=$BUILD_DIR/tests/package/message_box_reader.exe
classes=('{5E3783CC-765B-4393-A6AA-7659099900F1}' '{6FDAAB02-A4D9-4FDC-9AC1-CAE639E8BAD0}')
# Stand-ins for the real component: its 32-bit build, and a 64-bit one that
# only 64-bit programs load.
foreign_32='C:\Program Files (x86)\Duvantel\DuvantelModule.dll'
foreign_64='C:\Program Files\Duvantel\DuvantelModule.dll'

win() { winepath_of "$prefix" "$1"; }

# The DLL that the class's InprocServer32 names in the registry's view (32
# or 64), read by the 64-bit reg told which view; empty when it has none.
server_in_view() {
  wine64 reg query "HKCR\\CLSID\\$2\\InprocServer32" /ve "/reg:$1" 2>/dev/null | tr -d '\r' |
    sed -n 's/^ .* REG_\(EXPAND_\)\{0,1\}SZ  *//p'
}

# Both classes name the DLL in the view; "" for none. A reading is taken
# again for a few seconds before it counts as a mismatch: under load a
# 64-bit reg.exe has been seen to print nothing for a value that was there
# (and still was for the next reading).
both_classes_in_view() {
  wait_until 5 "both classes in the $1-bit view naming \"$2\"" classes_in_view_now "$1" "$2" quietly ||
    classes_in_view_now "$1" "$2"
}

classes_in_view_now() {
  local view=$1 dll=$2 quietly=${3:-} class server
  for class in "${classes[@]}"; do
    server=$(server_in_view "$view" "$class")
    [[ ${server,,} == "${dll,,}" ]] || {
      [[ -n $quietly ]] || echo "      $class in the $view-bit view: \"$server\", not \"$dll\""
      return 1
    }
  done
}

# Registers a stand-in DLL for both classes in the view (32 or 64), as its
# own setup would.
register_foreign() {
  local view=$1 dll=$2 class
  for class in "${classes[@]}"; do
    wine64 reg add "HKCR\\CLSID\\$class\\InprocServer32" /ve /d "$dll" /f "/reg:$view" >/dev/null 2>&1 &&
      wine64 reg add "HKCR\\CLSID\\$class\\InprocServer32" /v ThreadingModel /d Both /f "/reg:$view" >/dev/null 2>&1 ||
      return 1
  done
}

unregister_foreign() {
  local view=$1 class
  for class in "${classes[@]}"; do
    wine64 reg delete "HKCR\\CLSID\\$class" /f "/reg:$view" >/dev/null 2>&1 || return 1
  done
}

# The registry of both views, as the 64-bit regedit exports it.
snapshot_wine=wine64
source "$(dirname "${BASH_SOURCE[0]}")/installation-snapshots.sh"

# The walkthrough against a copy of the program; it runs under WoW64.
walk() {
  local shots=$work/shots
  mkdir -p "$shots"
  wine "$walkthrough" "$@" "$(win "$shots")" 2>&1 | tr -d '\r' >"$work/walk.out"
  local status=${PIPESTATUS[0]}
  sed 's/^/      /' "$work/walk.out"
  (( status == 0 )) && grep -q -F 'Windows: 64-bit; the program runs as a 32-bit process (WoW64)' "$work/walk.out"
}

# DuvantelCheck ends with the status expected, and says the text.
check_says() {
  local expected=$1 exe=$2 text=${3:-} status
  wine "$exe" --reads 1 --interval 0 >"$work/check.out" 2>&1
  status=$?
  (( status == expected )) && grep -q -F -- "$text" "$work/check.out" ||
    { echo "      status $status, expected $expected${text:+, and \"$text\"}:"; tr -d '\r' <"$work/check.out" | sed 's/^/      /'; return 1; }
}

# Wine's first programs in a prefix write settings of their own; let them
# do so before the first snapshot.
wine64 cmd /c ver >/dev/null 2>&1
wine cmd /c ver >/dev/null 2>&1
