#!/usr/bin/env bash
# The installer and the archive that tools/package makes, end to end, in a
# fresh Wine prefix of this test's own, on a display of its own:
#
#  0. Signed with a throwaway certificate: every binary and the installer
#     carry a signature that osslsigncode verifies; the rest uses them.
#  1. The README's commands as it writes them: msiexec /i ... ADDLOCAL=Simulator
#     /qb on a machine without the program installs the program, the check, the
#     shortcut and the simulator, and Programs and Features has the icon,
#     folder, version, publisher and help link; msiexec /x removes it all.
#  2. msiexec /i /qb without the simulator: the files and the shortcut are
#     there, no class is registered, the program starts and Connect says
#     "Cannot connect to device".
#  3. ADDLOCAL=ALL over it: the simulator's keys, the walkthrough against the
#     installed copy. A later build over it, with nothing chosen, replaces
#     it (one product) and keeps the simulator; the earlier one over the
#     later is refused with a message.
#  4. msiexec /x: no file, shortcut or key of ours is left; the registry
#     export and the file list are as before the installation.
#  5. A real component registered (a stand-in for each class): the
#     simulator is refused, with a message naming it, by the installer and by
#     the archive's scripts; the program without it installs and uninstalls,
#     and the stand-in's registration is as it was. And the real component
#     registered over an installed simulator: removing the program leaves
#     that registration as it is and removes only the simulator's.
#  6. The archive unpacked into a folder: register-simulator.cmd registers a
#     copy under Program Files with the same keys as the installer (what
#     DllRegisterServer writes); the installer then refuses its simulator;
#     installing and removing the MSI without the simulator leaves that
#     registration alone; the walkthrough passes; unregister-simulator.cmd
#     removes the keys and the copy again.
set -uo pipefail
source "$(dirname "$0")/../../tools/wine-env.sh"
# The simulator's settings of a surrounding run must not reach the program.
source "$(dirname "$0")/../tools/checks.sh"

stop_on_exit

version=$(read_version) || exit 1
name=DuvantelExample-$version
work=$(mktemp -d "$BUILD_DIR/installer-test.XXXXXX")
remove_on_exit "$work"

# A throwaway code-signing certificate, self-signed, and its key in a
# PKCS#12 file with a password.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=DuvantelExample test signer" \
  -addext extendedKeyUsage=codeSigning -keyout "$work/signer.key" -out "$work/signer.pem" >/dev/null 2>&1 &&
  openssl pkcs12 -export -inkey "$work/signer.key" -in "$work/signer.pem" -passout pass:throwaway \
    -out "$work/signer.pfx" || { echo "cannot make a certificate" >&2; exit 1; }
echo "tools/package --sign (a throwaway certificate)"
DUVANTEL_SIGN_PASSWORD=throwaway "$ROOT/tools/package" --version "$version" --into "$work/signed" \
  --sign "$work/signer.pfx" --allow-dirty >/dev/null || exit 1
cp "$work/signed/$name.msi" "$work/signed/$name.zip" "$work/" || exit 1

prepare_own_prefix prefix || exit 1
export WINEPREFIX=$prefix
start_display || exit 1
start_wineserver "$prefix"
without_simulator_allowance

drive=$prefix/drive_c
installed=$drive/Program\ Files/DuvantelExample
installed_exe='C:\Program Files\DuvantelExample\DuvantelExample.exe'
walkthrough=$BUILD_DIR/driver/walkthrough.exe
classes=('{5E3783CC-765B-4393-A6AA-7659099900F1}' '{6FDAAB02-A4D9-4FDC-9AC1-CAE639E8BAD0}')
# The UpgradeCode as Windows Installer writes it in its keys (packed).
upgrade_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Installer\UpgradeCodes\A2B5E1C748D3B6F4A9E0D5C2B8149F73'

win() { winepath_of "$prefix" "$1"; }

source "$(dirname "$0")/installation-snapshots.sh"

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

reader=$BUILD_DIR/tests/package/message_box_reader.exe
stand_in='C:\Program Files\Duvantel\DuvantelModule.dll'
archive_copy='C:\Program Files\DuvantelExample Simulator\DuvantelSimulator.dll'

# Runs a command of the README exactly as it is written there (from the
# folder that holds the MSI), with no answer to give: it must end by itself.
as_documented() {
  (cd "$work" && timeout "$(scaled 120)" wine "$@" >/dev/null 2>&1)
}

# Runs the command while a reader waits for the one message box it must
# show; the box's text goes to $work/box.txt. True when the command failed
# and the box came.
refused_with_box() {
  local reader_pid status
  wine "$reader" "$(scaled 60)" >"$work/box.txt" 2>&1 &
  reader_pid=$!
  (cd "$work" && timeout "$(scaled 120)" wine "$@" >/dev/null 2>&1)
  status=$?
  wait_for_pid "$reader_pid" 90 "the message box reader to end" || { cat "$work/box.txt"; return 1; }
  tr -d '\r' <"$work/box.txt" | sed 's/^/      /'
  (( status != 0 )) || { echo "      the command succeeded"; return 1; }
}

box_says() {
  tr -d '\r' <"$work/box.txt" | grep -q -F -- "$1"
}

# A value of the product's entry in Programs and Features.
uninstall_value() {
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | tr -d '\r' |
    awk -v name="$1" '/^HKEY/ { ours = 0 } $1 == "DisplayName" && $3 == "DuvantelExample" { ours = 1 }
                      ours && $1 == name { sub(/^ *[^ ]+ +REG_[A-Z_]+ +/, ""); print }'
}

uninstall_value_is() {
  local value
  value=$(uninstall_value "$1")
  [[ $value == "$2" ]] || { echo "      $1 is \"$value\", not \"$2\""; return 1; }
}

# The icon Programs and Features shows: the product's icon, kept by Windows
# Installer.
product_icon_kept() {
  local icon
  icon=$(wine reg query 'HKLM\Software\Classes\Installer\Products' /s 2>/dev/null | tr -d '\r' |
         awk '$1 == "ProductIcon" && $3 ~ /DuvantelExample\.ico$/ { print $3 }')
  [[ -n $icon ]] && test -f "$(WINEPREFIX=$prefix winepath -u "$icon" 2>/dev/null)"
}

signed() {
  osslsigncode verify -in "$1" -CAfile "$work/signer.pem" >"$work/verify.log" 2>&1 ||
    { tail -5 "$work/verify.log" | sed 's/^/      /'; return 1; }
}

# Wine's first programs in a prefix write settings of their own; let them
# do so before the first snapshot.
wine cmd /c ver >/dev/null 2>&1
registry_snapshot before || exit 1
file_snapshot before

echo "$name.msi and .zip signed"
check "the installer's signature verifies" signed "$work/$name.msi"
mkdir -p "$work/unpacked"
unzip -q "$work/$name.zip" -d "$work/unpacked" || exit 1
for binary in DuvantelExample.exe DuvantelCheck.exe DuvantelSimulator.dll; do
  check "$binary's signature verifies" signed "$work/unpacked/$name/$binary"
done

echo "msiexec /i $name.msi ADDLOCAL=Simulator /qb (as the README writes it, on a machine without the program)"
check "the installation succeeds" as_documented msiexec /i "$name.msi" ADDLOCAL=Simulator /qb
check "the program, the readme and DuvantelCheck are installed too" \
  test -f "$installed/DuvantelExample.exe" -a -f "$installed/README.txt" -a -f "$installed/DuvantelCheck.exe"
check "the simulator is installed" test -f "$installed/DuvantelSimulator.dll"
check "the Start menu has the shortcut \"DuvantelExample\" to the program" shortcut_names_program
check "both classes are registered" all_classes_registered
IFS=. read -r major minor patch build <<<"$version"
check "Programs and Features: the version compared is $major.$minor.$((patch * 1000 + build))" \
  uninstall_value_is DisplayVersion "$major.$minor.$((patch * 1000 + build))"
check "Programs and Features: the publisher" uninstall_value_is Publisher "The DuvantelExample developers"
check "Programs and Features: the folder" uninstall_value_is InstallLocation 'C:\Program Files\DuvantelExample\'
check "Programs and Features: the help link, the readme" \
  uninstall_value_is HelpLink 'C:\Program Files\DuvantelExample\README.txt'
check "Programs and Features: the program's icon" product_icon_kept
echo "msiexec /x $name.msi (as the README writes it)"
check "the removal succeeds" as_documented msiexec /x "$name.msi"
check "nothing of it is left" test ! -e "$installed" -a -z "$(shortcut)"
check "no class of the simulator is registered" no_class_registered

echo "msiexec /i $name.msi /qb (as the README writes it: without the simulator)"
check "the installation succeeds" as_documented msiexec /i "$name.msi" /qb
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
later=$major.$minor.$patch.$((build + 1))
"$ROOT/tools/package" --version "$later" --into "$work/later" --allow-dirty >/dev/null || exit 1
cp "$work/later/DuvantelExample-$later.msi" "$work/later.msi" || exit 1
# Nothing chosen: the installer keeps the simulator the earlier build had.
check "installing $later succeeds" msiexec_quiet /i "$(win "$work/later.msi")"
check "one product is installed, not two" test "$(products_of_upgrade_code)" = 1
check "one entry in the installed programs" test "$(uninstall_entries)" = 1
check "the program and the simulator are there" test -f "$installed/DuvantelExample.exe" -a -f "$installed/DuvantelSimulator.dll"
check "both classes are registered" all_classes_registered
echo "the earlier $name.msi over it"
check "msiexec /i /qb refuses it with a message box" refused_with_box msiexec /i "$name.msi" /qb
check "the box says a later version is installed" box_says "A later version of DuvantelExample is already installed."
check "$later is still the one installed" uninstall_value_is DisplayVersion "$major.$minor.$((patch * 1000 + build + 1))"
check "one product is installed, not two" test "$(products_of_upgrade_code)" = 1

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

mkdir -p "$drive/Portable"
unzip -q "$work/$name.zip" -d "$drive/Portable" || exit 1
portable='C:\Portable\'$name

# The lines of a snapshot that belong to the class.
lines_of_class() {
  grep -F -e "[HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID\\$1" "$work/$2.registry"
}

for class in "${classes[@]}"; do
  echo "a real component already registered: a stand-in's InprocServer32 for $class"
  wine reg add "HKCR\\CLSID\\$class\\InprocServer32" /ve /d "$stand_in" /f >/dev/null 2>&1 &&
    wine reg add "HKCR\\CLSID\\$class\\InprocServer32" /v ThreadingModel /d Both /f >/dev/null 2>&1 || exit 1
  registry_snapshot stand_in || exit 1
  check "msiexec /i $name.msi ADDLOCAL=ALL /qn is refused" \
    test "$(msiexec_quiet /i "$(win "$work/$name.msi")" ADDLOCAL=ALL; echo $?)" != 0
  check "nothing is installed" test ! -e "$installed" -a "$(uninstall_entries)" = 0
  check "msiexec /i $name.msi ADDLOCAL=Simulator /qb is refused with a message box" \
    refused_with_box msiexec /i "$name.msi" ADDLOCAL=Simulator /qb
  check "the box names the registered DLL" box_says "$stand_in"
  check "nothing is installed" test ! -e "$installed" -a "$(uninstall_entries)" = 0
  check "msiexec /i $name.msi /qn (without the simulator) succeeds" msiexec_quiet /i "$(win "$work/$name.msi")"
  check "msiexec /x $name.msi /qn succeeds" msiexec_quiet /x "$(win "$work/$name.msi")"
  check "register-simulator.cmd refuses" test "$(wine cmd /c "$portable\\register-simulator.cmd" >"$work/cmd.out" 2>&1; echo $?)" != 0
  check "it names the registered DLL" grep -q -F "$stand_in" "$work/cmd.out"
  check "unregister-simulator.cmd succeeds and leaves it alone" wine cmd /c "$portable\\unregister-simulator.cmd"
  check "no copy of the simulator under Program Files" test ! -e "$drive/Program Files/DuvantelExample Simulator"
  registry_snapshot after_stand_in || exit 1
  check "the stand-in's registration is as it was" diff -u <(lines_of_class "$class" stand_in) <(lines_of_class "$class" after_stand_in)
  check "the registry is as it was" same_as registry stand_in after_stand_in
  wine reg delete "HKCR\\CLSID\\$class" /f >/dev/null 2>&1 || exit 1
done

# The real component installed after the simulator, over its registration
# of one class: removing the program removes only what is still the
# simulator's.
real_class=${classes[0]} simulator_class=${classes[1]}
echo "the real component registered over an installed simulator: $real_class"
check "msiexec /i $name.msi ADDLOCAL=ALL /qn succeeds" msiexec_quiet /i "$(win "$work/$name.msi")" ADDLOCAL=ALL
check "both classes are registered" all_classes_registered
wine reg add "HKCR\\CLSID\\$real_class\\InprocServer32" /ve /d "$stand_in" /f >/dev/null 2>&1 || exit 1
registry_snapshot real_over_simulator || exit 1
check "msiexec /x $name.msi /qn succeeds" msiexec_quiet /x "$(win "$work/$name.msi")"
registry_snapshot real_after_removal || exit 1
check "the real component's registration is as it was" \
  diff -u <(lines_of_class "$real_class" real_over_simulator) <(lines_of_class "$real_class" real_after_removal)
check "the simulator's other class is gone" test -z "$(lines_of_class "$simulator_class" real_after_removal)"
check "Program Files\\DuvantelExample is gone" test ! -e "$installed"
wine reg delete "HKCR\\CLSID\\$real_class" /f >/dev/null 2>&1 || exit 1

echo "$name.zip unpacked into C:\\Portable"
check "the archive holds the program, the readme, the check, the simulator and the two scripts" \
  test -f "$drive/Portable/$name/DuvantelExample.exe" -a -f "$drive/Portable/$name/README.txt" \
       -a -f "$drive/Portable/$name/DuvantelSimulator.dll" -a -f "$drive/Portable/$name/register-simulator.cmd" \
       -a -f "$drive/Portable/$name/unregister-simulator.cmd" -a -f "$drive/Portable/$name/DuvantelCheck.exe"
check "register-simulator.cmd succeeds" wine cmd /c "$portable\\register-simulator.cmd"
check "it copied the DLL under Program Files" test -f "$drive/Program Files/DuvantelExample Simulator/DuvantelSimulator.dll"
registry_snapshot registered || exit 1
check "it writes the same keys as the installer, naming the copy under Program Files" \
  diff -u <(sed 's/C:\\\\Program Files\\\\DuvantelExample\\\\/C:\\\\Program Files\\\\DuvantelExample Simulator\\\\/' "$expected_classes") \
          <(class_lines registered)
check "the installer refuses its simulator over this registration" \
  test "$(msiexec_quiet /i "$(win "$work/$name.msi")" ADDLOCAL=ALL; echo $?)" != 0
echo "msiexec /i and /x without the simulator, over this registration"
check "the installation succeeds" msiexec_quiet /i "$(win "$work/$name.msi")"
check "the removal succeeds" msiexec_quiet /x "$(win "$work/$name.msi")"
registry_snapshot reinstalled || exit 1
check "the registration of the archive's copy is left alone" diff -u <(class_lines registered) <(class_lines reinstalled)
echo "    walkthrough (the unpacked copy)"
check "the walkthrough passes" walk "$portable\\DuvantelExample.exe"
check "unregister-simulator.cmd succeeds" wine cmd /c "$portable\\unregister-simulator.cmd"
registry_snapshot unregistered || exit 1
check "no class of the simulator is registered" no_class_registered
check "the copy under Program Files is gone" test ! -e "$drive/Program Files/DuvantelExample Simulator"
check "the registry is as before" same_as registry before unregistered

finish "installer test"
