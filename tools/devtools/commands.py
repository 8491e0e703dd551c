"""The commands by name, and the frame every one runs in: its input judged
first, then its work inside a session whose clean-up runs however it ends."""
import importlib
import sys

from devtools import processes, session

COMMANDS = {
    "run": "cmd_run",
    "test": "cmd_test",
    "bench": "cmd_bench",
    "soak": "cmd_soak",
    "stress": "cmd_stress",
    "fuzz": "cmd_fuzz",
    "setup": "cmd_setup",
    "package": "cmd_package",
    "wine-exec": "cmd_wine_exec",
    "wine-heap-errors": "cmd_heap_errors",
    "shell": "shell",
}


def main(arguments):
    if not arguments or arguments[0] not in COMMANDS:
        print(f"devtools: say which command: {', '.join(sorted(COMMANDS))}", file=sys.stderr)
        return 2
    module = importlib.import_module(f"devtools.{COMMANDS[arguments[0]]}")
    return module.main(arguments[1:])


def run_in_session(name, work, **options):
    """Runs work(session) with the stops turned into Stopped; the session's
    clean-up runs on every way out. Returns the exit status."""
    processes.stop_on_signals()
    current = None
    try:
        current = session.Session(name, **options)
        status = work(current)
        return 0 if status is None else status
    except processes.Stopped as stop:
        return stop.status
    except session.Failed as failure:
        print(f"{name}: {failure}", file=sys.stderr, flush=True)
        return 1
    finally:
        if current is not None:
            current.close()
