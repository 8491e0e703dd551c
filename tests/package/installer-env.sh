# Sourced by the installer's tests that run beside installer_test.sh: the
# installer packed into the test's own folder, a fresh prefix and display of
# the test's own, and what they check the installation with.
# shellcheck shell=bash
source "$(dirname "${BASH_SOURCE[0]}")/../../tools/wine-env.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../tools/checks.sh"

stop_on_exit

version=$(read_version) || exit 1
work=$(mktemp -d "$BUILD_DIR/$(basename "$0" .sh).XXXXXX")
remove_on_exit "$work"
classes=('{5E3783CC-765B-4393-A6AA-7659099900F1}' '{6FDAAB02-A4D9-4FDC-9AC1-CAE639E8BAD0}')
stand_in='C:\Program Files\Duvantel\DuvantelModule.dll'
reader=$BUILD_DIR/tests/package/message_box_reader.exe
wizard=$BUILD_DIR/tests/package/installer_wizard.exe

# pack VERSION NAME: the installer of that version as $work/NAME.msi.
pack() {
  "$ROOT/tools/package" --version "$1" --into "$work/$2" --allow-dirty >/dev/null || return 1
  cp "$work/$2/DuvantelExample-$1.msi" "$work/$2.msi"
}

start_own_prefix() {
  prepare_own_prefix prefix || exit 1
  export WINEPREFIX=$prefix
  start_display || exit 1
  start_wineserver "$prefix"
  without_simulator_allowance
  drive=$prefix/drive_c
  # Wine's first programs in a prefix write settings of their own.
  wine cmd /c ver >/dev/null 2>&1
}

win() { winepath_of "$WINEPREFIX" "$1"; }

# msiexec without a user interface; its status is Windows Installer's.
msiexec_quiet() {
  wine msiexec "$@" /qn >/dev/null 2>&1
}

refused_quietly() {
  ! msiexec_quiet "$@"
}

# The DLL the class's InprocServer32 names (its default value), read
# through the registry export, whatever language reg prints in.
class_server() {
  local export=$work/class.reg
  rm -f "$export"
  wine regedit /E "$(win "$export")" "HKEY_CLASSES_ROOT\\CLSID\\$1\\InprocServer32" >/dev/null 2>&1
  [[ -f $export ]] || return 0
  iconv -f UTF-16LE -t UTF-8 "$export" | tr -d '\r' | sed -n 's/^@="\(.*\)"$/\1/p' | sed 's/\\\\/\\/g'
}

server_is() {
  local server
  server=$(class_server "$1")
  [[ $server == "$2" ]] || { echo "      $1 names \"$server\", not \"$2\""; return 1; }
}

no_class_names() {
  local class server
  for class in "${classes[@]}"; do
    server=$(class_server "$class")
    [[ ${server,,} == "${1,,}" ]] && { echo "      $class still names $server"; return 1; }
  done
  return 0
}

# Everything under the class's key, as an export, for comparing.
class_export() {
  local export=$work/class-all.reg
  rm -f "$export"
  wine regedit /E "$(win "$export")" "HKEY_CLASSES_ROOT\\CLSID\\$1" >/dev/null 2>&1
  [[ -f $export ]] && iconv -f UTF-16LE -t UTF-8 "$export" | tr -d '\r' | grep -v '^REGEDIT\|^Windows Registry'
}

# No value under either class, only keys (if any).
no_class_values() {
  local class values
  for class in "${classes[@]}"; do
    values=$(class_export "$class" | grep -v -e '^\[' -e '^$' -e 'Windows Registry Editor')
    [[ -z $values ]] || { echo "      $class still holds:"; sed 's/^/        /' <<<"$values"; return 1; }
  done
}

# register_stand_in CLASS [DLL]: the real component (or another DLL) registered.
register_stand_in() {
  wine reg add "HKCR\\CLSID\\$1\\InprocServer32" /ve /d "${2:-$stand_in}" /f >/dev/null 2>&1 &&
    wine reg add "HKCR\\CLSID\\$1\\InprocServer32" /v ThreadingModel /d Both /f >/dev/null 2>&1
}

# A value of the product's entry in Programs and Features.
uninstall_value() {
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | tr -d '\r' |
    awk -v name="$1" '/^HKEY/ { ours = 0 } $1 == "DisplayName" && $3 == "DuvantelExample" { ours = 1 }
                      ours && $1 == name { sub(/^ *[^ ]+ +REG_[A-Z_]+ +/, ""); print }'
}

uninstall_entries() {
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null |
    tr -d '\r' | grep -c -E '^ +DisplayName +REG_SZ +DuvantelExample$'
}

installed_version_is() {
  [[ $(uninstall_value DisplayVersion) == "$1" ]] ||
    { echo "      installed: \"$(uninstall_value DisplayVersion)\", not $1"; return 1; }
}

no_key_of_ours() {
  ! wine reg query 'HKLM\Software\DuvantelExample' >/dev/null 2>&1
}

# The features of the installed products as Windows Installer records them
# (its Features keys), one value a line.
feature_record() {
  { wine reg query 'HKLM\Software\Classes\Installer\Features' /s
    wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Installer\UserData\S-1-5-18\Products' /s
  } 2>/dev/null | tr -d '\r' | grep -E '^ +(Program|Simulator) +REG_'
}
