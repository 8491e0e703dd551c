"""tools/wine-exec: runs a Windows test program under Wine, CTest's emulator
for this build. tools/test provides the prefix, the display and the
wineserver; a test that asks for a prefix of its own gets one here."""
import os
import subprocess
import sys
import tempfile

from devtools import commands, processes
from devtools.cmd_heap_errors import heap_errors

HELP = """\
tools/wine-exec PROGRAM [ARGUMENTS...]

Runs a Windows test program under Wine: CTest's emulator for this build,
run by tools/test, which prepares WINEPREFIX and DISPLAY. Tests that need
the registered simulator (DUVANTEL_USE_RUN_PREFIX) run in the run prefix;
DuvantelCheck's (DUVANTEL_USE_CHECK_PREFIX) in the check prefix, without a
display; with DUVANTEL_USE_OWN_PREFIX (win64: a 64-bit one) in a prefix, a
wineserver and a display of their own, removed when the test ends.

Exit status: the program's; 3 when it passed but Wine reported heap errors
in its output; 2 for bad input.
"""


def choose_prefix(environ):
    if environ.get("DUVANTEL_USE_RUN_PREFIX"):
        environ["WINEPREFIX"] = environ["DUVANTEL_RUN_PREFIX"]
        environ["DISPLAY"] = environ.get("DUVANTEL_RUN_DISPLAY") or environ["DISPLAY"]
    if environ.get("DUVANTEL_USE_CHECK_PREFIX"):
        environ["WINEPREFIX"] = environ["DUVANTEL_CHECK_PREFIX"]
        environ.pop("DISPLAY", None)


def run_program(children, environ, program):
    """Wine starts background processes of its own (services, the desktop)
    from the first program that needs them, and they inherit its output.
    Given CTest's pipe they would hold it open, and CTest would wait for them
    to its time-out; given a file without a name they hold only the file."""
    with tempfile.TemporaryFile() as out:
        status = children.run(["wine", *program], stdout=out, stderr=subprocess.STDOUT, env=environ)
        out.seek(0)
        sys.stdout.flush()
        os.write(1, out.read())
        out.seek(0)
        found, _ = heap_errors([f"/proc/self/fd/{out.fileno()}"])
    if found:
        print(f"wine-exec: Wine reported heap errors in {os.path.basename(program[0])}'s output:", file=sys.stderr)
        for line in found[:5]:
            print("  " + line.decode(errors="replace"), file=sys.stderr)
        if status == 0:
            status = 3
    return status


def main(arguments):
    if not arguments or arguments[0] in ("-h", "--help"):
        if arguments:
            print(HELP.strip("\n"))
            return 0
        from devtools import options
        options.refuse("tools/wine-exec", HELP, "no program given")
    if arguments[0].startswith("-"):
        from devtools import options
        options.refuse("tools/wine-exec", HELP, f"unknown option '{arguments[0]}'")
    environ = os.environ
    if not environ.get("WINEPREFIX") or not environ.get("DISPLAY"):
        print("wine-exec: run the tests through tools/test, which prepares WINEPREFIX and DISPLAY", file=sys.stderr)
        return 2
    choose_prefix(environ)
    own = environ.get("DUVANTEL_USE_OWN_PREFIX")

    def work(session):
        if own:
            if own == "win64":
                session.use_win64()
            prefix = session.prepare_own_prefix()
            session.environ["WINEPREFIX"] = prefix
            session.start_display()
            session.start_wineserver(prefix)
        return run_program(session.children, session.environ, arguments)

    if not own:
        # The common case, as light as it can be: no session, no psutil; the
        # program in a group of its own, ended with this one on a stop.
        processes.stop_on_signals()
        environ["WINEDEBUG"] = environ.get("WINEDEBUG") or "-all"
        children = processes.Children()
        try:
            return run_program(children, environ, arguments)
        except processes.Stopped as stop:
            processes.ignore_signals()
            children.stop(services=False)
            return stop.status
    return commands.run_in_session("wine-exec", work)
