# Sourced by the installer tests that compare a whole prefix before and
# after: the registry and the C: drive as lines, and their comparison. They
# need $work, $drive and win(); $snapshot_wine names the Wine launcher whose
# regedit exports the registry (wine by default; wine64 exports both views
# of a 64-bit prefix).
# shellcheck shell=bash

# The whole registry, one line per value ("[key] name=value"), and one per
# key without values. Left out: Wine's device tree under HKLM\Hardware and
# HKLM\System and the desktop's Temporary System Parameters, which change as
# the display's devices and the desktop appear, and the empty keys Windows
# Installer makes for itself on its first installation (and those of the
# components an installation rolled back had, which Wine's leaves).
registry_snapshot() {
  local export=$work/$1.reg
  "${snapshot_wine:-wine}" regedit /E "$(win "$export")" >/dev/null 2>&1 || { echo "regedit /E failed" >&2; return 1; }
  iconv -f UTF-16LE -t UTF-8 "$export" | tr -d '\r' | sed -e ':a' -e '/\\$/N; s/\\\n *//; ta' |
    awk '/^\[/ { key = $0; print key; next } NF { print key " " $0 }' |
    grep -v -E '^\[HKEY_LOCAL_MACHINE\\(Hardware|System)\\|^\[HKEY_USERS\\[^]]*\\Software\\Wine\\Temporary System Parameters' |
    grep -v -x -E '\[HKEY_LOCAL_MACHINE\\Software\\Classes\\Installer(\\(Features|Products|UpgradeCodes))?\]' |
    grep -v -x -E '\[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Installer\\(UpgradeCodes|UserData(\\S-1-5-18(\\(Components|Products))?)?)\]' |
    grep -v -x -E '\[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-18\\Components\\[0-9A-F]{32}\]' \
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
