#!/usr/bin/env bash
# tools/package itself, without Wine:
#
#  1. Bad input is refused with the reason, the usage and status 2 before
#     anything is built: a SOURCE_DATE_EPOCH that is no number or outside
#     the dates a ZIP and a PE header hold, a tree with uncommitted changes
#     or none at all without --allow-dirty, --timestamp without --sign or
#     with no URL, and a certificate that has expired, is not valid yet, is
#     not for code signing or cannot be read.
#  2. Every step is checked: with one of the commands it runs failing (a
#     stand-in of that name first on PATH), it ends with status 1 and the
#     reason, and leaves no package. --into DIR leaves what DIR held alone.
#  3. Reproducible: the same sources packed in another clone, with a build
#     of their own, give the same program, check and simulator and the same
#     ZIPs, byte for byte; nothing is signed unless asked.
#  4. The binaries carry the version resource (the check and the simulator
#     with the company and this tree's commit), are stripped, each with a
#     debug link to its symbols, whose file names resolve from the source
#     root; both packages carry the licence. --version stamps the binaries
#     too.
#  5. Signing: a certificate without a password signs, and the signatures
#     verify; --timestamp reaches the signer's command line for every
#     signature, and a signature that does not verify fails the packing.
#  6. The installer's own actions in their places among Windows
#     Installer's; its tables pass the table check, and a copy with a
#     broken reference fails it.
#  7. The binaries in the ZIP and in the MSI meet the hardening rules
#     (tools/devtools/check-hardening).
set -uo pipefail
source "$(dirname "$0")/../../tools/wine-env.sh"
source "$(dirname "$0")/../tools/checks.sh"

stop_on_exit
version=$(read_version) || exit 1
name=DuvantelExample-$version
work=$(mktemp -d "$BUILD_DIR/package-test.XXXXXX")
remove_on_exit "$work"

# The packages' date, the same for both builds.
SOURCE_DATE_EPOCH=$(git -C "$ROOT" log -1 --format=%ct) || exit 1
export SOURCE_DATE_EPOCH
# What the binaries must name: this tree's commit, marked when it has
# changes (the test runs in a working tree as well as in a fresh clone).
commit=$(git -C "$ROOT" rev-parse HEAD) || exit 1
[[ -z $(git -C "$ROOT" status --porcelain) ]] || commit+=", modified"

# Certificates, each with its key in a PKCS#12 file without a password:
# NAME FROM UNTIL EXTENSIONS (openssl ca's dates, an x509v3 line or none).
make_certificate() {
  local name=$1 from=$2 until=$3 extensions=$4 ca=$work/ca-$1
  mkdir -p "$ca" && : >"$ca/index.txt" && echo 01 >"$ca/serial" &&
    printf '[ca]\ndefault_ca = own\n[own]\ndatabase = %s/index.txt\nnew_certs_dir = %s\nserial = %s/serial\ndefault_md = sha256\npolicy = any\nx509_extensions = usage\n[any]\ncommonName = supplied\n[usage]\n%s\n' \
      "$ca" "$ca" "$ca" "$extensions" >"$ca/ca.cnf" &&
    openssl req -new -newkey rsa:2048 -nodes -subj "/CN=DuvantelExample test signer $name" \
      -keyout "$work/$name.key" -out "$ca/request.csr" >/dev/null 2>&1 &&
    openssl ca -batch -config "$ca/ca.cnf" -selfsign -keyfile "$work/$name.key" -in "$ca/request.csr" \
      -startdate "$from" -enddate "$until" -out "$work/$name.pem" >/dev/null 2>&1 &&
    openssl pkcs12 -export -inkey "$work/$name.key" -in "$work/$name.pem" -passout pass: -out "$work/$name.pfx" ||
    { echo "cannot make the certificate $name" >&2; exit 1; }
}
year=$(date -u +%Y)
make_certificate signer "$((year - 1))0101000000Z" "$((year + 1))1231000000Z" "extendedKeyUsage = codeSigning"
make_certificate expired "$((year - 2))0101000000Z" "$((year - 1))0101000000Z" "extendedKeyUsage = codeSigning"
make_certificate future "$((year + 1))0101000000Z" "$((year + 2))0101000000Z" "extendedKeyUsage = codeSigning"
make_certificate server "$((year - 1))0101000000Z" "$((year + 1))1231000000Z" "extendedKeyUsage = serverAuth"
make_certificate plain "$((year - 1))0101000000Z" "$((year + 1))1231000000Z" "basicConstraints = CA:FALSE"

# A clone of this commit with this tree's changes over it: the same
# sources, naming the same commit, marked the same way.
copy_of_tree() {
  git clone -q --no-checkout --shared "$ROOT" "$1" &&
    git -C "$1" checkout -q --detach "$(git -C "$ROOT" rev-parse HEAD)" || return 1
  (cd "$ROOT" && git ls-files -z --cached --others --exclude-standard | tar --null -T - --ignore-failed-read -cf - 2>/dev/null) |
    tar -xf - -C "$1" || return 1
  (cd "$ROOT" && git ls-files -z --deleted) | (cd "$1" && xargs -0 -r rm -f)
}
# Trees for the refusals: this tree's sources committed in a clone, then
# one with a change and one with a file git does not know; and the sources
# alone, no checkout (inside this one's build folder, which must not count).
for tree in changed untracked; do
  copy_of_tree "$work/$tree" && git -C "$work/$tree" add -A &&
    git -C "$work/$tree" -c user.name=test -c user.email=test@localhost commit -q --allow-empty -m "the tree under test" ||
    exit 1
done
echo "// a change" >>"$work/changed/app/ExampleApp.cpp"
echo "a note" >"$work/untracked/notes.txt"
mkdir -p "$work/exported" &&
  (cd "$ROOT" && git ls-files -z --cached --others --exclude-standard | tar --null -T - --ignore-failed-read -cf - 2>/dev/null) |
  tar -xf - -C "$work/exported" || exit 1

echo "refused before anything is built"
# Each case: the environment, the tree, the arguments, a text the refusal
# must contain. Signing cases pass --allow-dirty, so that only the
# certificate is judged.
cases=(
  "SOURCE_DATE_EPOCH=abc" "$ROOT" "--allow-dirty" "SOURCE_DATE_EPOCH=abc is not a number of seconds since 1970"
  "SOURCE_DATE_EPOCH=99999999999" "$ROOT" "--allow-dirty" "SOURCE_DATE_EPOCH=99999999999 is out of range"
  "SOURCE_DATE_EPOCH=4294967296" "$ROOT" "--allow-dirty" "SOURCE_DATE_EPOCH=4294967296 is out of range"
  "SOURCE_DATE_EPOCH=100" "$ROOT" "--allow-dirty" "SOURCE_DATE_EPOCH=100 is out of range"
  "" "$work/changed" "" "the tree has changes that are not committed"
  "" "$work/untracked" "" "the tree has changes that are not committed"
  "" "$work/exported" "" "is not a git checkout"
  "" "$ROOT" "--allow-dirty --timestamp http://timestamp.invalid/" "--timestamp goes with --sign"
  "" "$ROOT" "--allow-dirty --sign $work/signer.pfx --timestamp ftp://timestamp.invalid/" "is not an http:// or https:// URL"
  "" "$ROOT" "--allow-dirty --sign $work/expired.pfx" "the certificate expired on"
  "" "$ROOT" "--allow-dirty --sign $work/future.pfx" "the certificate is not valid before"
  "" "$ROOT" "--allow-dirty --sign $work/server.pfx" "not for code signing (its extended key usage: TLS Web Server Authentication)"
  "" "$ROOT" "--allow-dirty --sign $work/plain.pfx" "not for code signing (it names no extended key usage)"
  "DUVANTEL_SIGN_PASSWORD=wrong" "$ROOT" "--allow-dirty --sign $work/signer.pfx" "cannot read a certificate with its key"
)
refused() {
  local environment=$1 tree=$2 arguments=$3 reason=$4 never=$work/never-$5 status
  # shellcheck disable=SC2086
  env $environment BUILD_DIR="$never" "$tree/tools/package" $arguments --version "$version" --into "$work/refused" \
    >"$work/out" 2>"$work/err"
  status=$?
  sed -n 's/^\(tools\/package: .*\)/      \1/p' "$work/err"
  (( status == 2 )) || { echo "      status $status, not 2"; sed 's/^/      /' "$work/err"; return 1; }
  grep -q -F -- "$reason" "$work/err" || { echo "      no reason \"$reason\""; return 1; }
  grep -q '^usage: tools/package ' "$work/err" || { echo "      no usage"; return 1; }
  [[ ! -e $never && ! -e $work/refused ]] || { echo "      it made $never or $work/refused"; rm -rf "$never" "$work/refused"; return 1; }
}
for ((i = 0; i < ${#cases[@]}; i += 4)); do
  check "${cases[i]:+${cases[i]} }${cases[i + 2]:-(no arguments)} in ${cases[i + 1]#"$work/"}: refused" \
    refused "${cases[i]}" "${cases[i + 1]}" "${cases[i + 2]}" "${cases[i + 3]}" "$i"
done

# Leading zeros do not make a date out of range.
accepted_epoch() {
  SOURCE_DATE_EPOCH=00000000000315532800 "$ROOT/tools/package" --version "$version" --into "$work/epoch" \
    --allow-dirty >/dev/null 2>"$work/err" || { sed 's/^/      /' "$work/err"; return 1; }
  # The listing whole before it is searched: grep -q ends at the first
  # match, and unzip, writing on, would then end on SIGPIPE (pipefail).
  local listing
  listing=$(TZ=UTC unzip -l "$work/epoch/$name.zip") && grep -q ' 1980-01-01 00:00 ' <<<"$listing" ||
    { echo "      the ZIP's entries are not dated 1980-01-01"; return 1; }
}
check "SOURCE_DATE_EPOCH=00000000000315532800 (1980, with leading zeros) is accepted" accepted_epoch

echo "tools/package --version $version --into FOLDER, FOLDER holding files of its own"
mkdir -p "$work/here/work" || exit 1
echo "the user's" >"$work/here/work/keep.txt"
echo "the user's" >"$work/here/other.txt"
"$ROOT/tools/package" --version "$version" --into "$work/here" --allow-dirty >/dev/null || exit 1
check "what FOLDER held is still there" test -f "$work/here/work/keep.txt" -a -f "$work/here/other.txt"
check "nothing is left of the packing's own work folder" \
  test -z "$(find "$work/here" -mindepth 1 -maxdepth 1 -name ".$name.*")"

# A command of the packing, failing: the stand-in says so and ends with 1.
fails_with() {
  local command=$1 into=$work/broken-$1 status
  mkdir -p "$work/shims-$command"
  printf '#!/bin/sh\necho "%s: failing, as the test wants" >&2\nexit 1\n' "$command" >"$work/shims-$command/$command"
  chmod +x "$work/shims-$command/$command"
  PATH=$work/shims-$command:$PATH "$ROOT/tools/package" --version "$version" --into "$into" --allow-dirty \
    >"$work/out" 2>"$work/err"
  status=$?
  (( status == 1 )) || { echo "      status $status, not 1"; sed 's/^/      /' "$work/err"; return 1; }
  grep -q '^tools/package: ' "$work/err" || { echo "      no reason given:"; sed 's/^/      /' "$work/err"; return 1; }
  sed -n 's/^\(tools\/package: .*\)/      \1/p' "$work/err"
  [[ -z $(find "$into" -name '*.zip' -o -name '*.msi' 2>/dev/null) ]] || { echo "      a package is left"; return 1; }
}

echo "a step that fails"
for command in i686-w64-mingw32-objcopy wixl msiinfo msibuild zip; do
  check "$command failing: status 1, the reason, no package" fails_with "$command"
done

echo "the same sources in another clone, built there"
copy=$work/elsewhere/DuvantelExample
copy_of_tree "$copy" || exit 1
BUILD_DIR=$copy/build "$copy/tools/package" --version "$version" --into "$work/there" --allow-dirty >/dev/null || exit 1

same_file() {
  cmp "$work/here/$1" "$work/there/$1" >/dev/null || { echo "      $1 differs"; return 1; }
}
same_entry() {
  cmp <(unzip -p "$work/here/$name.zip" "$name/$1") <(unzip -p "$work/there/$name.zip" "$name/$1") >/dev/null ||
    { echo "      $1 differs"; return 1; }
}
for binary in DuvantelExample.exe DuvantelCheck.exe DuvantelSimulator.dll SimulatorRegistration.exe; do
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
  sections=$(i686-w64-mingw32-objdump -h "$binary.debug") && grep -q ' \.debug_info ' <<<"$sections" ||
    { echo "      $1.debug holds no debugging information"; return 1; }
}
# Our compile units (those with a relative folder; the toolchain's libraries
# name their builders' absolute ones): the folder is ".", and the file
# exists at that path from the source root.
debug_paths_resolve() {
  local units folder file bad=0 ours=0
  units=$(i686-w64-mingw32-objdump --dwarf=info "$work/unpacked/$name/$1.debug" 2>/dev/null |
    awk '/DW_TAG_compile_unit/ { unit = 1; file = ""; next }
         unit && /DW_AT_name/ { file = $NF }
         unit && /DW_AT_comp_dir/ { print $NF "\t" file; unit = 0 }') || return 1
  while IFS=$'\t' read -r folder file; do
    [[ $folder == /* ]] && continue
    ours=$((ours + 1))
    [[ $folder == . && -f $ROOT/$file ]] && continue
    (( bad++ < 3 )) && echo "      $folder/$file does not resolve from the source root"
  done <<<"$units"
  (( ours > 0 )) || { echo "      no compile unit of ours"; return 1; }
  (( bad == 0 ))
}
not_signed() {
  ! osslsigncode extract-signature -in "$work/unpacked/$name/$1" -out "$work/signature" >/dev/null 2>&1
}
# The version resource, as windres reads it back: the version in both
# numbers and both strings; the check's and the simulator's product version
# names the commit, and their company is named. The program's version
# resource is its own, unchanged.
has_version() {
  local binary=$1 expected=$2 product=$3 resources
  resources=$(i686-w64-mingw32-windres -i "$binary" -O rc 2>/dev/null) || return 1
  grep -q -x " FILEVERSION $expected" <<<"$resources" && grep -q -x " PRODUCTVERSION $expected" <<<"$resources" &&
    grep -q -F "VALUE \"FileVersion\", \"$expected\"" <<<"$resources" &&
    grep -q -x -F "      VALUE \"ProductVersion\", \"$product\"" <<<"$resources" ||
    { echo "      no version resource of $expected, product version \"$product\":"
      grep -E 'VERSION|VALUE "ProductVersion"' <<<"$resources" | sed 's/^/      /'; return 1; }
  [[ $product == "$expected" ]] || grep -q -F 'VALUE "CompanyName", "The DuvantelExample developers"' <<<"$resources" ||
    { echo "      no company name"; return 1; }
}
numbers=${version//./, }
for binary in DuvantelExample.exe DuvantelCheck.exe DuvantelSimulator.dll SimulatorRegistration.exe; do
  product="$numbers (commit $commit)"
  [[ $binary == DuvantelExample.exe ]] && product=$numbers
  check "$binary has the version resource of $version, product version \"$product\"" \
    has_version "$work/unpacked/$name/$binary" "$numbers" "$product"
  check "$binary is stripped, linked to $binary.debug in the symbols ZIP" stripped_with_link "$binary"
  check "$binary's debugging information names files that resolve from the source root" debug_paths_resolve "$binary"
  check "$binary is not signed" not_signed "$binary"
done
# The headers, as a security review reads them (tools/devtools/check-hardening,
# docs/security.md), on the binaries of both packages; the symbols ZIP
# shows the stack protector linked in.
hardened() {
  "$ROOT/tools/devtools/check-hardening" --symbols "$work/unpacked/$name/$(basename "$1").debug" "$1" >"$work/hardening" ||
    { grep -v '^ok' "$work/hardening" | sed 's/^/      /'; return 1; }
}
mkdir -p "$work/extracted" && msiextract -C "$work/extracted" "$work/here/$name.msi" >/dev/null || exit 1
for binary in DuvantelExample.exe DuvantelCheck.exe DuvantelSimulator.dll; do
  check "$binary in $name.zip meets the hardening rules" hardened "$work/unpacked/$name/$binary"
  installed=$(find "$work/extracted" -type f -name "$binary" | head -n 1)
  check "$binary in $name.msi meets the hardening rules" hardened "${installed:-$work/extracted/$binary}"
done
check "SimulatorRegistration.exe in $name.zip meets the hardening rules" \
  hardened "$work/unpacked/$name/SimulatorRegistration.exe"
check "the ZIP holds LICENSE, the repository's" \
  cmp <(tr -d '\r' <"$work/unpacked/$name/LICENSE") "$ROOT/LICENSE"
check "the installer holds LICENSE" grep -q -P '^LICENSE\t' <(msiinfo export "$work/here/$name.msi" File | tr -d '\r')
# The File table's Version of each binary, as its version resource has it
# (wixl leaves it empty), so that a repair replaces a changed binary.
file_version_is() {
  msiinfo export "$work/here/$name.msi" File | tr -d '\r' |
    awk -F'\t' -v file="$1" -v version="$2" '$1 == file && $5 == version { found = 1 } END { exit !found }'
}
for binary in DuvantelExample.exe DuvantelCheck.exe DuvantelSimulator.dll; do
  check "the installer's File table gives $binary the version $version" file_version_is "$binary" "$version"
done
check "the installation folder has an access list of its own (MsiLockPermissionsEx)" \
  grep -q -P '^InstallFolderLock\tINSTALLDIR\tCreateFolder\tD:PAI\(A;OICI;FA;;;BA\)\(A;OICI;FA;;;SY\)\(A;OICI;0x1200a9;;;BU\)' \
  <(msiinfo export "$work/here/$name.msi" MsiLockPermissionsEx | tr -d '\r')
# What runs as SYSTEM runs from the system folder, by a full path; and
# nothing the installer computes is a public property the command line
# could set (its searches set only mixed-case ones).
check "every program the installer runs is run from SystemFolder, by its full path" \
  awk -F'\t' 'NR > 3 && int($2) % 64 == 34 && !($3 == "SystemFolder" && $4 ~ /^"\[SystemFolder\][a-z0-9]+\.exe"/) { bad = 1; print "      " $0 } END { exit bad }' \
  <(msiinfo export "$work/here/$name.msi" CustomAction | tr -d '\r')
check "every property the searches set is private" \
  awk -F'\t' 'NR > 3 && $1 !~ /[a-z]/ { bad = 1; print "      " $1 } END { exit bad }' \
  <(msiinfo export "$work/here/$name.msi" AppSearch | tr -d '\r')

later=${version%.*}.$(( ${version##*.} + 1 ))
echo "tools/package --version $later: the binaries are stamped too"
"$ROOT/tools/package" --version "$later" --into "$work/later" --allow-dirty >/dev/null || exit 1
unzip -q "$work/later/DuvantelExample-$later.zip" -d "$work/later-unpacked" || exit 1
for binary in DuvantelExample.exe DuvantelCheck.exe DuvantelSimulator.dll SimulatorRegistration.exe; do
  product="${later//./, } (commit $commit)"
  [[ $binary == DuvantelExample.exe ]] && product=${later//./, }
  check "$binary has the version resource of $later" \
    has_version "$work/later-unpacked/DuvantelExample-$later/$binary" "${later//./, }" "$product"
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
  runs_between InstallExecuteSequence UnregisterSimulator ForgetModuleServer RemoveFiles
check "the unregistration's rollback is scheduled before it" \
  runs_between InstallExecuteSequence InstallValidate ReregisterSimulatorOnRollback UnregisterSimulator
check "the simulator is registered after its file is installed, its rollback first" \
  runs_between InstallExecuteSequence InstallFiles UnregisterSimulatorOnRollback RegisterSimulator
check "and before the installation's end" \
  runs_between InstallExecuteSequence UnregisterSimulatorOnRollback RegisterSimulator InstallFinalize
check "the wizard starts after the feature states are known, before the installation" \
  runs_between InstallUISequence MigrateFeatureStates WelcomeDlg ExecuteAction

# The table check that tools/package runs (tools/devtools/msi_check.py)
# passes the installer and fails a copy with one broken reference.
echo "$name.msi: the table check"
check "the installer passes it" /usr/bin/python3 "$ROOT/tools/devtools/msi_check.py" "$work/here/$name.msi"
broken_reference() {
  cp "$work/here/$name.msi" "$work/broken.msi" &&
    msiinfo export "$work/broken.msi" ControlEvent | tr -d '\r' |
    sed 's/\tSpawnDialog\tCancelDlg\t/\tSpawnDialog\tCancelDialog\t/' >"$work/ControlEvent.idt" &&
    msibuild "$work/broken.msi" -i "$work/ControlEvent.idt" || return 1
  ! /usr/bin/python3 "$ROOT/tools/devtools/msi_check.py" "$work/broken.msi" >"$work/findings" &&
    grep -q '^ICE44: .*SpawnDialog names CancelDialog, which is no dialog' "$work/findings" ||
    { sed 's/^/      /' "$work/findings"; return 1; }
}
check "a copy whose Cancel buttons open a dialog that does not exist fails it, naming ICE44" broken_reference

echo "tools/package --sign with a certificate without a password"
pack_signed() {
  env -u DUVANTEL_SIGN_PASSWORD "$ROOT/tools/package" --version "$version" --into "$work/signed" \
    --sign "$work/signer.pfx" --allow-dirty >/dev/null
}
check "the packing succeeds" pack_signed
signed_entry() {
  unzip -p "$work/signed/$name.zip" "$name/$1" >"$work/entry" &&
    osslsigncode verify -in "$work/entry" -CAfile "$work/signer.pem" >/dev/null 2>&1
}
check "DuvantelExample.exe's signature verifies" signed_entry DuvantelExample.exe

# The signer, a stand-in on PATH that writes down its command lines, signs
# by copying, and answers verify with the status in STAND_IN_VERIFY.
mkdir -p "$work/signer-shim"
cat >"$work/signer-shim/osslsigncode" <<'SHIM'
#!/bin/sh
echo "$*" >>"$STAND_IN_LOG"
case $1 in
  sign)
    cat >/dev/null
    while [ $# -gt 0 ]; do
      case $1 in -in) in=$2; shift ;; -out) out=$2; shift ;; esac
      shift
    done
    cp "$in" "$out" ;;
  verify)
    [ "$STAND_IN_VERIFY" = 0 ] || echo "certificate has expired (the stand-in's answer)"
    exit "$STAND_IN_VERIFY" ;;
esac
SHIM
chmod +x "$work/signer-shim/osslsigncode"
pack_with_stand_in() {
  env -u DUVANTEL_SIGN_PASSWORD PATH="$work/signer-shim:$PATH" STAND_IN_LOG="$work/signer.log" STAND_IN_VERIFY="$1" \
    "$ROOT/tools/package" --version "$version" --into "$work/stand-in-$1" --sign "$work/signer.pfx" \
    --timestamp http://timestamp.invalid/rfc3161 --allow-dirty >"$work/out" 2>"$work/err"
}
: >"$work/signer.log"
echo "tools/package --sign --timestamp URL, with a stand-in signer"
check "the packing succeeds" pack_with_stand_in 0
timestamped() {
  local signs
  signs=$(grep -c '^sign ' "$work/signer.log")
  (( signs == 5 )) || { echo "      $signs signatures, not 5 (four binaries and the installer)"; return 1; }
  (( $(grep '^sign ' "$work/signer.log" | grep -c -F -- '-ts http://timestamp.invalid/rfc3161 ') == signs )) ||
    { echo "      not every signature is timestamped:"; sed 's/^/      /' "$work/signer.log"; return 1; }
  ! grep '^sign ' "$work/signer.log" | grep -q -F -- '-time ' ||
    { echo "      a signing time is given beside the server's"; return 1; }
  (( $(grep -c '^verify ' "$work/signer.log") == signs )) || { echo "      not every signature is verified"; return 1; }
}
check "every signature goes to the time-stamp server and is verified" timestamped
refused_signature() {
  ! pack_with_stand_in 1 && grep -q 'does not verify' "$work/err" &&
    [[ -z $(find "$work/stand-in-1" -name '*.zip' -o -name '*.msi' 2>/dev/null) ]] ||
    { sed 's/^/      /' "$work/err"; return 1; }
}
check "a signature that does not verify fails the packing, and leaves no package" refused_signature

finish "package test"
