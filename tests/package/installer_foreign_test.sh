#!/usr/bin/env bash
# Another program's registration of the component's classes, and what a
# person who runs the installer elevated may give it on the command line,
# in a fresh Wine prefix of this test's own. Whatever is given, the
# installer (running as SYSTEM for its removal's actions) leaves every key
# of another program's class byte for byte as it was, compared as regedit
# exports it:
#
#  1. Every property the installer computes for itself or reads from the
#     registry, set on the command line to the foreign registration's own
#     path (a table, the names this and earlier builds used): installing
#     the simulator is refused; removing the program installed without it
#     leaves the class.
#  2. A table of shapes of another program's class that name no DLL in a
#     plain string (another value type, only a ThreadingModel, only a
#     LocalServer32, TreatAs, ProgID, ...), which the installer's searches
#     cannot see: installing the simulator fails (the DLL refuses, and the
#     installation is rolled back); installing the program alone and
#     removing it leaves the class. In English, French and German (reg
#     and msiexec then speak that language).
set -uo pipefail
source "$(dirname "$0")/installer-env.sh"

echo "tools/package: $version"
pack "$version" product || exit 1
start_own_prefix
msi=$(win "$work/product.msi")
foreign_dir='C:\Foreign\'
foreign_dll=${foreign_dir}DuvantelSimulator.dll
module=${classes[0]} runtime=${classes[1]}

save_class() { class_export "$1" >"$work/$2.class"; }
class_as_saved() {
  diff -u "$work/$2.class" <(class_export "$1") >"$work/diff" || { sed 's/^/      /' "$work/diff"; return 1; }
}
remove_classes() {
  local class
  for class in "${classes[@]}"; do
    wine reg delete "HKLM\\Software\\Classes\\CLSID\\$class" /f >/dev/null 2>&1
  done
  return 0
}
nothing_installed() {
  [[ ! -e $drive/Program\ Files/DuvantelExample && $(uninstall_entries) == 0 ]]
}

# Another copy of the simulator, named as ours, registered for the module.
register_foreign_copy() {
  wine reg add "HKLM\\Software\\Classes\\CLSID\\$module\\InprocServer32" /ve /d "$foreign_dll" /f >/dev/null 2>&1 &&
    wine reg add "HKLM\\Software\\Classes\\CLSID\\$module\\InprocServer32" /v ThreadingModel /d Apartment /f \
      >/dev/null 2>&1
}

# NAME=VALUE ...: what a command line may set; the installer's own names,
# and those of earlier builds.
command_lines=(
  "OWN_SERVER=$foreign_dll"
  "SIMULATOR_SERVER=$foreign_dll"
  "MODULE_SERVER=$foreign_dll"
  "RUNTIME_SERVER=$foreign_dll"
  "MODULE_SERVER_32=$foreign_dll"
  "RUNTIME_SERVER_32=$foreign_dll"
  "FOREIGN_MODULE= FOREIGN_RUNTIME="
  "REMEMBERED_DIR=$foreign_dir REMEMBERED_SIMULATOR=1"
  "OWNSERVER=$foreign_dll"
  "MODULESERVER=$foreign_dll"
  "REMEMBEREDDIR=$foreign_dir REMEMBEREDSIMULATOR=1"
)

for line in "${command_lines[@]}"; do
  read -r -a properties <<<"$line"
  echo "another copy registered for $module; $line on the command line"
  register_foreign_copy || exit 1
  save_class "$module" foreign
  check "msiexec /i ADDLOCAL=Simulator $line /qn is refused" \
    refused_quietly /i "$msi" ADDLOCAL=Simulator "${properties[@]}"
  check "nothing is installed" nothing_installed
  check "the class is byte for byte as it was" class_as_saved "$module" foreign
  check "msiexec /i ADDLOCAL=Program /qn succeeds" msiexec_quiet /i "$msi" ADDLOCAL=Program
  check "msiexec /x $line /qn succeeds" msiexec_quiet /x "$msi" "${properties[@]}"
  check "the class is byte for byte as it was" class_as_saved "$module" foreign
  remove_classes
done

# NAME and the reg add arguments that make it, a shape a line: KEY|ARGUMENTS
# with KEY under the class.
shapes=(
  "a REG_MULTI_SZ server|InprocServer32|/ve /t REG_MULTI_SZ /d C:\\Foreign\\RealModule.dll"
  "a REG_BINARY server|InprocServer32|/ve /t REG_BINARY /d 43003a005c00"
  "an InprocServer32 with only ThreadingModel|InprocServer32|/v ThreadingModel /d Both"
  "an empty server|InprocServer32|/ve /d \"\""
  "LocalServer32 only|LocalServer32|/ve /d C:\\Foreign\\RealModule.exe"
  "InprocHandler32 only|InprocHandler32|/ve /d ole32.dll"
  "TreatAs only|TreatAs|/ve /d {00000000-0000-0000-C000-000000000046}"
  "ProgID only|ProgID|/ve /d Duvantel.Module.1"
  "an AppID||/v AppID /d {5E3783CC-765B-4393-A6AA-7659099900F1}"
)

for locale in C.UTF-8 fr_FR.UTF-8 de_DE.UTF-8; do
use_wine_language "$locale" || exit 1
for row in "${shapes[@]}"; do
  IFS='|' read -r name key arguments <<<"$row"
  eval "reg_arguments=($arguments)"
  echo "$locale: another program's class: $name, for $module"
  wine reg add "HKLM\\Software\\Classes\\CLSID\\$module${key:+\\$key}" "${reg_arguments[@]}" /f >/dev/null 2>&1 ||
    { fail "reg add for $name"; continue; }
  save_class "$module" shape
  check "msiexec /i ADDLOCAL=Simulator /qn is refused" refused_quietly /i "$msi" ADDLOCAL=Simulator
  check "nothing is installed" nothing_installed
  check "the class is byte for byte as it was" class_as_saved "$module" shape
  check "msiexec /i ADDLOCAL=Program /qn succeeds" msiexec_quiet /i "$msi" ADDLOCAL=Program
  check "msiexec /x /qn succeeds" msiexec_quiet /x "$msi"
  check "the class is byte for byte as it was" class_as_saved "$module" shape
  check "nothing is installed" nothing_installed
  remove_classes
done
done

finish "installer foreign test"
