# Shared by tools/test, tools/run, tools/package, tools/soak and tools/bench:
# the build folder, the project's own 32-bit Wine prefixes under it, a
# private X display and a persistent wineserver. Everything started here is
# remembered by process id and stopped by wine_env_stop, which the callers
# run on every way out.
#
# Several commands may run at once in one clone. A prefix is served (has a
# wineserver and runs programs) for one command at a time: start_wineserver
# takes its lock until the command ends, and a second command waits, saying
# for whom. So the wineserver -k at the end only ever ends the command's own
# Wine processes. Prefixes are made by copying a booted base prefix, under the
# prefix's lock, and appear under their names only once complete; a prefix
# that is ready is used without waiting.
# shellcheck shell=bash

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
case $BUILD_DIR in /*) ;; *) BUILD_DIR=$ROOT/$BUILD_DIR ;; esac

export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer prompts: the program needs neither. No menu
# entries or file associations on the Linux desktop for what an installer
# under test adds.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset WINELOADER WINESERVER

# The name other commands see when they wait for one of ours.
command_name="tools/$(basename "$0")"

started_pids=()
served_prefixes=()
own_prefixes=()
declare -A held_locks=()

# Configures and builds; with arguments, only those targets. One build at a
# time in the build folder.
build_program() {
  local targets=()
  (( $# )) && targets=(--target "$@")
  mkdir -p "$BUILD_DIR"
  (
    flock 9
    cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/i686-w64-mingw32.cmake" >/dev/null &&
    cmake --build "$BUILD_DIR" -j "$(nproc)" "${targets[@]}"
  ) 9>>"$BUILD_DIR/.build.lock"
}

# Waits, saying for whom, until the lock file's lock is free, and takes it
# on the descriptor given; then writes who holds it now.
take_lock() {
  local fd=$1 lock=$2 what=$3
  if ! flock -n "$fd"; then
    echo "$command_name: waiting for $what, in use by another command of this clone ($(cat "$lock" 2>/dev/null))" >&2
    flock "$fd"
  fi
  echo "$command_name, process $$, since $(date +%T)" >"$lock"
}

# Takes the prefix for this command until it ends (the lock is released with
# the last process that holds its descriptor).
claim_prefix() {
  local prefix=$1 fd
  [[ -n ${held_locks[$prefix]:-} ]] && return 0
  mkdir -p "$(dirname "$prefix")"
  exec {fd}>>"$prefix.lock"
  take_lock "$fd" "$prefix.lock" "$prefix"
  held_locks[$prefix]=$fd
}

# Runs the command to make the prefix, under the prefix's lock, unless it is
# ready by then (another command may have made it meanwhile).
make_prefix_locked() {
  local prefix=$1
  shift
  [[ -n ${held_locks[$prefix]:-} ]] && { "$@"; return; }
  mkdir -p "$(dirname "$prefix")"
  (
    exec {fd}>>"$prefix.lock"
    take_lock "$fd" "$prefix.lock" "$prefix"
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
  local base=$BUILD_DIR/wine-base
  [[ -f $base/.duvantel-ready ]] && return 0
  mkdir -p "$BUILD_DIR"
  (
    if ! flock -n 9; then
      echo "$command_name: waiting for another command of this clone to prepare $base" >&2
      flock 9
    fi
    [[ -f $base/.duvantel-ready ]] && exit 0
    local tmp=$base.tmp.$$
    rm -rf "$base".tmp.*
    echo "preparing Wine prefix $base"
    boot_prefix "$tmp" && mv -T "$tmp" "$base" || { rm -rf "$tmp"; exit 1; }
  ) 9>>"$base.lock"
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
  heap_checking_reg >>"$reg"
  WINEPREFIX=$prefix wine regedit /S "$(winepath_of "$prefix" "$reg")" >/dev/null 2>&1
  rm -f "$reg"
  WINEPREFIX=$prefix wineserver -w
  install_prefix_fonts "$prefix"
  touch "$prefix/.duvantel-ready"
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

heap_checking_reg() {
  cat <<REG

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Session Manager]
"GlobalFlag"=dword:$heap_global_flag
REG
}

# A prefix made from a base booted before heap checking was on (or with other
# bits) gets it here; with a second argument, those GlobalFlag bits instead
# (00000000 for none). The prefix must be this command's. Returns 1 when it
# had them already.
ensure_heap_checking() {
  local prefix=$1 reg
  local heap_global_flag=${2:-$heap_global_flag}
  grep -q -F "\"GlobalFlag\"=dword:$heap_global_flag" "$prefix/system.reg" 2>/dev/null && return 1
  reg=$(mktemp --suffix=.reg)
  { echo REGEDIT4; heap_checking_reg; } >"$reg"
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
  copy_prefix "$BUILD_DIR/wine-base" "$1" || { echo "cannot make the Wine prefix $1" >&2; return 1; }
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
    flock -n "$stale" rm -rf "${stale%.lock}" "${stale%.lock}".tmp.* "$stale" 2>/dev/null || true
  done
  prepare_base_prefix || return 1
  own_path=$(mktemp -u "$folder/$(basename "$command_name").XXXXXX")
  claim_prefix "$own_path"
  copy_prefix "$BUILD_DIR/wine-base" "$own_path" || { echo "cannot make the Wine prefix $own_path" >&2; return 1; }
  install_prefix_fonts "$own_path"
  own_prefixes+=("$own_path")
  # Before the command starts its wineserver: the one regedit started ends.
  if ensure_heap_checking "$own_path"; then
    WINEPREFIX=$own_path wineserver -w
  fi
  return 0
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
start_wineserver() {
  local prefix=$1
  claim_prefix "$prefix"
  WINEPREFIX=$prefix wineserver -f -p &
  started_pids+=($!)
  served_prefixes+=("$prefix")
}

wine_env_stop() {
  local pid prefix
  # The Wine processes of our own prefixes (the programs under test and the
  # services Wine started for them), then the servers and the display. No
  # other command uses these prefixes while we hold them.
  for prefix in "${served_prefixes[@]}" "${own_prefixes[@]}"; do
    WINEPREFIX=$prefix timeout 20 wineserver -k 2>/dev/null || true
  done
  served_prefixes=()
  for pid in "${started_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${started_pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  started_pids=()
  for prefix in "${own_prefixes[@]}"; do
    WINEPREFIX=$prefix timeout 20 wineserver -w 2>/dev/null || true
    rm -rf "$prefix" "$prefix.lock"
  done
  own_prefixes=()
}
