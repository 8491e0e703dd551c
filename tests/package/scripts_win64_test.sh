#!/usr/bin/env bash
# The archive's register-simulator.cmd and unregister-simulator.cmd in a
# 64-bit Wine prefix, as on 64-bit Windows, each run from the 64-bit cmd.exe
# (the one the Start menu gives) and from the 32-bit one (SysWOW64), which
# see different Program Files and registry views:
#
#  - alone: the copy goes under Program Files (x86), both classes name it in
#    the 32-bit view and nothing is in the 64-bit one; DuvantelCheck passes;
#    the walkthrough passes; unregistering leaves the registry as before.
#  - beside the real component registered for 32-bit programs (a stand-in):
#    refused, naming its DLL; nothing copied; its registration unchanged.
#  - started from its own folder, where a regsvr32.bat and a regsvr32.cmd
#    lie: neither runs; the system's (SysWOW64's) regsvr32 registers the
#    copy in the 32-bit view.
#  - beside the real component registered only for 64-bit programs: that is
#    no conflict for a 32-bit program; the simulator registers in the 32-bit
#    view, and the 64-bit registration is left as it was, by unregistering
#    too.
set -uo pipefail
source "$(dirname "$0")/win64_prefix.sh"

mkdir -p "$drive/Portable"
unzip -q "$work/$name.zip" -d "$drive/Portable" || exit 1
portable='C:\Portable\'$name
copy_folder=$program_files_x86/DuvantelExample\ Simulator
copy='C:\Program Files (x86)\DuvantelExample Simulator\DuvantelSimulator.dll'

# Runs one of the scripts from the cmd.exe of that bitness, as a user would
# from its prompt; what it says goes to $work/cmd.out.
script() {
  local bits=$1 which=$2 cmd
  case $bits in
    64) cmd=(wine64 'C:\windows\system32\cmd.exe') ;;
    32) cmd=(wine 'C:\windows\syswow64\cmd.exe') ;;
  esac
  "${cmd[@]}" /c "$portable\\$which-simulator.cmd" >"$work/cmd.out" 2>&1
}

# The script by its own name, from the folder it is in.
script_here() {
  local bits=$1 which=$2 cmd
  case $bits in
    64) cmd=(wine64 'C:\windows\system32\cmd.exe') ;;
    32) cmd=(wine 'C:\windows\syswow64\cmd.exe') ;;
  esac
  (cd "$drive/Portable/$name" && "${cmd[@]}" /c "$which-simulator.cmd") >"$work/cmd.out" 2>&1
}

refused() {
  ! script "$@" || { echo "      it succeeded:"; tr -d '\r' <"$work/cmd.out" | sed 's/^/      /'; return 1; }
}

says() {
  tr -d '\r' <"$work/cmd.out" | grep -q -F -- "$1" ||
    { echo "      it said:"; tr -d '\r' <"$work/cmd.out" | sed 's/^/      /'; return 1; }
}

no_copy_anywhere() {
  test ! -e "$copy_folder" -a ! -e "$program_files/DuvantelExample Simulator"
}

registry_snapshot before || exit 1

for bits in 64 32; do
  echo "the archive's scripts from the $bits-bit cmd.exe"
  check "register-simulator.cmd succeeds" script "$bits" register
  check "it copied the DLL under Program Files (x86)" test -f "$copy_folder/DuvantelSimulator.dll"
  check "nothing under Program Files" test ! -e "$program_files/DuvantelExample Simulator"
  check "both classes name the copy in the 32-bit view" both_classes_in_view 32 "$copy"
  check "neither is in the 64-bit view" both_classes_in_view 64 ""
  check "DuvantelCheck passes" check_says 0 "$drive/Portable/$name/DuvantelCheck.exe" "$copy\" (HKEY_CLASSES_ROOT"
  if [[ $bits == 64 ]]; then
    echo "    walkthrough (the unpacked copy)"
    check "the walkthrough passes, under WoW64" walk "$portable\\DuvantelExample.exe"
  fi
  check "unregister-simulator.cmd succeeds" script "$bits" unregister
  check "the copy is gone" no_copy_anywhere
  check "no class is left in the 32-bit view" both_classes_in_view 32 ""
  check "nor in the 64-bit one" both_classes_in_view 64 ""

  echo "  from its own folder, beside a regsvr32.bat and a regsvr32.cmd"
  for planted in regsvr32.bat regsvr32.cmd; do
    printf '@echo planted>"%%~dp0%s.ran"\r\n@exit /b 0\r\n' "$planted" >"$drive/Portable/$name/$planted"
  done
  check "register-simulator.cmd succeeds" script_here "$bits" register
  check "both classes name the copy in the 32-bit view" both_classes_in_view 32 "$copy"
  check "unregister-simulator.cmd succeeds" script_here "$bits" unregister
  check "no class is left in the 32-bit view" both_classes_in_view 32 ""
  check "neither planted script ran" test ! -e "$drive/Portable/$name/regsvr32.bat.ran" -a ! -e "$drive/Portable/$name/regsvr32.cmd.ran"
  rm -f "$drive/Portable/$name"/regsvr32.*

  echo "  beside the real component registered for 32-bit programs"
  register_foreign 32 "$foreign_32" || exit 1
  check "register-simulator.cmd refuses" refused "$bits" register
  check "it names the registered DLL" says "$foreign_32"
  check "nothing is copied" no_copy_anywhere
  script "$bits" unregister
  check "unregister-simulator.cmd copies nothing either" no_copy_anywhere
  check "the stand-in's registration is as it was" both_classes_in_view 32 "$foreign_32"
  check "nothing in the 64-bit view" both_classes_in_view 64 ""
  unregister_foreign 32 || exit 1

  echo "  beside the real component registered only for 64-bit programs"
  register_foreign 64 "$foreign_64" || exit 1
  check "register-simulator.cmd succeeds" script "$bits" register
  check "both classes name the copy in the 32-bit view" both_classes_in_view 32 "$copy"
  check "the 64-bit registration is as it was" both_classes_in_view 64 "$foreign_64"
  check "DuvantelCheck passes, and names the 64-bit DLL as not the program's" \
    check_says 0 "$drive/Portable/$name/DuvantelCheck.exe" \
    "the 64-bit view names \"$foreign_64\", for 64-bit programs only"
  check "unregister-simulator.cmd succeeds" script "$bits" unregister
  check "no class is left in the 32-bit view" both_classes_in_view 32 ""
  check "the 64-bit registration is as it was" both_classes_in_view 64 "$foreign_64"
  check "the copy is gone" no_copy_anywhere
  unregister_foreign 64 || exit 1
  registry_snapshot cleaned || exit 1
  check "the registry is as before" same_as registry before cleaned
done

finish "the archive's scripts in a 64-bit prefix"
