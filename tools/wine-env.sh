# Shared by tools/test and tools/run: the build folder, the project's own
# 32-bit Wine prefixes under it, a private X display and a persistent
# wineserver. Everything started here is remembered by process id and stopped
# by wine_env_stop, which the callers run on every way out.
# shellcheck shell=bash

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
case $BUILD_DIR in /*) ;; *) BUILD_DIR=$ROOT/$BUILD_DIR ;; esac

export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer prompts: the program needs neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset WINELOADER WINESERVER

started_pids=()
served_prefixes=()

# Configures and builds; with arguments, only those targets.
build_program() {
  local targets=()
  (( $# )) && targets=(--target "$@")
  cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/i686-w64-mingw32.cmake" >/dev/null &&
  cmake --build "$BUILD_DIR" -j "$(nproc)" "${targets[@]}"
}

# Creates a prefix once. Its marker file records that the set-up finished, so
# an interrupted boot is redone rather than trusted.
prepare_prefix() {
  local prefix=$1
  if [[ -f $prefix/.duvantel-ready ]]; then
    install_prefix_fonts "$prefix"
    return 0
  fi
  rm -rf "$prefix"
  mkdir -p "$(dirname "$prefix")"
  echo "preparing Wine prefix $prefix"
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
  WINEPREFIX=$prefix wine regedit /S "$(winepath_of "$prefix" "$reg")" >/dev/null 2>&1
  rm -f "$reg"
  WINEPREFIX=$prefix wineserver -w
  install_prefix_fonts "$prefix"
  touch "$prefix/.duvantel-ready"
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
  rm -rf "$prefix"
  cp -a "$from" "$prefix"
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
# run reuses it instead of starting and stopping its own.
start_wineserver() {
  local prefix=$1
  WINEPREFIX=$prefix wineserver -f -p &
  started_pids+=($!)
  served_prefixes+=("$prefix")
}

wine_env_stop() {
  local pid prefix
  # The Wine processes of our own prefixes (the programs under test and the
  # services Wine started for them), then the servers and the display.
  for prefix in "${served_prefixes[@]}"; do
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
served_prefixes=()
}
