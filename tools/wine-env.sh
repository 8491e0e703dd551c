# Sourced by the tests that drive Wine themselves: the
# build folder, the project's own Wine prefixes under it, a private X display
# and a persistent wineserver, refusing bad input, ending everything on every
# way out. Each function is a call of the commands' Python machinery
# (tools/devtools/shell.py), whose keeper holds this script's prefixes, locks,
# displays and wineservers until wine_env_stop, or until the script ends
# however it ends. See tools/devtools/session.py for how commands share a
# clone.
# shellcheck shell=bash

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
case $BUILD_DIR in /*) ;; *) BUILD_DIR=$ROOT/$BUILD_DIR ;; esac
export WINEARCH=win32
base_prefix=$BUILD_DIR/wine-base
# Debian's wine starts 32-bit programs; in a 64-bit prefix this loader starts
# the 64-bit ones (the Start menu's cmd, msiexec, reg).
wine64_loader=/usr/lib/wine/wine64
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset WINELOADER WINESERVER
heap_debug_channels=err+heap,warn+heap
command_name="tools/$(basename "$0")"
# What this script starts carries its mark, however deep (see processes.py).
command_mark="$$.$(date +%s%N)"
export DUVANTEL_STARTED_BY="${DUVANTEL_STARTED_BY:+$DUVANTEL_STARTED_BY }$command_mark"
files_to_remove=()
cmake_options=()
keeper=

devtools() { /usr/bin/python3 -I "$ROOT/tools/devtools" shell "$@"; }
# The keeper starts in this shell itself, never in a $(...) subshell.
keeper_started() { [[ -n $keeper ]] || keeper=$(devtools keeper "$$" "$command_name"); }
kept() { keeper_started && DUVANTEL_SHELL_BUILD_DIR=$BUILD_DIR devtools call "${keeper%% *}" "$@"; }

refuse() { help_text | devtools refuse "$command_name" "$1"; exit 2; }
whole_number() { local -n number_out=$1; number_out=$(devtools whole_number "$2" "${3-}" "$4" "$5") || refuse "$number_out"; }
stop_on_exit() { trap wine_env_stop EXIT; trap 'exit 129' HUP; trap 'exit 130' INT; trap 'exit 143' TERM; }
# bash runs a trap only once the command in the foreground has ended.
stoppable() { "$@" & wait "$!"; }
remove_on_exit() { files_to_remove+=("$@"); }
read_version() { devtools read_version "$ROOT" "$command_name"; }
build_program() { kept build_program "${cmake_options[@]/#/--option=}" -- "$@"; }
take_lock() { kept take_lock "$1" "$2"; }
prepare_base_prefix() { kept prepare_base_prefix; }
prepare_prefix() { kept prepare_prefix "$1"; }
prepare_run_prefix() { kept prepare_run_prefix "$1" "$2"; }
prepare_own_prefix() { local -n own_path=$1; keeper_started && own_path=$(kept prepare_own_prefix) && [[ -n $own_path ]]; }
prepare_localized_prefix() { use_wine_language "$2" && prepare_own_prefix "$1"; }
ensure_prefix_settings() { kept ensure_prefix_settings "$@"; }
start_display() { local display; keeper_started && display=$(kept start_display) && export DISPLAY=$display; }
start_wineserver() { kept start_wineserver "$1"; }
use_win64() { export WINEARCH=win64; base_prefix=$BUILD_DIR/wine64-base; [[ -x $wine64_loader ]] || { echo "$command_name: $wine64_loader is missing (tools/setup installs it)" >&2; return 1; }; }
wine64() { "$wine64_loader" "$@"; }
use_wine_language() { devtools has_locale "$1" || [[ $1 == C.UTF-8 ]] || { echo "$command_name: the system has no locale $1 (tools/setup makes it)" >&2; return 1; }; export LANG=$1 LC_ALL=$1; unset LANGUAGE; }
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
winepath_of() { WINEPREFIX=$1 winepath -w "$2" 2>/dev/null; }
running() { devtools running "$1"; }
strip_as_shipped() { devtools strip_as_shipped "$@"; }
start_in_own_prefix() {
  local prefix=$1; shift
  stop_on_exit
  "$ROOT/tools/setup" && build_program "$@" >/dev/null && prepare_prefix "$BUILD_DIR/wine-test" &&
    prepare_run_prefix "$prefix" "$BUILD_DIR/wine-test" || exit 1
  export WINEPREFIX=$prefix
  start_display && start_wineserver "$prefix" || exit 1
}
wine_env_stop() {
  trap '' HUP INT TERM
  devtools stop "$$" "${keeper%% *}" "${keeper##* }" "$command_mark"
  keeper=
  (( ${#files_to_remove[@]} )) && rm -rf "${files_to_remove[@]}"
  files_to_remove=()
}
