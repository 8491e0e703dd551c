#!/usr/bin/env bash
# The installer and the archive that tools/package makes, end to end, in a
# fresh Wine prefix of this test's own, on a display of its own:
#
#  1. msiexec /i without the simulator feature: the files and the shortcut
#     are there, no class is registered, the program starts and Connect says
#     "Cannot connect to device".
#  2. msiexec /i ADDLOCAL=ALL: the simulator's keys are there, and the
#     walkthrough passes against the installed copy.
#  3. A later build installed over it replaces it: one product, not two.
#  4. msiexec /x: no file, shortcut or key of ours is left; the registry
#     export and the file list are as before the installation.
#  5. The archive unpacked into a folder: register-simulator.cmd writes the
#     same keys as the installer (what DllRegisterServer writes); installing
#     and removing the MSI without the simulator leaves that registration
#     alone; the walkthrough passes; unregister-simulator.cmd removes the
#     keys again.
set -uo pipefail
source "$(dirname "$0")/../../tools/wine-env.sh"

trap wine_env_stop EXIT
trap 'exit 130' INT TERM
# The simulator's settings of a surrounding run must not reach the program.
unset DUVANTEL_SIM_FAULTS DUVANTEL_SIM_SEED DUVANTEL_SIM_TRACE

failures=0
check() {
  local what=$1
  shift
  if "$@"; then
    echo "  ok   $what"
  else
    echo "  FAIL $what"
    failures=$((failures + 1))
  fi
}

echo "tools/package"
"$ROOT/tools/package" || exit 1
version=$(sed -n 's/^#define DUVANTEL_VERSION *\([0-9]\+\), *\([0-9]\+\), *\([0-9]\+\), *\([0-9]\+\) *$/\1.\2.\3.\4/p' \
          "$ROOT/res/version.h")
name=DuvantelExample-$version
work=$(mktemp -d "$BUILD_DIR/installer-test.XXXXXX")
cleanup_work() { rm -rf "$work"; }
trap 'cleanup_work; wine_env_stop' EXIT
cp "$BUILD_DIR/dist/$name.msi" "$BUILD_DIR/dist/$name.zip" "$work/" || exit 1

prepare_own_prefix prefix || exit 1
export WINEPREFIX=$prefix
start_display || exit 1
start_wineserver "$prefix"

drive=$prefix/drive_c
installed=$drive/Program\ Files/DuvantelExample
installed_exe='C:\Program Files\DuvantelExample\DuvantelExample.exe'
walkthrough=$BUILD_DIR/driver/walkthrough.exe
classes=('{5E3783CC-765B-4393-A6AA-7659099900F1}' '{6FDAAB02-A4D9-4FDC-9AC1-CAE639E8BAD0}')
# The UpgradeCode as Windows Installer writes it in its keys (packed).
upgrade_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Installer\UpgradeCodes\A2B5E1C748D3B6F4A9E0D5C2B8149F73'

win() { winepath_of "$prefix" "$1"; }

# The whole registry, one line per value ("[key] name=value"), and one per
# key without values. Left out: Wine's device tree under HKLM\Hardware and
# HKLM\System and the desktop's Temporary System Parameters, which change as
# the display's devices and the desktop appear, and the empty keys Windows
# Installer makes for itself on its first installation.
registry_snapshot() {
  local export=$work/$1.reg
  wine regedit /E "$(win "$export")" >/dev/null 2>&1 || { echo "regedit /E failed" >&2; return 1; }
  iconv -f UTF-16LE -t UTF-8 "$export" | tr -d '\r' | sed -e ':a' -e '/\\$/N; s/\\\n *//; ta' |
    awk '/^\[/ { key = $0; print key; next } NF { print key " " $0 }' |
    grep -v -E '^\[HKEY_LOCAL_MACHINE\\(Hardware|System)\\|^\[HKEY_USERS\\[^]]*\\Software\\Wine\\Temporary System Parameters' |
    grep -v -x -E '\[HKEY_LOCAL_MACHINE\\Software\\Classes\\Installer(\\(Features|Products|UpgradeCodes))?\]' |
    grep -v -x -E '\[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Installer\\(UpgradeCodes|UserData(\\S-1-5-18(\\(Components|Products))?)?)\]' \
    >"$work/$1.registry"
  rm -f "$export"
}

# Every file and folder of the prefix's C: drive, but Wine's temporary files
# and the (empty) cache folder Windows Installer makes on its first use.
file_snapshot() {
  (cd "$drive" && find . -mindepth 1 | grep -v -E '^\./(windows/temp|users/[^/]*/(Temp|AppData/Local/Temp))(/|$)' |
   grep -v -x './windows/Installer' | sort) \
    >"$work/$1.files"
}

same_as() {
  local kind=$1 before=$2 after=$3
  if ! diff -u "$work/$before.$kind" "$work/$after.$kind" >"$work/diff"; then
    sed -n '1,40p' "$work/diff" | sed 's/^/      /'
    return 1
  fi
}

ours_in() {
  grep -i -E 'duvantel|5E3783CC-765B|6FDAAB02-A4D9|A2B5E1C748D3B6F4A9E0D5C2B8149F73' "$work/$1"
}

class_registered() {
  wine reg query "HKCR\\CLSID\\$1" >/dev/null 2>&1
}

no_class_registered() {
  local class
  for class in "${classes[@]}"; do
    class_registered "$class" && return 1
  done
  return 0
}

all_classes_registered() {
  local class
  for class in "${classes[@]}"; do
    class_registered "$class" || return 1
  done
  return 0
}

# The lines of a snapshot that belong to the simulator's two classes.
class_lines() {
  grep -F -e "[HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID\\${classes[0]}" \
          -e "[HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID\\${classes[1]}" "$work/$1.registry"
}

shortcut() {
  find "$drive" -path '*/Start Menu/Programs/DuvantelExample.lnk'
}

shortcut_names_program() {
  local link
  link=$(shortcut)
  [[ -n $link ]] && grep -a -q 'DuvantelExample.exe' "$link"
}

walk() {
  local shots=$work/shots
  mkdir -p "$shots"
  wine "$walkthrough" "$@" "$(win "$shots")" 2>&1 | tr -d '\r' | sed 's/^/      /'
  return "${PIPESTATUS[0]}"
}

msiexec_quiet() {
  wine msiexec "$@" /qn >/dev/null 2>&1
}

products_of_upgrade_code() {
  wine reg query "$upgrade_key" 2>/dev/null | tr -d '\r' | grep -c -E '^ +[0-9A-F]{32} '
}

# DuvantelCheck, installed or unpacked, ends with the status expected.
check_exits() {
  local expected=$1 exe=$2 status
  wine "$exe" --reads 1 --interval 0 >"$work/check.out" 2>&1
  status=$?
  (( status == expected )) || { tail -5 "$work/check.out"; return 1; }
}

uninstall_entries() {
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null |
    tr -d '\r' | grep -c -E '^ +DisplayName +REG_SZ +DuvantelExample$'
}

# Wine's first programs in a prefix write settings of their own; let them
# do so before the first snapshot.
wine cmd /c ver >/dev/null 2>&1
registry_snapshot before || exit 1
file_snapshot before

echo "msiexec /i $name.msi /qn (without the simulator)"
check "the installation succeeds" msiexec_quiet /i "$(win "$work/$name.msi")"
check "the program is in Program Files\\DuvantelExample" test -f "$installed/DuvantelExample.exe"
check "the readme is beside it" test -f "$installed/README.txt"
check "DuvantelCheck is beside it" test -f "$installed/DuvantelCheck.exe"
check "DuvantelCheck names the missing registration (exit 10)" check_exits 10 "$installed/DuvantelCheck.exe"
check "the simulator is not" test ! -e "$installed/DuvantelSimulator.dll"
check "the Start menu has the shortcut \"DuvantelExample\" to the program" shortcut_names_program
check "no class of the simulator is registered" no_class_registered
echo "    walkthrough --without-component (the installed copy)"
check "the program starts and Connect says \"Cannot connect to device\"" walk --without-component "$installed_exe"

echo "msiexec /i $name.msi ADDLOCAL=ALL /qn"
check "the installation succeeds" msiexec_quiet /i "$(win "$work/$name.msi")" ADDLOCAL=ALL
check "the simulator is installed" test -f "$installed/DuvantelSimulator.dll"
check "both classes are registered" all_classes_registered
registry_snapshot with_simulator || exit 1
expected_classes=$work/expected-classes
{
  for class in "${classes[@]}"; do
    description="Duvantel Module (device simulator)"
    [[ $class == "${classes[1]}" ]] && description="Duvantel Module Runtime (device simulator)"
    echo "[HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID\\$class]"
    echo "[HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID\\$class] @=\"$description\""
    echo "[HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID\\$class\\InprocServer32]"
    echo "[HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID\\$class\\InprocServer32] @=\"C:\\\\Program Files\\\\DuvantelExample\\\\DuvantelSimulator.dll\""
    echo "[HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID\\$class\\InprocServer32] \"ThreadingModel\"=\"Apartment\""
  done
} >"$expected_classes"
check "the keys are the class's name, InprocServer32 with the DLL's path and ThreadingModel Apartment, nothing else" \
  diff -u "$expected_classes" <(class_lines with_simulator)
check "DuvantelCheck passes against the installed simulator" check_exits 0 "$installed/DuvantelCheck.exe"
echo "    walkthrough (the installed copy)"
check "the walkthrough passes" walk "$installed_exe"

echo "a later build over it"
IFS=. read -r major minor patch build <<<"$version"
later=$major.$minor.$patch.$((build + 1))
"$ROOT/tools/package" --version "$later" --into "$work/later" >/dev/null || exit 1
cp "$work/later/DuvantelExample-$later.msi" "$work/later.msi" || exit 1
# With the simulator chosen again: Wine's msiexec does not carry the feature
# states over (it has no MigrateFeatureStates), which Windows does.
check "installing $later succeeds" msiexec_quiet /i "$(win "$work/later.msi")" ADDLOCAL=ALL
check "one product is installed, not two" test "$(products_of_upgrade_code)" = 1
check "one entry in the installed programs" test "$(uninstall_entries)" = 1
check "the program and the simulator are there" test -f "$installed/DuvantelExample.exe" -a -f "$installed/DuvantelSimulator.dll"
check "both classes are registered" all_classes_registered

echo "msiexec /x later.msi /qn"
check "the removal succeeds" msiexec_quiet /x "$(win "$work/later.msi")"
registry_snapshot removed || exit 1
file_snapshot removed
check "no class of the simulator is registered" no_class_registered
check "no shortcut is left" test -z "$(shortcut)"
check "Program Files\\DuvantelExample is gone" test ! -e "$installed"
check "no key of ours is left" test -z "$(ours_in removed.registry)"
check "the registry is as before the installation" same_as registry before removed
check "the files are as before the installation" same_as files before removed

echo "$name.zip unpacked into C:\\Portable"
mkdir -p "$drive/Portable"
unzip -q "$work/$name.zip" -d "$drive/Portable" || exit 1
portable='C:\Portable\'$name
check "the archive holds the program, the readme, the check, the simulator and the two scripts" \
  test -f "$drive/Portable/$name/DuvantelExample.exe" -a -f "$drive/Portable/$name/README.txt" \
       -a -f "$drive/Portable/$name/DuvantelSimulator.dll" -a -f "$drive/Portable/$name/register-simulator.cmd" \
       -a -f "$drive/Portable/$name/unregister-simulator.cmd" -a -f "$drive/Portable/$name/DuvantelCheck.exe"
check "register-simulator.cmd succeeds" wine cmd /c "$portable\\register-simulator.cmd"
registry_snapshot registered || exit 1
check "it writes the same keys as the installer, naming this copy" \
  diff -u <(sed "s/C:\\\\\\\\Program Files\\\\\\\\DuvantelExample/C:\\\\\\\\Portable\\\\\\\\$name/" "$expected_classes") \
          <(class_lines registered)
echo "msiexec /i and /x without the simulator, over this registration"
check "the installation succeeds" msiexec_quiet /i "$(win "$work/$name.msi")"
check "the removal succeeds" msiexec_quiet /x "$(win "$work/$name.msi")"
registry_snapshot reinstalled || exit 1
check "the registration of the unpacked copy is left alone" diff -u <(class_lines registered) <(class_lines reinstalled)
echo "    walkthrough (the unpacked copy)"
check "the walkthrough passes" walk "$portable\\DuvantelExample.exe"
check "unregister-simulator.cmd succeeds" wine cmd /c "$portable\\unregister-simulator.cmd"
registry_snapshot unregistered || exit 1
check "no class of the simulator is registered" no_class_registered
check "the registry is as before" same_as registry before unregistered

if (( failures )); then
  echo "installer test: $failures check(s) failed"
  exit 1
fi
echo "installer test: all as expected"
