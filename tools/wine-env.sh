# Shared by the commands in tools/ (and the tests that drive Wine
# themselves): the build folder, the project's own Wine prefixes under it
# (32-bit ones, or 64-bit ones after use_win64), a private X display and a
# persistent wineserver; refusing bad input; ending everything on every way
# out. Everything started here is remembered by process id and stopped by
# wine_env_stop, which stop_on_exit makes run however the command ends
# (done, failed, Ctrl+C, SIGTERM, SIGHUP).
#
# Several commands may run at once in one clone. A prefix is served (has a
# wineserver and runs programs) for one command at a time: start_wineserver
# takes its lock until the command ends, and a second command waits, saying
# for whom. So the wineserver -k at the end only ever ends the command's own
# Wine processes. Prefixes are made by copying a booted base prefix, under the
# prefix's lock, and appear under their names only once complete; a prefix
# that is ready is used without waiting.
#
# A lock is held by a small process of its own that lives exactly as long as
# the shell that took it, however that shell ends (even killed outright),
# and ignores the signals that stop the command, so that the lock outlasts
# the command's clean-up. Nothing the command starts inherits the lock's
# descriptor: a Wine process left behind never holds a lock, and what a
# command killed outright left running in a prefix is ended by the next
# command that takes the prefix.
# shellcheck shell=bash

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
case $BUILD_DIR in /*) ;; *) BUILD_DIR=$ROOT/$BUILD_DIR ;; esac

# The prefixes' kind: 32-bit Windows unless use_win64 says 64-bit. Wine
# refuses a prefix of the other kind than WINEARCH names.
export WINEARCH=win32
base_prefix=$BUILD_DIR/wine-base
# Debian's wine starts 32-bit programs; in a 64-bit prefix this loader starts
# the 64-bit ones a user gets there (the Start menu's cmd, msiexec, reg).
wine64_loader=/usr/lib/wine/wine64
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer prompts: the program needs neither. No menu
# entries or file associations on the Linux desktop for what an installer
# under test adds.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset WINELOADER WINESERVER

# The name other commands see when they wait for one of ours.
command_name="tools/$(basename "$0")"

# Everything this command starts, however deep, carries its mark in the
# environment, Wine's own processes as well (Wine hands the environment
# on), even those that leave this command's process tree: a command of ours
# inside it may be killed outright before it can end its own.
command_mark="$$.$(date +%s%N)"
export DUVANTEL_STARTED_BY="${DUVANTEL_STARTED_BY:+$DUVANTEL_STARTED_BY }$command_mark"

started_pids=()
served_prefixes=()
own_prefixes=()
files_to_remove=()
lock_holders=()
declare -A held_locks=()

# Input: the reason, the usage (the help text's first paragraph) and status
# 2, before anything starts. Each command defines help_text.
refuse() {
  echo "$command_name: $1" >&2
  help_text | sed -n '1,/^$/{/^$/d;p}' | sed -e '1s/^/usage: /' -e '2,$s/^/       /' >&2
  echo "(see $command_name --help)" >&2
  exit 2
}

# whole_number VARIABLE OPTION VALUE MIN MAX: VALUE, a whole number from MIN
# to MAX, goes to VARIABLE, or the command refuses it. Compared as text, so
# that no number is too long to be judged.
whole_number() {
  local -n number_out=$1
  local option=$2 value=${3-} min=$4 max=$5 digits
  [[ -n $value ]] || refuse "$option needs a value"
  [[ $value =~ ^[0-9]+$ ]] || refuse "$option needs a whole number, not '$value'"
  [[ $value =~ ^0*([0-9]+)$ ]] && digits=${BASH_REMATCH[1]}
  if (( ${#digits} > ${#max} )) || { (( ${#digits} == ${#max} )) && [[ $digits > $max ]]; }; then
    refuse "$option $value is too large (at most $max)"
  fi
  (( 10#$digits >= min )) || refuse "$option needs at least $min, not $value"
  number_out=$((10#$digits))
}

# Makes wine_env_stop run however the command ends. A signal ends the
# command with the status a shell gives for it.
stop_on_exit() {
  trap wine_env_stop EXIT
  trap 'exit 129' HUP
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

# Runs a command in the background and waits for it: bash runs a trap only
# once the command in the foreground has ended, so a long one would keep a
# signal from stopping this command until it ended by itself.
stoppable() {
  "$@" &
  wait "$!"
}

# Files removed by wine_env_stop.
remove_on_exit() {
  files_to_remove+=("$@")
}

# The program's version, N.N.N.N, from res/version.h (what the version
# resource is made from).
read_version() {
  local version
  version=$(sed -n 's/^#define DUVANTEL_VERSION *\([0-9]\+\), *\([0-9]\+\), *\([0-9]\+\), *\([0-9]\+\) *$/\1.\2.\3.\4/p' \
            "$ROOT/res/version.h")
  [[ -n $version ]] || { echo "$command_name: no DUVANTEL_VERSION in res/version.h" >&2; return 1; }
  echo "$version"
}

# Configures and builds; with arguments, only those targets. One build at a
# time in the build folder. cmake_options, if set, go to the configure.
cmake_options=()
build_program() {
  local targets=()
  (( $# )) && targets=(--target "$@")
  mkdir -p "$BUILD_DIR"
  stoppable build_locked "${targets[@]}"
}

build_locked() {
  (
    flock 9
    cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/i686-w64-mingw32.cmake" \
      "${cmake_options[@]}" >/dev/null &&
    cmake --build "$BUILD_DIR" -j "$(nproc)" "$@"
  ) 9>>"$BUILD_DIR/.build.lock"
}

# Waits, saying for whom, until the lock file's lock is free, and takes it
# for the shell that calls (a subshell's lock ends with the subshell); then
# writes who holds it now. The lock goes to a holder process, and the shell
# keeps no descriptor of it that what it starts could inherit.
take_lock() {
  local lock=$1 what=$2 fd owner=$BASHPID
  for (( ;; )); do
    exec {fd}>>"$lock"
    if ! flock -n "$fd"; then
      echo "$command_name: waiting for $what, in use by another command of this clone ($(cat "$lock" 2>/dev/null))" >&2
      # In short steps, so that a signal ends the wait.
      until flock -w 1 "$fd"; do :; done
    fi
    # The command that cleans up after a stopped one removes the lock file
    # while it holds it (prepare_own_prefix): a lock then taken on the
    # removed file guards nothing, and the file at the path is taken anew.
    [[ $(stat -L -c %d:%i "/proc/self/fd/$fd") == "$(stat -c %d:%i "$lock" 2>/dev/null)" ]] && break
    exec {fd}>&-
  done
  echo "$command_name, process $owner, since $(date +%T)" >"$lock"
  ( trap '' HUP INT TERM; exec tail --pid="$owner" -s 0.2 -f /dev/null ) </dev/null >/dev/null 2>&1 &
  lock_holders+=($!)
  exec {fd}>&-
}

# Frees the locks this shell took, at once. A subshell that took a lock
# frees it so on its way out: its holder would otherwise hold it a moment
# longer, and the command, taking the same lock next, would wait for itself.
free_locks() {
  (( ${#lock_holders[@]} )) && kill -KILL "${lock_holders[@]}" 2>/dev/null
  wait "${lock_holders[@]}" 2>/dev/null
  lock_holders=()
  held_locks=()
}

# Takes the prefix for this command until it ends, and ends whatever a
# command killed outright left running in it.
claim_prefix() {
  local prefix=$1
  [[ -n ${held_locks[$prefix]:-} ]] && return 0
  mkdir -p "$(dirname "$prefix")"
  take_lock "$prefix.lock" "$prefix"
  held_locks[$prefix]=1
  end_leftovers "$prefix"
}

# The process ids of what runs in the prefix (Wine finds its prefix in
# WINEPREFIX) and is not this shell's own: what another command left there.
# Wine starts its services in sessions of their own, so they outlive a
# wineserver that was killed, and only their prefix tells whose they are.
prefix_processes() {
  local prefix=$1 environ pid
  declare -A ours=([$$]=1 [$BASHPID]=1)
  for pid in "${lock_holders[@]}" $(descendant_pids); do ours[$pid]=1; done
  for environ in $(grep -l -z -x -F "WINEPREFIX=$prefix" /proc/[0-9]*/environ 2>/dev/null); do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    [[ -n ${ours[$pid]:-} ]] || ! running "$pid" || echo "$pid"
  done
}

# Ends the Wine processes in the prefix: through its wineserver if it has
# one, then outright any that are left (without their server, Wine's
# services do not answer SIGTERM, and have nothing left to save).
end_prefix_processes() {
  local prefix=$1 left
  WINEPREFIX=$prefix timeout 20 wineserver -k 2>/dev/null
  left=$(prefix_processes "$prefix")
  [[ -n $left ]] || return 0
  # shellcheck disable=SC2086
  kill -KILL $left 2>/dev/null
  # shellcheck disable=SC2086
  wait_for_end $left
}

# What a command killed outright left running in the prefix.
end_leftovers() {
  local prefix=$1
  [[ -n $(prefix_processes "$prefix") ]] || return 0
  echo "$command_name: ending the Wine processes that a stopped command left in $prefix" >&2
  end_prefix_processes "$prefix"
}

# Runs the command to make the prefix, under the prefix's lock, unless it is
# ready by then (another command may have made it meanwhile).
make_prefix_locked() {
  local prefix=$1
  shift
  [[ -n ${held_locks[$prefix]:-} ]] && { "$@"; return; }
  mkdir -p "$(dirname "$prefix")"
  stoppable make_prefix_in_subshell "$prefix" "$@"
}

make_prefix_in_subshell() {
  local prefix=$1
  shift
  (
    # The locks the caller holds stay its own.
    lock_holders=()
    trap free_locks EXIT
    take_lock "$prefix.lock" "$prefix"
    [[ -f $prefix/.duvantel-ready ]] && exit 0
    "$@"
  )
}

# Copies a complete prefix to a new name, through a temporary folder, so
# that the name never shows half a prefix.
copy_prefix() {
  local from=$1 to=$2
  local tmp=$to.tmp.$$
  # Also what a killed command of ours left behind: the caller holds $to.
  rm -rf "$to" "$to".tmp.*
  cp -a "$from" "$tmp" && mv -T "$tmp" "$to" || { rm -rf "$tmp"; return 1; }
}

# The booted prefix that the others are copied from; nothing runs in it once
# it is made. Made once per build folder: a command that finds another making
# it waits for that one. Its marker file records that the set-up finished,
# and it gets its name only then, so an interrupted boot is redone rather
# than trusted.
prepare_base_prefix() {
  local base=$base_prefix
  [[ -f $base/.duvantel-ready ]] && return 0
  mkdir -p "$BUILD_DIR"
  stoppable boot_base_prefix "$base"
}

boot_base_prefix() {
  local base=$1
  (
    # The locks the caller holds stay its own.
    lock_holders=()
    trap free_locks EXIT
    take_lock "$base.lock" "$base"
    [[ -f $base/.duvantel-ready ]] && exit 0
    local tmp=$base.tmp.$$
    rm -rf "$base".tmp.*
    echo "preparing Wine prefix $base"
    boot_prefix "$tmp" && mv -T "$tmp" "$base" || { rm -rf "$tmp"; exit 1; }
  )
}

boot_prefix() {
  local prefix=$1
  WINEPREFIX=$prefix wineboot -i >/dev/null 2>&1 || { echo "wineboot failed for $prefix" >&2; return 1; }
  local reg
  reg=$(mktemp --suffix=.reg)
  # A crash dialog would hang an unattended run. A virtual desktop gives the
  # program a managed desktop of its own, with focus and activation as on
  # Windows, even on an X server without a window manager.
  cat >"$reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000

[HKEY_CURRENT_USER\Software\Wine\Explorer]
"Desktop"="Default"

[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]
"Default"="1024x768"
REG
  prefix_settings_reg >>"$reg"
  WINEPREFIX=$prefix wine regedit /S "$(winepath_of "$prefix" "$reg")" >/dev/null 2>&1
  rm -f "$reg"
  WINEPREFIX=$prefix wineserver -w
  install_prefix_fonts "$prefix"
  touch "$prefix/.duvantel-ready"
}

# The start of a command that runs programs in a prefix of its own, a copy
# of the unit tests' one (so that it can run beside tools/test), on a
# display of its own: the set-up, the targets built, the prefix served.
start_in_own_prefix() {
  local prefix=$1
  shift
  stop_on_exit
  "$ROOT/tools/setup" || exit 1
  build_program "$@" >/dev/null || exit 1
  prepare_prefix "$BUILD_DIR/wine-test" || exit 1
  prepare_run_prefix "$prefix" "$BUILD_DIR/wine-test" || exit 1
  export WINEPREFIX=$prefix
  start_display || exit 1
  start_wineserver "$prefix"
}

# From here on the prefixes this command makes are 64-bit Windows (WoW64):
# the program, a 32-bit one, runs there as on 64-bit Windows, with the
# registry's 32-bit view, Program Files (x86) and SysWOW64. Their base is
# booted once per build folder, as the 32-bit one. Before any prefix is
# prepared.
use_win64() {
  export WINEARCH=win64
  base_prefix=$BUILD_DIR/wine64-base
  [[ -x $wine64_loader ]] || { echo "$command_name: $wine64_loader is missing (Debian's wine64 package; tools/setup installs it)" >&2; return 1; }
}

# Runs a program as a 64-bit process of a 64-bit prefix (wine alone would
# start a 32-bit one).
wine64() {
  "$wine64_loader" "$@"
}

# Wine's heap checking, for every process started in our prefixes: a block
# freed twice, or a free of an address that does not start a block, is
# reported on the process's standard error (with WINEDEBUG's warn+heap and
# err+heap, which tools/test turns on) instead of corrupting the heap
# silently. GlobalFlag, read at each process start, holds
# FLG_HEAP_ENABLE_TAIL_CHECK (0x10), FLG_HEAP_ENABLE_FREE_CHECK (0x20, which
# holds freed blocks back, so that a second free is seen) and
# FLG_HEAP_VALIDATE_PARAMETERS (0x40); the tail and free patterns are checked
# when a program calls HeapValidate. Not FLG_HEAP_VALIDATE_ALL (0x80), with
# which Wine would check them (a write past a block's end or after its free)
# at every allocation and free: it validates the whole heap each time, and
# the tests took several times as long (random_tests 113 s instead of 52,
# installer_test 247 s instead of 45, readings_tests past its 300-second
# time-out instead of 20 s).
heap_global_flag=00000070
heap_debug_channels=err+heap,warn+heap

# What every prefix of ours is booted with: the heap checking above, the
# administrator's allowance for the simulator to take its settings from the
# environment in an elevated process, as every process is under Wine
# (simulator/README.md; the 32-bit view, which a 64-bit prefix keeps under
# Wow6432Node), and the classic look. The program carries no common-controls 6 manifest, so
# Windows draws its controls unthemed. Wine's default "Light" theme would
# draw them themed even so, its progress bars with a gradient computed pixel
# by pixel, which made two thirds of a tick's time (2,000 ticks of the soak
# took 21 s with it, 7 s without).
prefix_settings_reg() {
  cat <<REG

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Session Manager]
"GlobalFlag"=dword:$heap_global_flag

[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\ThemeManager]
"ThemeActive"="0"

[HKEY_LOCAL_MACHINE\Software\Policies\DuvantelExample\Simulator]
"HonourEnvironment"=dword:00000001

[HKEY_LOCAL_MACHINE\Software\Wow6432Node\Policies\DuvantelExample\Simulator]
"HonourEnvironment"=dword:00000001
REG
}

# A prefix that stands for a user's machine (the installer's tests), where
# no administrator allowed the simulator its environment: the allowance
# removed, in both views. The prefix must be this command's, served.
without_simulator_allowance() {
  local run=wine key
  [[ ${WINEARCH:-} == win64 ]] && run=wine64
  for key in 'HKLM\Software\Policies\DuvantelExample' 'HKLM\Software\Wow6432Node\Policies\DuvantelExample'; do
    "$run" reg delete "$key" /f >/dev/null 2>&1
  done
  return 0
}

# A prefix made from a base booted before these settings gets them here;
# with a second argument, those GlobalFlag bits instead (00000000 for no
# heap checking). The prefix must be this command's. Returns 1 when it had
# them already.
ensure_prefix_settings() {
  local prefix=$1 reg
  local heap_global_flag=${2:-$heap_global_flag}
  grep -q -F "\"GlobalFlag\"=dword:$heap_global_flag" "$prefix/system.reg" 2>/dev/null &&
    grep -q -F '"ThemeActive"="0"' "$prefix/user.reg" 2>/dev/null &&
    grep -q -F '[Software\\Policies\\DuvantelExample\\Simulator]' "$prefix/system.reg" 2>/dev/null && return 1
  reg=$(mktemp --suffix=.reg)
  { echo REGEDIT4; prefix_settings_reg; } >"$reg"
  WINEPREFIX=$prefix wine regedit /S "$(winepath_of "$prefix" "$reg")" >/dev/null 2>&1
  rm -f "$reg"
}

# Prepares the prefix once: a copy of the base prefix.
prepare_prefix() {
  local prefix=$1
  if [[ ! -f $prefix/.duvantel-ready ]]; then
    make_prefix_locked "$prefix" copy_base_prefix "$prefix" || return 1
  fi
  install_prefix_fonts "$prefix"
}

copy_base_prefix() {
  prepare_base_prefix || return 1
  copy_prefix "$base_prefix" "$1" || { echo "cannot make the Wine prefix $1" >&2; return 1; }
}

# Wine's own fonts (Marlett for the caption buttons, MS Sans Serif for the
# dialogs) where every Wine finds them: this Wine build does not look in the
# folder the fonts-wine package fills.
install_prefix_fonts() {
  local fonts=$1/drive_c/windows/Fonts
  mkdir -p "$fonts"
  cp -n /usr/share/wine/fonts/* "$fonts/" 2>/dev/null || true
}

# The run prefix starts as a copy of a prepared prefix, which is much quicker
# than booting another.
prepare_run_prefix() {
  local prefix=$1 from=$2
  [[ -f $prefix/.duvantel-ready ]] && return 0
  make_prefix_locked "$prefix" copy_prefix "$from" "$prefix" ||
    { echo "cannot make the Wine prefix $prefix" >&2; return 1; }
}

# A fresh prefix for this command alone, a copy of the base prefix, removed
# by wine_env_stop. Its path goes to the variable named by the argument.
# Those left by commands that were killed are removed here.
prepare_own_prefix() {
  local -n own_path=$1
  local folder=$BUILD_DIR/wine-own stale
  mkdir -p "$folder"
  for stale in "$folder"/*.lock; do
    [[ -e $stale ]] || continue
    # shellcheck disable=SC2094
    flock -n "$stale" bash -c 'source "$0"; end_leftovers "$1" 2>/dev/null; rm -rf "$1" "$1".tmp.* "$2"' \
      "${BASH_SOURCE[0]}" "${stale%.lock}" "$stale" 2>/dev/null || true
  done
  prepare_base_prefix || return 1
  own_path=$(mktemp -u "$folder/$(basename "$command_name").XXXXXX")
  claim_prefix "$own_path"
  copy_prefix "$base_prefix" "$own_path" || { echo "cannot make the Wine prefix $own_path" >&2; return 1; }
  install_prefix_fonts "$own_path"
  own_prefixes+=("$own_path")
  # Before the command starts its wineserver: the one regedit started ends.
  if ensure_prefix_settings "$own_path"; then
    WINEPREFIX=$own_path wineserver -w
  fi
  return 0
}

# Wine in another language: it takes its language (its programs' messages,
# reg's and cmd's among them, the user's locale and code pages) from the
# Unix locale of each Wine process, which the system must have (tools/setup
# makes fr_FR.UTF-8 and de_DE.UTF-8); without it Wine speaks English
# silently, so a missing one is an error here. From this call on, every Wine
# process this command starts speaks LOCALE (C.UTF-8: English again).
use_wine_language() {
  local locale=$1 name
  name=$(sed 's/\.UTF-8$/.utf8/I' <<<"$locale")
  if [[ $locale != C.UTF-8 ]] && ! locale -a 2>/dev/null | grep -q -i -x -F "$name"; then
    echo "$command_name: the system has no locale $locale (tools/setup makes it)" >&2
    return 1
  fi
  export LANG=$locale LC_ALL=$locale
  unset LANGUAGE
}

# prepare_localized_prefix VARIABLE LOCALE: a fresh prefix of this command's
# own, as prepare_own_prefix makes, in which Wine speaks LOCALE (for
# example fr_FR.UTF-8 or de_DE.UTF-8): it calls use_wine_language, so that
# everything the command starts from then on speaks it. Wine writes the
# user's locale into the prefix (Control Panel\International) as its first
# process there starts.
prepare_localized_prefix() {
  use_wine_language "$2" || return 1
  prepare_own_prefix "$1"
}

winepath_of() {
  WINEPREFIX=$1 winepath -w "$2" 2>/dev/null
}

# Starts Xvfb on a display it picks itself and exports DISPLAY.
start_display() {
  local fifo dir
  dir=$(mktemp -d)
  fifo=$dir/display
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  started_pids+=($!)
  local n
  read -r -t 20 n <"$fifo" || { echo "Xvfb did not start" >&2; rm -rf "$dir"; return 1; }
  rm -rf "$dir"
  export DISPLAY=:$n
}

# A persistent wineserver for the prefix, so that every Wine process of the
# run reuses it instead of starting and stopping its own. The prefix is this
# command's from here on.
# A binary as the packages ship it: stripped, with a debug link to its
# symbols, which go to DEBUG. objcopy writes the time into the PE header it
# rewrites: EPOCH's (the packages' date), not the hour of stripping.
strip_as_shipped() {
  local from=$1 to=$2 debug=$3 epoch=$4
  SOURCE_DATE_EPOCH=$epoch i686-w64-mingw32-objcopy --only-keep-debug "$from" "$debug" &&
    SOURCE_DATE_EPOCH=$epoch i686-w64-mingw32-objcopy --strip-all --add-gnu-debuglink="$debug" "$from" "$to"
}

# With DUVANTEL_WINESERVER_TRACE set (a file), the server writes its trace
# of every request there (-d1), for a test that counts requests; then it
# must be the one that serves: any other server of the prefix ends first,
# and the first program starts only once this one listens (a program that
# finds no server starts one of its own).
start_wineserver() {
  local prefix=$1
  claim_prefix "$prefix"
  if [[ -n ${DUVANTEL_WINESERVER_TRACE:-} ]]; then
    WINEPREFIX=$prefix wineserver -w
    WINEPREFIX=$prefix wineserver -f -p -d1 2>"$DUVANTEL_WINESERVER_TRACE" &
    started_pids+=($!)
    served_prefixes+=("$prefix")
    wait_for_wineserver "$!"
    return
  fi
  WINEPREFIX=$prefix wineserver -f -p &
  started_pids+=($!)
  served_prefixes+=("$prefix")
}

# Until the server with that process id listens on its socket, which it
# makes in its own folder, its working folder; at most 10 s.
wait_for_wineserver() {
  local pid=$1 i
  for (( i = 0; i < 100; i++ )); do
    [[ -S /proc/$pid/cwd/socket ]] && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "the wineserver $pid does not listen" >&2
  return 1
}

# The process ids of everything this shell started, however deep (the
# processes a test's own commands started, say), but not the lock holders.
descendant_pids() {
  local -A children=() skip=()
  local pid ppid queue next
  for pid in "${lock_holders[@]}"; do skip[$pid]=1; done
  while read -r pid ppid; do
    children[$ppid]+=" $pid"
  done < <(ps -e -o pid=,ppid=)
  queue=${children[$$]:-}
  while [[ -n ${queue// /} ]]; do
    next=
    for pid in $queue; do
      [[ -n ${skip[$pid]:-} ]] || echo "$pid"
      next+=" ${children[$pid]:-}"
    done
    queue=$next
  done
}

running() {
  local state
  state=$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null) && [[ $state != Z ]]
}

# Waits up to 30 s for the processes to end; ends the rest outright.
wait_for_end() {
  local pid left tries=0
  while :; do
    left=()
    for pid in "$@"; do
      wait "$pid" 2>/dev/null
      running "$pid" && left+=("$pid")
    done
    (( ${#left[@]} )) || return 0
    (( ++tries <= 60 )) || break
    sleep 0.5
  done
  kill -KILL "${left[@]}" 2>/dev/null
}

# Ends outright whatever still carries this command's mark: what the
# commands of ours that it started could not end themselves.
end_marked() {
  local environ pid left=()
  declare -A spare=([$$]=1 [$BASHPID]=1)
  for pid in "${lock_holders[@]}"; do spare[$pid]=1; done
  for environ in $(grep -l -z -E "^DUVANTEL_STARTED_BY=(.* )?$command_mark( .*)?\$" /proc/[0-9]*/environ 2>/dev/null); do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    [[ -z ${spare[$pid]:-} ]] && running "$pid" && left+=("$pid")
  done
  (( ${#left[@]} )) || return 0
  kill -KILL "${left[@]}" 2>/dev/null
  wait_for_end "${left[@]}"
}

wine_env_stop() {
  local pid prefix others=()
  # A second signal must not cut the clean-up short.
  trap '' HUP INT TERM
  # First what runs beside the servers and the displays (a test, the
  # program under test, another command of ours, which then ends its own
  # Wine processes and frees its own locks).
  # Not ctest: it would kill its tests outright, and their own clean-up
  # with them; the tests end on the signal, and then ctest does.
  declare -A ours=()
  for pid in "${started_pids[@]}"; do ours[$pid]=1; done
  for pid in $(descendant_pids); do
    [[ -n ${ours[$pid]:-} ]] || others+=("$pid")
  done
  (( ${#others[@]} )) && kill -TERM $(ps -o pid=,comm= -p "$(IFS=,; echo "${others[*]}")" | awk '$2 != "ctest" { print $1 }') 2>/dev/null
  # The Wine processes of our own prefixes (the programs under test and the
  # services Wine started for them), then the servers and the display. No
  # other command uses these prefixes while we hold them.
  for prefix in "${served_prefixes[@]}" "${own_prefixes[@]}"; do
    end_prefix_processes "$prefix"
  done
  served_prefixes=()
  for pid in "${started_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  wait_for_end "${started_pids[@]}" "${others[@]}"
  started_pids=()
  end_marked
  for prefix in "${own_prefixes[@]}"; do
    rm -rf "$prefix" "$prefix.lock"
  done
  own_prefixes=()
  (( ${#files_to_remove[@]} )) && rm -rf "${files_to_remove[@]}"
  files_to_remove=()
  # Last, the locks.
  free_locks
}
