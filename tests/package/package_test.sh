#!/usr/bin/env bash
# tools/package itself, without Wine:
#
#  1. Every step is checked: with one of the commands it runs failing (a
#     stand-in of that name first on PATH), it ends with status 1 and the
#     reason, and leaves no package.
#  2. Reproducible: the same sources packed in another folder, with a build
#     of their own, give the same program, check and simulator and the same
#     ZIPs, byte for byte; nothing is signed unless asked.
#  3. The binaries carry the version resource, and are stripped, each with
#     a debug link to its symbols.
#  4. The installer's own actions in their places among Windows
#     Installer's.
#  5. A certificate without a password signs too.
set -uo pipefail
source "$(dirname "$0")/../../tools/wine-env.sh"
source "$(dirname "$0")/../tools/checks.sh"

stop_on_exit
version=$(read_version) || exit 1
name=DuvantelExample-$version
work=$(mktemp -d "$BUILD_DIR/package-test.XXXXXX")
remove_on_exit "$work"

# The packages' date, the same for both builds (the copy is no checkout).
SOURCE_DATE_EPOCH=$(git -C "$ROOT" log -1 --format=%ct) || exit 1
export SOURCE_DATE_EPOCH

echo "tools/package --version $version --into FOLDER"
"$ROOT/tools/package" --version "$version" --into "$work/here" >/dev/null || exit 1

# A command of the packing, failing: the stand-in says so and ends with 1.
fails_with() {
  local command=$1 into=$work/broken-$1 status
  mkdir -p "$work/shims-$command"
  printf '#!/bin/sh\necho "%s: failing, as the test wants" >&2\nexit 1\n' "$command" >"$work/shims-$command/$command"
  chmod +x "$work/shims-$command/$command"
  PATH=$work/shims-$command:$PATH "$ROOT/tools/package" --version "$version" --into "$into" \
    >"$work/out" 2>"$work/err"
  status=$?
  (( status == 1 )) || { echo "      status $status, not 1"; sed 's/^/      /' "$work/err"; return 1; }
  grep -q '^tools/package: ' "$work/err" || { echo "      no reason given:"; sed 's/^/      /' "$work/err"; return 1; }
  sed -n 's/^\(tools\/package: .*\)/      \1/p' "$work/err"
  [[ -z $(find "$into" -name '*.zip' -o -name '*.msi' 2>/dev/null) ]] || { echo "      a package is left"; return 1; }
}

echo "a step that fails"
for command in cp sed i686-w64-mingw32-objcopy wixl msiinfo msibuild touch chmod zip; do
  check "$command failing: status 1, the reason, no package" fails_with "$command"
done

echo "the same sources in another folder, built there"
copy=$work/elsewhere/DuvantelExample
mkdir -p "$copy"
(cd "$ROOT" && git ls-files -z --cached --others --exclude-standard | tar --null -T - --ignore-failed-read -cf - 2>/dev/null) |
  tar -xf - -C "$copy" || exit 1
BUILD_DIR=$copy/build "$copy/tools/package" --version "$version" --into "$work/there" >/dev/null || exit 1

same_file() {
  cmp "$work/here/$1" "$work/there/$1" >/dev/null || { echo "      $1 differs"; return 1; }
}
same_entry() {
  cmp <(unzip -p "$work/here/$name.zip" "$name/$1") <(unzip -p "$work/there/$name.zip" "$name/$1") >/dev/null ||
    { echo "      $1 differs"; return 1; }
}
for binary in DuvantelExample.exe DuvantelCheck.exe DuvantelSimulator.dll; do
  check "$binary is the same, byte for byte" same_entry "$binary"
done
check "$name.zip is the same, byte for byte" same_file "$name.zip"
check "$name-symbols.zip is the same, byte for byte" same_file "$name-symbols.zip"

echo "the binaries in $name.zip"
unzip -q "$work/here/$name.zip" -d "$work/unpacked" || exit 1
unzip -q "$work/here/$name-symbols.zip" -d "$work/unpacked" || exit 1
stripped_with_link() {
  local binary=$work/unpacked/$name/$1 sections
  sections=$(i686-w64-mingw32-objdump -h "$binary") || return 1
  ! grep -q -E ' \.debug_' <<<"$sections" || { echo "      $1 has debugging sections"; return 1; }
  grep -q ' \.gnu_debuglink ' <<<"$sections" || { echo "      $1 has no debug link"; return 1; }
  i686-w64-mingw32-objcopy --dump-section .gnu_debuglink="$work/link" "$binary" "$work/dumped" 2>/dev/null &&
    grep -q -a -F "$1.debug" "$work/link" || { echo "      $1's debug link does not name $1.debug"; return 1; }
  i686-w64-mingw32-objdump -h "$binary.debug" | grep -q ' \.debug_info ' ||
    { echo "      $1.debug holds no debugging information"; return 1; }
}
not_signed() {
  ! osslsigncode extract-signature -in "$work/unpacked/$name/$1" -out "$work/signature" >/dev/null 2>&1
}
# The version resource, as windres reads it back: the version of
# res/version.h, in both numbers and both strings.
has_version() {
  local resources expected=${version//./, }
  resources=$(i686-w64-mingw32-windres -i "$work/unpacked/$name/$1" -O rc 2>/dev/null) || return 1
  grep -q -x " FILEVERSION $expected" <<<"$resources" && grep -q -x " PRODUCTVERSION $expected" <<<"$resources" &&
    grep -q -F "VALUE \"FileVersion\", \"$expected\"" <<<"$resources" &&
    grep -q -F "VALUE \"ProductVersion\", \"$expected\"" <<<"$resources" ||
    { echo "      no version resource of $expected"; return 1; }
}
for binary in DuvantelExample.exe DuvantelCheck.exe DuvantelSimulator.dll; do
  check "$binary has the version resource of $version" has_version "$binary"
  check "$binary is stripped, linked to $binary.debug in the symbols ZIP" stripped_with_link "$binary"
  check "$binary is not signed" not_signed "$binary"
done

# Where the installer's own actions sit among Windows Installer's: what
# Wine's msiexec, which has no MigrateFeatureStates, cannot show.
echo "$name.msi: the order of its actions"
sequence_number() {
  msiinfo export "$work/here/$name.msi" "$1" | tr -d '\r' | awk -F'\t' -v action="$2" '$1 == action { print $3 }'
}
runs_between() {
  local sequence=$1 before=$2 action=$3 after=$4 a b c
  a=$(sequence_number "$sequence" "$before") b=$(sequence_number "$sequence" "$action")
  c=$(sequence_number "$sequence" "$after")
  [[ -n $a && -n $b && -n $c ]] && (( a < b && b < c )) || { echo "      $before $a, $action $b, $after $c"; return 1; }
}
check "the simulator is refused once the feature states are final: after MigrateFeatureStates, before InstallValidate" \
  runs_between InstallExecuteSequence MigrateFeatureStates RefuseSimulator InstallValidate
check "the remembered folder is taken after AppSearch, before costing" \
  runs_between InstallExecuteSequence AppSearch UseRememberedDir CostFinalize
check "the classes without the DLL are cleaned after the DLL unregisters itself, before its file goes" \
  runs_between InstallExecuteSequence SelfUnregModules ForgetModuleClass RemoveFiles
check "the wizard starts after the feature states are known, before the installation" \
  runs_between InstallUISequence MigrateFeatureStates WelcomeDlg ExecuteAction

echo "tools/package --sign with a certificate without a password"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=DuvantelExample test signer" \
  -addext extendedKeyUsage=codeSigning -keyout "$work/signer.key" -out "$work/signer.pem" >/dev/null 2>&1 &&
  openssl pkcs12 -export -inkey "$work/signer.key" -in "$work/signer.pem" -passout pass: \
    -out "$work/signer.pfx" || { echo "cannot make a certificate" >&2; exit 1; }
pack_signed() {
  env -u DUVANTEL_SIGN_PASSWORD "$ROOT/tools/package" --version "$version" --into "$work/signed" \
    --sign "$work/signer.pfx" >/dev/null
}
check "the packing succeeds" pack_signed
signed_entry() {
  unzip -p "$work/signed/$name.zip" "$name/$1" >"$work/entry" &&
    osslsigncode verify -in "$work/entry" -CAfile "$work/signer.pem" >/dev/null 2>&1
}
check "DuvantelExample.exe's signature verifies" signed_entry DuvantelExample.exe

finish "package test"
