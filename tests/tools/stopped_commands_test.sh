#!/usr/bin/env bash
# The project's commands stopped while they run a program under Wine, as a
# person stops them (Ctrl+C: SIGINT to the terminal's process group), as
# timeout does (SIGTERM to the group) and as a supervisor does (SIGTERM to
# the command alone): each ends soon, every process it started ends with
# it, its prefix's lock is free (an own prefix is removed), and the next
# command in that prefix starts without waiting. A command killed outright
# (SIGKILL) can clean up nothing: the next one in its prefix must notice
# that the lock's holder is gone, end the Wine processes left there and go
# on.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$(dirname "$0")/checks.sh"

work=$(mktemp -d "$BUILD_DIR/stopped-commands-test.XXXXXX")
tag=duvantel-stopped-commands-$$
trap 'end_tagged; rm -rf "$work"' EXIT

# Every process a command started carries the tag in its environment, Wine's
# own (services, the desktop) as well.
tagged_pids() {
  local environ pid
  for environ in $(grep -l -z -x -F "DUVANTEL_STOPPED_TEST=$tag" /proc/[0-9]*/environ 2>/dev/null); do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    [[ $(awk '{ print $3 }' "/proc/$pid/stat" 2>/dev/null) == Z ]] || echo "$pid"
  done
}

end_tagged() {
  local pids
  pids=$(tagged_pids)
  [[ -n $pids ]] && kill -KILL $pids 2>/dev/null
}

# start NAME COMMAND...: starts the command in a process group of its own,
# as a terminal would; its process id goes to $started.
start() {
  local name=$1
  shift
  DUVANTEL_STOPPED_TEST=$tag setsid "$root/$@" >"$work/$name.out" 2>"$work/$name.err" &
  started=$!
}

# until_running PROGRAM: waits until a Windows program of that name runs
# for the command, up to 3 minutes; its prefix goes to $running_prefix.
until_running() {
  local program=$1 pid tries=0
  while (( tries++ < 360 )); do
    for pid in $(tagged_pids); do
      # The program itself (Wine names it first), not a build step that
      # names its file.
      tr "\0" "\n" 2>/dev/null <"/proc/$pid/cmdline" | head -n 1 | grep -q -i -F "$program" || continue
      running_prefix=$(tr "\0" "\n" 2>/dev/null <"/proc/$pid/environ" | sed -n 's/^WINEPREFIX=//p')
      [[ -n $running_prefix ]] && return 0
    done
    sleep 0.5
  done
  return 1
}


# until_locked PREFIX: waits until a command holds the prefix's lock, up to
# a minute (scaled by the time factor).
until_locked() {
  local tries=0
  while flock -n "$1.lock" true 2>/dev/null; do
    (( tries++ < $(scaled 120) )) || return 1
    sleep 0.5
  done
}

# until_ended PID SECONDS
until_ended() {
  local pid=$1 tries=0
  while kill -0 "$pid" 2>/dev/null; do
    (( tries++ < $(scaled $(( $2 * 2 ))) )) || return 1
    sleep 0.5
  done
  wait "$pid" 2>/dev/null
  return 0
}

# The checks after a command was stopped: nothing of it runs, its lock is
# free, its own prefix is gone.
ended_cleanly() {
  local name=$1 prefix=$2 left tries=0
  # The lock's holder lives a moment after the command.
  while left=$(tagged_pids) && [[ -n $left ]] && (( tries++ < $(scaled 6) )); do sleep 0.5; done
  if [[ -n $left ]]; then
    fail "$name left processes running: $(ps -o pid=,args= -p ${left//$'\n'/,} | cut -c 1-100 | tr '\n' ';')"
    end_tagged
  fi
  if [[ -e $prefix.lock ]]; then
    flock -n "$prefix.lock" true || fail "$name left the lock of $prefix held"
  fi
  case $prefix in
    */wine-own/*) [[ -e $prefix ]] && fail "$name left its own prefix $prefix" ;;
  esac
}

show() {
  sed 's/^/    /' "$work/$1.out" "$work/$1.err" | grep -v -E 'reading [0-9]|png$|^ +[0-9]+ +[0-9]+ ' | tail -n 12
}

# Each row: a name, the signal and to whom (command or group), the program
# the command runs, the command.
rows=(
  "soak-timeout|TERM group|soak.exe|tools/soak --minutes 1"
  "soak-ctrl-c|INT group|soak.exe|tools/soak --minutes 1"
  "bench|TERM command|bench.exe|tools/bench --rounds 1"
  "stress|TERM command|random_tests.exe|tools/stress --minutes 1 --seed 1"
  "run|TERM command|walkthrough.exe|tools/run --headless --seed 1 --shots $work/shots"
)
for row in "${rows[@]}"; do
  IFS='|' read -r name signal program command <<<"$row"
  read -r signal whom <<<"$signal"
  echo "$command, then SIG$signal to the $whom"
  # shellcheck disable=SC2086
  start "$name" $command
  if ! until_running "$program"; then
    fail "$name never ran $program"
    show "$name"
    kill -KILL -- "-$started" 2>/dev/null
    end_tagged
    continue
  fi
  # Stopped once it serves its prefix and the program runs: its lock is held.
  if ! until_locked "$running_prefix"; then
    fail "$name never held the lock of $running_prefix"
  fi
  target=$started
  [[ $whom == group ]] && target=-$started
  kill "-$signal" -- "$target"
  if ! until_ended "$started" 60; then
    fail "$name did not end within 60 s of SIG$signal"
    kill -KILL -- "-$started" 2>/dev/null
  fi
  show "$name"
  ended_cleanly "$name" "$running_prefix"
done

# Killed outright: the lock's holder is gone, Wine's processes are not.
echo "tools/soak --minutes 1, SIGKILL to the command, then tools/soak again"
start killed tools/soak --minutes 1
if until_running soak.exe && until_locked "$running_prefix"; then
  kill -KILL "$started"
  wait "$started" 2>/dev/null
  # A second command in the same prefix: it must not wait for the one that
  # is gone, and ends what that one left running.
  start again tools/soak --minutes 1
  again=$started
  tries=0
  until grep -q -a '^soak: ' "$work/again.out" 2>/dev/null; do
    kill -0 "$again" 2>/dev/null && (( tries++ < 360 )) || break
    sleep 0.5
  done
  grep -q -a '^soak: ' "$work/again.out" || fail "the second tools/soak did not start soaking within 3 minutes"
  grep -q -F 'ending the Wine processes that a stopped command left' "$work/again.err" ||
    fail "the second tools/soak did not say that it ends what the killed one left"
  grep -q -F "waiting for $BUILD_DIR/wine-soak" "$work/again.err" && fail "the second tools/soak waited for the killed one"
  kill -TERM "$again"
  until_ended "$again" 60 || fail "the second tools/soak did not end within 60 s of SIGTERM"
  show again
  # The display of the one killed outright is left, and only that.
  left=$(tagged_pids)
  others=$(for pid in $left; do ps -o comm= -p "$pid"; done | grep -v -x Xvfb)
  [[ -z $others ]] || fail "processes other than the killed command's display are left: $others"
  end_tagged
  ended_cleanly again "$BUILD_DIR/wine-soak"
else
  fail "tools/soak never ran soak.exe"
  show killed
fi

finish "stopped commands"
