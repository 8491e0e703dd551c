#!/usr/bin/env bash
# The installer's wizard, driven page by page as a person would (see
# InstallerWizard.cpp), in a fresh Wine prefix of this test's own. Each
# page's picture is kept in build/installer-wizard/ (BMP files).
#
#  1. A double-click (msiexec /i with nothing else): the welcome page, the
#     features (the program, and the Device simulator under it, off), the
#     simulator chosen in the tree, a folder typed in, the progress, the
#     finish page; the program and the simulator are then in that folder.
#  2. Programs and Features' Change (the command its entry holds): the
#     maintenance page (Change or Repair); Change, the simulator left out in the tree: it is
#     removed, with its classes, and the program stays.
#  3. A real component registered: the simulator chosen again is refused on
#     the features page, with the registered DLL named; leaving the wizard
#     then changes nothing.
#  4. The program deleted by hand, then Change, Repair: it is back.
#  5. Programs and Features' Uninstall (msiexec /x with the product code,
#     the full interface): it ends by itself, and everything is gone.
set -uo pipefail
source "$(dirname "$0")/installer-env.sh"

echo "tools/package: $version"
pack "$version" earlier || exit 1
shots=$BUILD_DIR/installer-wizard
rm -rf "$shots" && mkdir -p "$shots" || exit 1

start_own_prefix
chosen='C:\Chosen\Duvantel\'
chosen_dir=$drive/Chosen/Duvantel

# drive NAME STEP...: the wizard driver's steps, its report in $work/NAME.out.
drive() {
  local name=$1
  shift
  timeout "$(scaled 300)" wine "$wizard" "$(win "$shots")" "$@" >"$work/$name.out" 2>&1
  local status=$?
  tr -d '\r' <"$work/$name.out" | grep -v '^step ' | sed 's/^/      /'
  return "$status"
}

# Starts msiexec with these arguments in the background, as a double-click
# or Programs and Features does; installer_ended waits for it (a wizard left
# open by a step that failed is ended there, after the bound: once its
# last page has gone, it ends at once).
start_installer() {
  wine "$@" >/dev/null 2>&1 &
  installer_pid=$!
}

installer_ended() {
  wait_for_pid "$installer_pid" 30 "msiexec to end"
}

said() {
  grep -q -F -- "$2" "$work/$1.out"
}

echo "a double-click on the installer (msiexec /i earlier.msi)"
start_installer msiexec /i "$(win "$work/earlier.msi")"
check "the wizard goes through welcome, features, folder, progress and finish" \
  drive install \
    page:Welcome shot:installer-welcome click:Next \
    'page:Click a feature' shot:installer-features-default \
    'feature:Device simulator:Install feature locally' shot:installer-features click:Next \
    'page:Installation folder' "folder:$chosen" shot:installer-folder click:Install \
    page:Installing shot:installer-progress 'page:is set up' shot:installer-finish click:Finish gone
check "msiexec ends with success" installer_ended
# The later parts change what this one installed: without it they would
# only fail again, each after its bounds.
(( failures )) && finish "installer wizard test (the first installation failed)"
check "the welcome page names the version" said install "This installs DuvantelExample $version"
check "the tree shows the program and the Device simulator" said install "DuvantelExample" 
check "the simulator's description is shown when it is chosen" said install "A stand-in for the Duvantel module"
check "the program and the simulator are in $chosen" \
  test -f "$chosen_dir/DuvantelExample.exe" -a -f "$chosen_dir/DuvantelSimulator.dll"
for class in "${classes[@]}"; do
  check "$class names the simulator there" server_is "$class" "${chosen}DuvantelSimulator.dll"
done

modify=$(uninstall_value ModifyPath)
echo "Programs and Features' Change ($modify)"
check "the entry has a command to change the installation" test -n "$modify"
read -r -a modify_command <<<"$modify"
start_installer "${modify_command[@]}"
check "the maintenance page, Change, the simulator left out, the folder fixed" \
  drive change \
    'page:Change or repair' shot:installer-maintenance 'click:Change: install or leave out the device simulator' \
    click:Next 'page:Click a feature' "feature:Device simulator:Don't install" shot:installer-change click:Next \
    'page:Installation folder' click:Install 'page:is set up' click:Finish gone
check "msiexec ends with success" installer_ended
check "the simulator is removed" test ! -e "$chosen_dir/DuvantelSimulator.dll"
check "the program stays" test -f "$chosen_dir/DuvantelExample.exe"
check "no class names the simulator" no_class_names "${chosen}DuvantelSimulator.dll"

echo "a real component registered, then Change and the simulator chosen"
register_stand_in "${classes[1]}" || exit 1
class_export "${classes[1]}" >"$work/stand-in.before"
start_installer "${modify_command[@]}"
check "the features page refuses the simulator, naming the DLL; leaving changes nothing" \
  drive refused \
    'page:Change or repair' click:Next 'page:Click a feature' \
    'feature:Device simulator:Install feature locally' click:Next \
    'page:would take its place' shot:installer-refused click:OK \
    'page:Click a feature' click:Cancel 'page:Leave the' click:Yes 'page:was left' shot:installer-left \
    click:Finish gone
# Left by Cancel: its status is not success, but it ends.
installer_ended
(( $? == 124 )) && fail "msiexec did not end after the wizard was left"
check "the refusal names the registered DLL" said refused "$stand_in"
check "the simulator is not installed" test ! -e "$chosen_dir/DuvantelSimulator.dll"
check "the real component's keys are unchanged" diff -u "$work/stand-in.before" <(class_export "${classes[1]}")
wine reg delete "HKCR\\CLSID\\${classes[1]}" /f >/dev/null 2>&1 || exit 1

echo "the program deleted by hand, then Programs and Features' Change, Repair"
rm -f "$chosen_dir/DuvantelExample.exe"
start_installer "${modify_command[@]}"
check "the maintenance page, Repair, the progress and the finish page" \
  drive repair \
    'page:Change or repair' 'click:Repair: put back missing files and registrations' click:Next \
    'page:is set up' click:Finish gone
check "msiexec ends with success" installer_ended
check "the program is back" test -f "$chosen_dir/DuvantelExample.exe"

# Its Uninstall button runs msiexec /x with the product code.
product=$(grep -o '{[0-9A-F-]*}' <<<"$modify")
echo "Programs and Features' Uninstall (msiexec /x $product)"
check "the removal ends by itself, with success" timeout "$(scaled 120)" wine msiexec /x "$product"
check "$chosen is gone" test ! -e "$chosen_dir"
check "no entry in the installed programs" test "$(uninstall_entries)" = 0
check "no key of ours is left" no_key_of_ours

rm -f "$shots/first-picture.bmp"
echo "    the pages' pictures: $shots"
finish "installer wizard test"
