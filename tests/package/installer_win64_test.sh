#!/usr/bin/env bash
# The installer in a 64-bit Wine prefix, as on 64-bit Windows, run by the
# 64-bit msiexec a double-click or a command prompt starts there; the
# package is a 32-bit one, and DuvantelExample a 32-bit program:
#
#  1. msiexec /i (without the simulator): the files under Program Files
#     (x86), none under Program Files; Programs and Features' entry under
#     the 32-bit (WOW6432Node) uninstall key, its folder the (x86) one; no
#     class in either view; DuvantelCheck names the missing registration.
#  2. msiexec /i ADDLOCAL=Simulator over it: the simulator's DllRegisterServer
#     writes both classes in the 32-bit view, naming the DLL under Program
#     Files (x86), and nothing in the 64-bit view; DuvantelCheck and the
#     walkthrough pass.
#  3. A later build over it, a plain msiexec /i: one product, in the same
#     folder, with the simulator kept and registered as before.
#  4. msiexec /x: the registry (both views) and the files as before.
#  4b. Installed with the simulator into a folder of the user's choice, a
#     later build over it without ADDLOCAL or INSTALLDIR keeps both (what
#     the installer remembers, it reads back from the 32-bit view); its
#     removal leaves the registry and the files as before.
#  5. The real component registered for 32-bit programs (a stand-in): the
#     simulator refused, with a message naming its DLL, nothing installed,
#     the stand-in's registration unchanged. Registered only for 64-bit
#     programs instead: no conflict for a 32-bit program; the simulator
#     installs beside it, and its removal leaves that registration as it was.
#  6. Another program's class in the 32-bit view (another copy named as
#     ours; a LocalServer32 only), with the installer's own property names
#     on the command line: installing the simulator is refused, and
#     installing the program and removing it leaves the registry, both
#     views, byte for byte as it was.
set -uo pipefail
source "$(dirname "$0")/win64_prefix.sh"

installed=$program_files_x86/DuvantelExample
installed_dll='C:\Program Files (x86)\DuvantelExample\DuvantelSimulator.dll'
installed_exe='C:\Program Files (x86)\DuvantelExample\DuvantelExample.exe'
uninstall_32='HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall'
uninstall_64='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'

msiexec_quiet() {
  wine64 msiexec "$@" /qn >/dev/null 2>&1
}

# The product's entries under the uninstall key (read by the 64-bit reg,
# which sees the key as it is named).
uninstall_entries() {
  wine64 reg query "$1" /s 2>/dev/null | tr -d '\r' | grep -c -E '^ +DisplayName +REG_SZ +DuvantelExample$'
}

# A value of the product's entry under the uninstall key.
uninstall_value_is() {
  local value
  value=$(wine64 reg query "$1" /s 2>/dev/null | tr -d '\r' |
          awk -v name="$2" '/^HKEY/ { ours = 0 } $1 == "DisplayName" && $3 == "DuvantelExample" { ours = 1 }
                            ours && $1 == name { sub(/^ *[^ ]+ +REG_[A-Z_]+ +/, ""); print }')
  [[ $value == "$3" ]] || { echo "      $2 is \"$value\", not \"$3\""; return 1; }
}

only_under_x86() {
  test -f "$installed/$1" -a ! -e "$program_files/DuvantelExample"
}

# Runs msiexec while a reader waits for the one message box it must show;
# the box's text goes to $work/box.txt. True when msiexec failed and the box
# came.
refused_with_box() {
  local reader_pid status
  wine "$reader" "$(scaled 60)" >"$work/box.txt" 2>&1 &
  reader_pid=$!
  (cd "$work" && timeout "$(scaled 120)" "$wine64_loader" msiexec "$@" >/dev/null 2>&1)
  status=$?
  wait_for_pid "$reader_pid" 90 "the message box reader to end" || { cat "$work/box.txt"; return 1; }
  tr -d '\r' <"$work/box.txt" | sed 's/^/      /'
  (( status != 0 )) || { echo "      msiexec succeeded"; return 1; }
}

# The user's own folder, which the chosen one goes into.
mkdir -p "$drive/Custom"
registry_snapshot before || exit 1
file_snapshot before

echo "msiexec /i $name.msi (the 64-bit msiexec; without the simulator)"
check "the installation succeeds" msiexec_quiet /i "$(win "$work/$name.msi")"
check "the program is in Program Files (x86)\\DuvantelExample, nothing in Program Files" \
  only_under_x86 DuvantelExample.exe
check "DuvantelCheck and the readme beside it" test -f "$installed/DuvantelCheck.exe" -a -f "$installed/README.txt"
check "Programs and Features: one entry, under the 32-bit uninstall key" test "$(uninstall_entries "$uninstall_32")" = 1
check "none under the 64-bit one" test "$(uninstall_entries "$uninstall_64")" = 0
check "Programs and Features: the folder" uninstall_value_is "$uninstall_32" InstallLocation 'C:\Program Files (x86)\DuvantelExample\'
check "no class in the 32-bit view" both_classes_in_view 32 ""
check "no class in the 64-bit view" both_classes_in_view 64 ""
check "DuvantelCheck names the missing registration (exit 10)" \
  check_says 10 "$installed/DuvantelCheck.exe" "not registered for 32-bit programs"

echo "msiexec /i $name.msi ADDLOCAL=Simulator"
check "the installation succeeds" msiexec_quiet /i "$(win "$work/$name.msi")" ADDLOCAL=Simulator
check "the simulator is in Program Files (x86)\\DuvantelExample" only_under_x86 DuvantelSimulator.dll
check "both classes name it in the 32-bit view" both_classes_in_view 32 "$installed_dll"
check "neither is in the 64-bit view" both_classes_in_view 64 ""
check "DuvantelCheck passes" check_says 0 "$installed/DuvantelCheck.exe" "$installed_dll\" (HKEY_CLASSES_ROOT"
echo "    walkthrough (the installed copy)"
check "the walkthrough passes, under WoW64" walk "$installed_exe"

echo "a later build over it"
IFS=. read -r major minor patch build <<<"$version"
later=$major.$minor.$patch.$((build + 1))
"$ROOT/tools/package" --version "$later" --into "$work/later" --allow-dirty >/dev/null || exit 1
cp "$work/later/DuvantelExample-$later.msi" "$work/later.msi" || exit 1
check "installing $later (no ADDLOCAL) succeeds" msiexec_quiet /i "$(win "$work/later.msi")"
check "one entry, under the 32-bit uninstall key, for $later" \
  uninstall_value_is "$uninstall_32" DisplayVersion "$major.$minor.$((patch * 1000 + build + 1))"
check "one product" test "$(uninstall_entries "$uninstall_32")" = 1 -a "$(uninstall_entries "$uninstall_64")" = 0
check "the program and the simulator in Program Files (x86)\\DuvantelExample" \
  only_under_x86 DuvantelSimulator.dll
check "both classes name it in the 32-bit view" both_classes_in_view 32 "$installed_dll"
check "neither is in the 64-bit view" both_classes_in_view 64 ""

echo "msiexec /x later.msi"
check "the removal succeeds" msiexec_quiet /x "$(win "$work/later.msi")"
registry_snapshot removed || exit 1
file_snapshot removed
check "Program Files (x86)\\DuvantelExample is gone" test ! -e "$installed"
check "the registry, both views, is as before the installation" same_as registry before removed
check "the files are as before the installation" same_as files before removed

custom='C:\Custom\Duvantel\'
custom_dir=$drive/Custom/Duvantel
echo "msiexec /i $name.msi ADDLOCAL=Simulator INSTALLDIR=$custom, then later.msi (no ADDLOCAL, no INSTALLDIR)"
check "the installation succeeds" msiexec_quiet /i "$(win "$work/$name.msi")" ADDLOCAL=Simulator "INSTALLDIR=$custom"
check "the upgrade succeeds" msiexec_quiet /i "$(win "$work/later.msi")"
check "the program and the simulator are still in $custom" \
  test -f "$custom_dir/DuvantelExample.exe" -a -f "$custom_dir/DuvantelSimulator.dll"
check "nothing in Program Files (x86) or Program Files" test ! -e "$installed" -a ! -e "$program_files/DuvantelExample"
check "both classes name it in the 32-bit view" both_classes_in_view 32 "${custom}DuvantelSimulator.dll"
check "neither is in the 64-bit view" both_classes_in_view 64 ""
check "Programs and Features: the folder" uninstall_value_is "$uninstall_32" InstallLocation "$custom"
check "the removal succeeds" msiexec_quiet /x "$(win "$work/later.msi")"
registry_snapshot removed_custom || exit 1
file_snapshot removed_custom
check "the registry, both views, is as before the installation" same_as registry before removed_custom
check "the files are as before the installation" same_as files before removed_custom

echo "the real component registered for 32-bit programs (a stand-in)"
register_foreign 32 "$foreign_32" || exit 1
check "msiexec /i $name.msi ADDLOCAL=Simulator is refused with a message box (/qb)" \
  refused_with_box /i "$name.msi" ADDLOCAL=Simulator /qb
check "the box names the registered DLL" grep -q -F -- "$foreign_32" "$work/box.txt"
check "nothing is installed" test ! -e "$installed" -a "$(uninstall_entries "$uninstall_32")" = 0
check "the stand-in's registration is as it was" both_classes_in_view 32 "$foreign_32"
check "nothing in the 64-bit view" both_classes_in_view 64 ""
unregister_foreign 32 || exit 1

echo "the real component registered only for 64-bit programs (a stand-in)"
register_foreign 64 "$foreign_64" || exit 1
check "msiexec /i $name.msi ADDLOCAL=Simulator succeeds" msiexec_quiet /i "$(win "$work/$name.msi")" ADDLOCAL=Simulator
check "both classes name the simulator in the 32-bit view" both_classes_in_view 32 "$installed_dll"
check "the 64-bit registration is as it was" both_classes_in_view 64 "$foreign_64"
check "msiexec /x $name.msi succeeds" msiexec_quiet /x "$(win "$work/$name.msi")"
check "no class is left in the 32-bit view" both_classes_in_view 32 ""
check "the 64-bit registration is as it was" both_classes_in_view 64 "$foreign_64"
unregister_foreign 64 || exit 1

refused_quietly() { ! msiexec_quiet "$@"; }
module_32="HKLM\\Software\\Classes\\CLSID\\${classes[0]}"
# NAME|reg add ARGUMENTS (under the module's class, 32-bit view)|COMMAND LINE
foreign_cases=(
  'another copy, OWN_SERVER given|InprocServer32 /ve /d C:\Foreign\DuvantelSimulator.dll|OWN_SERVER=C:\Foreign\DuvantelSimulator.dll'
  'another copy, MODULE_SERVER_32 given|InprocServer32 /ve /d C:\Foreign\DuvantelSimulator.dll|MODULE_SERVER_32=C:\Foreign\DuvantelSimulator.dll'
  'a LocalServer32 only|LocalServer32 /ve /d C:\Foreign\RealModule.exe|'
)
for row in "${foreign_cases[@]}"; do
  IFS='|' read -r what arguments properties <<<"$row"
  read -r key arguments <<<"$arguments"
  read -r -a arguments <<<"$arguments"
  read -r -a properties <<<"$properties"
  echo "another program's class in the 32-bit view: $what"
  wine64 reg add "$module_32\\$key" "${arguments[@]}" /f /reg:32 >/dev/null 2>&1 || exit 1
  registry_snapshot foreign || exit 1
  check "msiexec /i ADDLOCAL=Simulator ${properties[*]} is refused" \
    refused_quietly /i "$(win "$work/$name.msi")" ADDLOCAL=Simulator "${properties[@]}"
  check "nothing is installed" test ! -e "$installed" -a "$(uninstall_entries "$uninstall_32")" = 0
  check "msiexec /i (the program alone) succeeds" msiexec_quiet /i "$(win "$work/$name.msi")"
  check "msiexec /x ${properties[*]} succeeds" msiexec_quiet /x "$(win "$work/$name.msi")" "${properties[@]}"
  registry_snapshot foreign_after || exit 1
  check "the registry, both views, is byte for byte as it was" same_as registry foreign foreign_after
  wine64 reg delete "$module_32" /f /reg:32 >/dev/null 2>&1 || exit 1
done
registry_snapshot cleaned || exit 1
check "the registry is as before" same_as registry before cleaned

finish "the installer in a 64-bit prefix"
