"""tools/stress: seeded random runs of the program against the scripted fake."""
import os
import random
import re
import subprocess
import sys
import tempfile
import time

from devtools import commands, options
from devtools.own_prefix_run import start_in_own_prefix

HELP = """\
tools/stress --minutes N [--seed S]   N minutes from seed S (or a random one)
tools/stress --runs N [--seed S]      N runs; --runs 1 also prints the run's events

Runs seeded random runs of the program against the scripted fake: random
fault plans and random user events, each run checked for the invariants,
consecutive seeds for as long as asked. Prints the runs, events, faults
injected and invariant breaks, and the seed and events of every run that
broke one. --minutes and --runs do not go together. N is at most
4294967295 and S at most 999999999999999999.

Exit status: 0 when no run broke an invariant, 1 when one did, 2 for bad input.
The soak is tools/soak.
"""

TOTALS = re.compile(r"random runs: ([0-9]+) runs, ([0-9]+) events, ([0-9]+) faults injected, "
                    r"([0-9]+) invariant breaks; next seed ([0-9]+)")


def follow(session, args, environ):
    """Runs the program with its output in a file (Wine's services would hold
    a pipe open), shown as it grows; its own totals line is held back, as the
    command prints the totals of all its processes. Returns the last totals."""
    totals = None
    with tempfile.TemporaryFile() as out:
        child = session.children.start(args, stdout=out, stderr=subprocess.STDOUT, env=environ)
        with open(f"/proc/self/fd/{out.fileno()}", "rb") as reader:
            pending = b""
            while True:
                ended = child.poll() is not None
                pending += reader.read()
                *lines, pending = pending.split(b"\n")
                for line in lines:
                    text = line.decode(errors="replace").rstrip("\r")
                    if text.startswith("random runs: "):
                        totals = TOTALS.search(text)
                        continue
                    print(text)
                sys.stdout.flush()
                if ended:
                    break
                try:
                    child.wait(0.2)
                except subprocess.TimeoutExpired:
                    pass
            if pending:
                print(pending.decode(errors="replace"))
        session.children.forget(child)
    return totals


def work(chosen, session):
    start_in_own_prefix(session, "wine-stress", ["random_tests"])
    exe = os.path.join(session.build_dir, "tests", "program", "random_tests.exe")
    runs = events = faults = breaks = 0
    next_seed = chosen.seed
    started = time.monotonic()
    # The program runs consecutive seeds; when the program under test crashes
    # or hangs, it prints that run's report and the totals, and the next
    # process goes on from the seed after it.
    while True:
        seconds_left = runs_left = 0
        if chosen.minutes is not None:
            seconds_left = int(chosen.minutes * 60 - (time.monotonic() - started))
            if seconds_left <= 0:
                break
        if chosen.runs is not None:
            runs_left = chosen.runs - runs
            if runs_left <= 0:
                break
        environ = dict(session.environ, DUVANTEL_STRESS_SEED=str(next_seed),
                       DUVANTEL_STRESS_SECONDS=str(seconds_left), DUVANTEL_STRESS_RUNS=str(runs_left))
        totals = follow(session, ["wine", exe, "--gtest_filter=RandomRunTest.Stress"], environ)
        if not totals:
            print(f"tools/stress: the random-run program ended without its totals (from seed {next_seed})",
                  file=sys.stderr)
            breaks += 1
            break
        runs += int(totals.group(1))
        events += int(totals.group(2))
        faults += int(totals.group(3))
        breaks += int(totals.group(4))
        next_seed = int(totals.group(5))
    elapsed = int(time.monotonic() - started)
    print()
    print(f"tools/stress: seeds {chosen.seed} to {next_seed - 1} in {elapsed // 60} min {elapsed % 60} s:")
    print(f"  runs:             {runs}")
    print(f"  events:           {events}")
    print(f"  faults injected:  {faults}")
    print(f"  invariant breaks: {breaks}")
    return 0 if breaks == 0 else 1


def main(arguments):
    parser = options.CommandParser("tools/stress", HELP)
    parser.add_minutes()
    parser.add_argument("--runs", type=options.whole_number("--runs", 1, 4294967295))
    parser.add_argument("--seed", type=options.whole_number("--seed", 0, 999999999999999999))
    chosen = parser.read(arguments)
    if chosen.minutes is None and chosen.runs is None:
        parser.refuse("say how long: --minutes N or --runs N")
    if chosen.minutes is not None and chosen.runs is not None:
        parser.refuse("--minutes and --runs do not go together: say how long one way")
    if chosen.seed is None:
        chosen.seed = random.getrandbits(45)
        print(f"tools/stress: seed {chosen.seed}", flush=True)
    return commands.run_in_session("tools/stress", lambda session: work(chosen, session))
