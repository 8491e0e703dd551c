"""tools/soak: N minutes of fast polling, what the process holds every 30 s."""
import os

from devtools import commands, options
from devtools.own_prefix_run import start_in_own_prefix

HELP = """\
tools/soak --minutes N

Soaks DuvantelExample: runs it against the device simulator (fixed seed, no
faults) with polling on, its own 500 ms timer plus ticks sent as fast as
it takes them, for N minutes. Every 30 s it prints what the process holds
(handles, GDI objects, windows, committed private memory, peak resident
set); at the end it closes the program and says whether the counts ended
where they started. Exit status 0 when they did, 1 when not, 2 for bad
input.

N is a whole number of minutes, from 1 to 4294967295. The figures are
explained in docs/performance.md.
"""


def work(minutes, session):
    prefix = start_in_own_prefix(session, "wine-soak", ["DuvantelExample", "duvantel_simulator", "soak"])
    # Measured as the program runs for its users: without the test prefixes'
    # heap checking, which holds freed blocks back (about 1.2 MB more).
    session.ensure_prefix_settings(prefix, "00000000")
    build = session.build_dir
    return session.run(["wine", os.path.join(build, "bench", "soak.exe"),
                        session.winepath(prefix, os.path.join(build, "DuvantelExample.exe")),
                        session.winepath(prefix, os.path.join(build, "simulator", "DuvantelSimulator.dll")),
                        "--minutes", str(minutes)])


def main(arguments):
    minutes = options.CommandParser("tools/soak", HELP).read_minutes_only(arguments)
    return commands.run_in_session("tools/soak", lambda session: work(minutes, session))
