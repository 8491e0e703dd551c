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
#  6. The simulator chosen in the wizard is installed as ADDLOCAL=Simulator
#     installs it: removed with msiexec /x, straight away or after the
#     wizard's upgrade to a later build, it leaves the prefix as it was
#     (files, folder, classes, Windows Installer's component and feature
#     entries). "Install on demand", which Wine's menu lists whatever the
#     feature allows, leaves the simulator out.
#  7. The wizard's upgrade while the program polls the simulator: the folder
#     page says to close it first; the files in use are replaced at the next
#     restart (Wine's wineboot -r), until then old and new are mixed, as
#     docs/windows.md says; after it, the removal leaves nothing.
#  8. A real component registered under a long path, in English, French and
#     German: the refusal shows its whole text.
set -uo pipefail
source "$(dirname "$0")/installer-env.sh"
source "$(dirname "$0")/installation-snapshots.sh"

IFS=. read -r major minor patch build <<<"$version"
later=$major.$minor.$patch.$((build + 1))
echo "tools/package: $version and $later"
pack "$version" earlier || exit 1
pack "$later" later || exit 1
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
# Wine 8's msiexec keeps the component requests of the wizard's first
# costing, where the simulator was installed: the wizard's REMOVE reaches
# the execution, but its components stay (Windows removes them). The
# command line's REMOVE=Simulator, costed once, does remove them.
todo_wine "the simulator is removed" test ! -e "$chosen_dir/DuvantelSimulator.dll"
check "the program stays" test -f "$chosen_dir/DuvantelExample.exe"
if [[ -e $chosen_dir/DuvantelSimulator.dll ]]; then
  check "msiexec /i earlier.msi REMOVE=Simulator /qn succeeds" msiexec_quiet /i "$(win "$work/earlier.msi")" REMOVE=Simulator
  check "the simulator is removed" test ! -e "$chosen_dir/DuvantelSimulator.dll"
fi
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

# The prefix as it was before: files, folder, classes, and Windows
# Installer's own entries for the product, its components and features.
left_nothing() {
  registry_snapshot after || return 1
  file_snapshot after
  same_as registry clean after && same_as files clean after
}
# What the command line records for each choice, for the wizard's to match.
recorded_by_command_line() {
  msiexec_quiet /i "$(win "$work/earlier.msi")" "$1" && feature_record >"$work/features-$1" &&
    msiexec_quiet /x "$(win "$work/earlier.msi")"
}
recorded_by_command_line ADDLOCAL=Simulator || exit 1
recorded_by_command_line ADDLOCAL=Program || exit 1
same_record() {
  diff -u "$work/features-$1" <(feature_record) | sed 's/^/      /'
  [[ ${PIPESTATUS[0]} == 0 ]]
}
registry_snapshot clean || exit 1
file_snapshot clean
default_dir=$drive/Program\ Files/DuvantelExample
with_simulator=(page:Welcome click:Next 'page:Click a feature' 'feature:Device simulator:Install feature locally'
                click:Next 'page:Installation folder' click:Install 'page:is set up' click:Finish gone)
upgrade_steps=(page:Welcome click:Next 'page:Click a feature' click:Next 'page:Installation folder'
               click:Install 'page:is set up' click:Finish gone)
# Each case: its name, and the installers the wizard runs in turn, each
# ending with the simulator installed; msiexec /x then removes it all.
cases=(
  "the wizard with the simulator" "earlier"
  "the wizard with the simulator, then the wizard's upgrade to $later" "earlier later"
)
for ((i = 0; i < ${#cases[@]}; i += 2)); do
  echo "${cases[i]}, then msiexec /x /qn"
  for package in ${cases[i + 1]}; do
    start_installer msiexec /i "$(win "$work/$package.msi")"
    if [[ $package == earlier ]]; then
      check "$package.msi: the simulator chosen, installed" drive "wizard-$i-$package" "${with_simulator[@]}"
    else
      check "$package.msi: the upgrade, the simulator kept" drive "wizard-$i-$package" "${upgrade_steps[@]}"
    fi
    check "msiexec ends with success" installer_ended
    check "the simulator is installed" test -f "$default_dir/DuvantelSimulator.dll"
    check "Windows Installer records the features as ADDLOCAL=Simulator does" same_record ADDLOCAL=Simulator
  done
  check "msiexec /x $package.msi /qn succeeds" msiexec_quiet /x "$(win "$work/$package.msi")"
  check "the prefix is as it was before the installation" left_nothing
done

echo "\"Install on demand\" chosen for the simulator in the wizard"
start_installer msiexec /i "$(win "$work/earlier.msi")"
check "the wizard goes on with \"Install on demand\" chosen for the simulator" \
  drive on-demand \
    page:Welcome click:Next 'page:Click a feature' 'feature:Device simulator:Install on demand' \
    click:Next 'page:Installation folder' click:Install 'page:is set up' click:Finish gone
check "msiexec ends with success" installer_ended
check "the simulator is not installed" test ! -e "$default_dir/DuvantelSimulator.dll"
check "Windows Installer records the features as ADDLOCAL=Program does, nothing advertised" same_record ADDLOCAL=Program
check "msiexec /x earlier.msi /qn succeeds" msiexec_quiet /x "$(win "$work/earlier.msi")"
check "the prefix is as it was before the installation" left_nothing

echo "the wizard's upgrade to $later while the program polls the simulator"
check "msiexec /i earlier.msi ADDLOCAL=Simulator /qn succeeds" \
  msiexec_quiet /i "$(win "$work/earlier.msi")" ADDLOCAL=Simulator
installed='C:\Program Files\DuvantelExample'
DUVANTEL_SIM_SEED=1 wine "$installed\DuvantelExample.exe" >/dev/null 2>&1 &
program_pid=$!
check "the program connects and polls" \
  drive polling window:DuvantelExample click:Connect 'shows:Connected to' click:Start shows:Stop
start_installer msiexec /i "$(win "$work/later.msi")"
check "the wizard's folder page asks to close the program first" \
  drive upgrade-in-use page:Welcome click:Next 'page:Click a feature' click:Next \
    'page:Close DuvantelExample and DuvantelCheck' shot:installer-in-use click:Install 'page:is set up' click:Finish gone
# A shell sees a status modulo 256: 3010 (ERROR_SUCCESS_REBOOT_REQUIRED) is 194.
restart_needed() {
  installer_ended
  local status=$?
  (( status == 3010 % 256 )) || { echo "      status $status"; return 1; }
}
check "msiexec ends with 3010, a restart needed" restart_needed
unzip -q -o "$work/later/DuvantelExample-$later.zip" -d "$work/later" || exit 1
is_later() { cmp -s "$default_dir/$1" "$work/later/DuvantelExample-$later/$1"; }
check "DuvantelCheck, not in use, is the new one at once" is_later DuvantelCheck.exe
check "the program and the DLL in use are still the old ones" \
  eval '! is_later DuvantelExample.exe && ! is_later DuvantelSimulator.dll'
check "the program closes" drive closing window:DuvantelExample click:Close
wait "$program_pid"
check "Wine's restart (wineboot -r) replaces them" eval 'wine wineboot -r >/dev/null 2>&1 && is_later DuvantelExample.exe && is_later DuvantelSimulator.dll'
check "no msi*.tmp is left in the folder" test -z "$(find "$default_dir" -name 'msi*.tmp')"
check "msiexec /x later.msi /qn succeeds" msiexec_quiet /x "$(win "$work/later.msi")"
check "the prefix is as it was before the installation" left_nothing

# The longest paths the refusal names: two of Windows' MAX_PATH (260
# characters) each would still fit; this one is a real component's.
long_stand_in='C:\Program Files (x86)\Duvantel Corporation\Duvantel Module 2.4\bin\DuvantelModule.dll'
for locale in C.UTF-8 fr_FR.UTF-8 de_DE.UTF-8; do
  use_wine_language "$locale" || exit 1
  echo "$locale: the real component registered as $long_stand_in, then the simulator chosen"
  for class in "${classes[@]}"; do
    register_stand_in "$class" "$long_stand_in" || exit 1
  done
  start_installer msiexec /i "$(win "$work/earlier.msi")"
  check "the refusal shows all of its text, both paths and what to do" \
    drive "refused-long-$locale" \
      page:Welcome click:Next 'page:Click a feature' 'feature:Device simulator:Install feature locally' click:Next \
      'page:would take its place' fits "shot:installer-refused-long-$([[ $locale == C.UTF-8 ]] && echo en || echo "${locale%%_*}")" click:OK \
      'page:Click a feature' click:Cancel 'page:Leave the' click:Yes 'page:was left' click:Finish gone
  installer_ended
  check "the refusal names the DLL" said "refused-long-$locale" "$long_stand_in"
  for class in "${classes[@]}"; do
    wine reg delete "HKCR\\CLSID\\$class" /f >/dev/null 2>&1 || exit 1
  done
done
use_wine_language C.UTF-8 || exit 1

rm -f "$shots/first-picture.bmp" "$shots/menu.bmp"
echo "    the pages' pictures: $shots"
finish "installer wizard test"
