"""tools/bench: the program against a raw-Win32 floor, round by round."""
import os
import platform
import subprocess
import sys

from devtools import commands, options, session as sessions
from devtools.shipped import strip_as_shipped
from devtools.own_prefix_run import start_in_own_prefix

HELP = """\
tools/bench [--rounds N]

Benchmarks DuvantelExample against a floor: a minimal raw-Win32 program on
the same dialog template making the same component and platform calls.
Both run in turn, for several rounds, on one display and one prefix,
against the device simulator (fixed seed, no faults), both stripped as the
packages ship them (into build/bench/shipped/). Prints, for each figure,
the median for both and the median of the rounds' own ratios program /
floor with their range, and writes every run and the table as CSV to
build/bench/ (runs.csv, summary.csv).

N is a whole number from 1 to 4294967295 (4 if not given: an even number,
so that each program leads as many rounds; with an odd N one leads once
more, which the command says); a round takes about 1.5 minutes. The
figures are explained in docs/performance.md. Exit status 0 when the
benchmark ran, 1 when it failed, 2 for bad input.
"""


def commit_epoch(root):
    done = subprocess.run(["git", "-C", root, "log", "-1", "--format=%ct"], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, text=True)
    return done.stdout.strip() if done.returncode == 0 and done.stdout.strip() else "0"


def load():
    with open("/proc/loadavg") as file:
        return " ".join(file.read().split()[:3])


def cpu_model():
    with open("/proc/cpuinfo") as file:
        for line in file:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return platform.processor()


def work(rounds, session):
    prefix = start_in_own_prefix(session, "wine-bench",
                                 ["DuvantelExample", "DuvantelFloor", "duvantel_simulator", "bench"])
    session.ensure_prefix_settings(prefix, "00000000")
    build = session.build_dir
    # Stripped as shipped: Wine reads into memory any section that does not
    # start on a page of the file, so debugging sections would count.
    shipped = os.path.join(build, "bench", "shipped")
    os.makedirs(shipped, exist_ok=True)
    epoch = commit_epoch(session.root)
    for binary in ("DuvantelExample.exe", "bench/DuvantelFloor.exe"):
        name = os.path.basename(binary)
        if not strip_as_shipped(session, os.path.join(build, binary), os.path.join(shipped, name),
                                os.path.join(shipped, name + ".debug"), epoch):
            raise sessions.Failed(f"cannot strip {binary}")
    wine_version = subprocess.run(["wine", "--version"], stdout=subprocess.PIPE, text=True,
                                  env=session.environ).stdout.strip()
    print(f"machine: {os.cpu_count()} cores, {cpu_model()}, {wine_version}")
    print(f"load before the run: {load()}", flush=True)

    def win(path):
        return session.winepath(prefix, path)

    status = session.run(["wine", os.path.join(build, "bench", "bench.exe"),
                          win(os.path.join(shipped, "DuvantelExample.exe")),
                          win(os.path.join(shipped, "DuvantelFloor.exe")),
                          win(os.path.join(build, "simulator", "DuvantelSimulator.dll")),
                          win(os.path.join(build, "bench")), "--rounds", str(rounds)])
    print(f"load after the run: {load()}", flush=True)
    return status


def main(arguments):
    parser = options.CommandParser("tools/bench", HELP)
    parser.add_argument("--rounds", type=options.whole_number("--rounds", 1, 4294967295), default=4)
    chosen = parser.read(arguments)
    if chosen.rounds % 2:
        print(f"tools/bench: with {chosen.rounds} rounds one of the two leads one round more; "
              "an even number balances the leads", file=sys.stderr, flush=True)
    return commands.run_in_session("tools/bench", lambda session: work(chosen.rounds, session))
