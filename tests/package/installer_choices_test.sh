#!/usr/bin/env bash
# What the installer remembers of the user's choices, and what it does with
# the classes, in a fresh Wine prefix of this test's own:
#
#  1. Installed with the simulator into a folder of the user's choice, then
#     a later build installed over it as a plain msiexec /i, without
#     ADDLOCAL or INSTALLDIR: the simulator and the folder are kept, one
#     product, and nothing goes to Program Files.
#  2. The simulator's DLL deleted by hand, then the program removed: no
#     class names that DLL any more, and the folder and our keys are gone.
#  3. A real component registered for one class over an installed
#     simulator: a repair is allowed (the simulator is ours), puts the
#     deleted DLL back and leaves the real component's registration as it
#     is; removing the program afterwards leaves it too.
#  4. In French and in German (Wine's programs then print their texts in
#     that language, as on such a Windows), a real component registered for
#     each class in turn: installing the simulator is refused, and so is an
#     upgrade that would carry over a simulator installed before the real
#     component came; the real component's keys are unchanged.
set -uo pipefail
source "$(dirname "$0")/installer-env.sh"

IFS=. read -r major minor patch build <<<"$version"
later=$major.$minor.$patch.$((build + 1))
echo "tools/package: $version and $later"
pack "$version" earlier || exit 1
pack "$later" later || exit 1
compared() { echo "$major.$minor.$((patch * 1000 + $1))"; }

start_own_prefix
custom='C:\Custom\Duvantel\'
custom_dir=$drive/Custom/Duvantel
custom_dll=${custom}DuvantelSimulator.dll
default_dir=$drive/Program\ Files/DuvantelExample

echo "msiexec /i earlier.msi ADDLOCAL=Simulator INSTALLDIR=$custom /qn"
check "the installation succeeds" msiexec_quiet /i "$(win "$work/earlier.msi")" ADDLOCAL=Simulator "INSTALLDIR=$custom"
check "the program and the simulator are in $custom" \
  test -f "$custom_dir/DuvantelExample.exe" -a -f "$custom_dir/DuvantelSimulator.dll"
for class in "${classes[@]}"; do
  check "$class names $custom_dll" server_is "$class" "$custom_dll"
done

echo "msiexec /i later.msi /qn (no ADDLOCAL, no INSTALLDIR)"
check "the upgrade succeeds" msiexec_quiet /i "$(win "$work/later.msi")"
check "$later is installed" installed_version_is "$(compared $((build + 1)))"
check "one entry in the installed programs" test "$(uninstall_entries)" = 1
check "the simulator is kept, in $custom" test -f "$custom_dir/DuvantelSimulator.dll"
check "the program is in $custom" test -f "$custom_dir/DuvantelExample.exe"
check "nothing went to Program Files" test ! -e "$default_dir"
check "Programs and Features: the folder chosen" test "$(uninstall_value InstallLocation)" = "$custom"
for class in "${classes[@]}"; do
  check "$class names $custom_dll" server_is "$class" "$custom_dll"
done

echo "the simulator's DLL deleted, then msiexec /x later.msi /qn"
rm -f "$custom_dir/DuvantelSimulator.dll"
check "the removal succeeds" msiexec_quiet /x "$(win "$work/later.msi")"
check "no class names the deleted DLL" no_class_names "$custom_dll"
# Value by value, each only while it is still the simulator's: reg.exe cannot
# delete a key only once it is empty, so the empty keys stay.
check "no value of either class is left" no_class_values
check "$custom is gone" test ! -e "$custom_dir"
check "no key of ours is left" no_key_of_ours
check "no entry in the installed programs" test "$(uninstall_entries)" = 0

echo "a real component registered over an installed simulator, then a repair"
real_class=${classes[0]} simulator_class=${classes[1]}
default_dll='C:\Program Files\DuvantelExample\DuvantelSimulator.dll'
check "msiexec /i earlier.msi ADDLOCAL=Simulator /qn succeeds" \
  msiexec_quiet /i "$(win "$work/earlier.msi")" ADDLOCAL=Simulator
register_stand_in "$real_class" || exit 1
class_export "$real_class" >"$work/real.before"
rm -f "$default_dir/DuvantelSimulator.dll"
check "msiexec /i earlier.msi REINSTALL=ALL /qn (a repair) succeeds" \
  msiexec_quiet /i "$(win "$work/earlier.msi")" REINSTALL=ALL REINSTALLMODE=omus
check "the deleted DLL is back" test -f "$default_dir/DuvantelSimulator.dll"
check "the real component's registration is as it was" diff -u "$work/real.before" <(class_export "$real_class")
check "the other class still names the simulator" server_is "$simulator_class" "$default_dll"
check "msiexec /x earlier.msi /qn succeeds" msiexec_quiet /x "$(win "$work/earlier.msi")"
check "the real component's registration is still as it was" \
  diff -u "$work/real.before" <(class_export "$real_class")
check "the simulator's class is gone" test -z "$(class_export "$simulator_class")"
wine reg delete "HKCR\\CLSID\\$real_class" /f >/dev/null 2>&1 || exit 1

for locale in fr_FR.UTF-8 de_DE.UTF-8; do
  use_wine_language "$locale" || exit 1
  for class in "${classes[@]}"; do
    echo "$locale: a real component registered for $class"
    register_stand_in "$class" || exit 1
    class_export "$class" >"$work/stand-in.before"
    check "msiexec /i earlier.msi ADDLOCAL=Simulator /qn is refused" \
      refused_quietly /i "$(win "$work/earlier.msi")" ADDLOCAL=Simulator
    check "nothing is installed" test ! -e "$default_dir" -a "$(uninstall_entries)" = 0
    check "the real component's keys are unchanged" diff -u "$work/stand-in.before" <(class_export "$class")
    wine reg delete "HKCR\\CLSID\\$class" /f >/dev/null 2>&1 || exit 1

    echo "$locale: the simulator installed, then a real component registered for $class, then an upgrade"
    check "msiexec /i earlier.msi ADDLOCAL=Simulator /qn succeeds" \
      msiexec_quiet /i "$(win "$work/earlier.msi")" ADDLOCAL=Simulator
    register_stand_in "$class" || exit 1
    class_export "$class" >"$work/stand-in.before"
    check "msiexec /i later.msi /qn, which would carry the simulator over, is refused" \
      refused_quietly /i "$(win "$work/later.msi")"
    check "$version is still the one installed" installed_version_is "$(compared "$build")"
    check "the real component's keys are unchanged" diff -u "$work/stand-in.before" <(class_export "$class")
    check "msiexec /i later.msi ADDLOCAL=Program /qn (the upgrade without it) succeeds" \
      msiexec_quiet /i "$(win "$work/later.msi")" ADDLOCAL=Program
    check "the simulator is gone" test ! -e "$default_dir/DuvantelSimulator.dll"
    check "the real component's keys are still unchanged" diff -u "$work/stand-in.before" <(class_export "$class")
    check "msiexec /x later.msi /qn succeeds" msiexec_quiet /x "$(win "$work/later.msi")"
    check "no class names the simulator" no_class_names "$default_dll"
    wine reg delete "HKCR\\CLSID\\$class" /f >/dev/null 2>&1 || exit 1
  done
done

finish "installer choices test"
