"""tools/run: builds DuvantelExample and runs it against the device simulator
in a Wine prefix of this run's own."""
import glob
import os
import re
import subprocess
import sys
import tempfile

from devtools import commands, options, session as sessions

HELP = """\
tools/run [--faults TEXT] [--seed N] [--trace FILE] [--headless] [--shots DIR]
          [--end-session] [--win64]

Builds DuvantelExample and runs it against the device simulator, in a Wine
prefix of this run's own (so it can run beside tools/test).

With a display, the program opens there for you to use. Without one (a
server, CI), or with --headless, it walks through the main job on a virtual
display of its own, as a person would: it prints what it saw, reports and
dismisses every message box, saves screenshots as PNG, and ends the program
with Close. Its exit status is 0 when everything went as expected; with
--faults, when the program behaved soundly (no crash, every message box one
of the program's own, a clean exit).

  --faults TEXT  faults for the simulator to simulate (grammar in simulator/README.md)
  --seed N       seed of the simulator's figures (decimal, or hex after 0x)
  --trace FILE   the simulator's trace of every call; each run starts a new
                 trace (an existing FILE is replaced)
  --headless     walk through even when there is a display
  --shots DIR    folder for the screenshots (default build/screenshots)
  --end-session  walk through (as --headless) up to the readings, then log
                 off: the program gets WM_QUERYENDSESSION and WM_ENDSESSION,
                 and its process is ended once that has returned, as
                 Windows ends it; --trace shows what it did for the device
  --win64        in a 64-bit Wine prefix, where the program runs as on 64-bit
                 Windows (a 32-bit program under WoW64, the simulator
                 registered for 32-bit programs); without it, a 32-bit one

A fault text or seed that the simulator would refuse is refused here, with
its reason, before anything starts; so is one longer than a Windows
environment variable holds (32,767 characters). The simulator's settings
come from these options only: with DUVANTEL_SIM_FAULTS, DUVANTEL_SIM_SEED
or DUVANTEL_SIM_TRACE set in the environment, tools/run refuses to start.
It needs about 2 GB free under the build folder in a fresh clone, and says
so at once when there is less. Bad input ends with status 2.
"""

# The longest value Windows keeps in an environment variable, in UTF-16
# units; Wine drops a longer one, or keeps only part of it.
MAX_ENVIRONMENT_VALUE = 32767
SEED_RANGE = "(at most 64 bits: 18446744073709551615, or 0xFFFFFFFFFFFFFFFF)"
SIMULATOR_VARIABLES = ("DUVANTEL_SIM_FAULTS", "DUVANTEL_SIM_SEED", "DUVANTEL_SIM_TRACE")


def utf16_length(text):
    return len(text.encode("utf-16-le", errors="surrogatepass")) // 2


def judge_seed(parser, seed):
    """The simulator's grammar (simulator/SeedText.cpp), small enough to judge
    here, before the set-up, the build and the prefix."""
    hexadecimal = re.fullmatch(r"0[xX]0*([0-9a-fA-F]*)", seed)
    if hexadecimal and len(seed) > 2:
        if len(hexadecimal.group(1)) > 16:
            parser.refuse(f'--seed refused: "{seed}" is out of range {SEED_RANGE}')
        return
    decimal = re.fullmatch(r"0*([0-9]*)", seed)
    if not decimal:
        parser.refuse(f'--seed refused: "{seed}" is not a number (decimal, or hex after 0x)')
    digits = decimal.group(1)
    if len(digits) > 20 or (len(digits) == 20 and digits > "18446744073709551615"):
        parser.refuse(f'--seed refused: "{seed}" is out of range {SEED_RANGE}')


def read_options(arguments):
    parser = options.CommandParser("tools/run", HELP)
    parser.add_argument("--faults")
    parser.add_argument("--seed")
    parser.add_argument("--trace", type=options.text_value("--trace", "a file name"))
    parser.add_argument("--shots", type=options.text_value("--shots", "a folder"))
    parser.add_argument("--headless", action="store_true")
    parser.add_argument("--end-session", action="store_true")
    parser.add_argument("--win64", action="store_true")
    chosen = parser.read(arguments)
    if chosen.end_session:
        chosen.headless = True
    if chosen.seed is not None:
        if chosen.seed == "":
            parser.refuse("--seed needs a number")
        judge_seed(parser, chosen.seed)
    for variable in SIMULATOR_VARIABLES:
        if os.environ.get(variable):
            option = "--" + variable[len("DUVANTEL_SIM_"):].lower()
            parser.refuse(f"{variable} is set in this environment; tools/run sets the simulator's settings "
                          f"from its options only: unset it, or give {option} instead")
    for option in ("faults", "seed"):
        length = utf16_length(getattr(chosen, option) or "")
        if length > MAX_ENVIRONMENT_VALUE:
            parser.refuse(f"--{option} is {length} characters long; a Windows environment variable holds "
                          f"at most {MAX_ENVIRONMENT_VALUE}")
    if chosen.trace:
        chosen.trace = os.path.abspath(chosen.trace)
        if not os.path.isdir(os.path.dirname(chosen.trace)):
            parser.refuse(f"--trace {chosen.trace}: its folder does not exist")
        if os.path.isdir(chosen.trace):
            parser.refuse(f"--trace {chosen.trace} is a folder")
    if chosen.shots:
        chosen.shots = os.path.abspath(chosen.shots)
        if os.path.exists(chosen.shots) and not os.path.isdir(chosen.shots):
            parser.refuse(f"--shots {chosen.shots} is not a folder")
        try:
            os.makedirs(chosen.shots, exist_ok=True)
        except OSError:
            parser.refuse(f"--shots {chosen.shots}: the folder cannot be made")
        if not os.access(chosen.shots, os.W_OK):
            parser.refuse(f"--shots {chosen.shots} cannot be written")
    return parser, chosen


def has_display(environ):
    return bool(environ.get("DISPLAY")) and subprocess.run(
        ["xdpyinfo"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=environ).returncode == 0


def drop_virtual_desktop(prefix):
    """Takes the Wine virtual desktop out of a prefix that no Wine process has
    read yet (its registry file is read when its wineserver starts)."""
    path = os.path.join(prefix, "user.reg")
    with open(path, encoding="utf-8", errors="surrogateescape") as file:
        lines = file.read().split("\n")
    kept, inside = [], False
    for line in lines:
        if line.startswith("[Software\\\\Wine\\\\Explorer] "):
            inside = True
        elif line == "":
            inside = False
        if inside and line.startswith('"Desktop"='):
            continue
        kept.append(line)
    with open(path, "w", encoding="utf-8", errors="surrogateescape") as file:
        file.write("\n".join(kept))


def check_simulator_settings(session, parser):
    """The simulator's own parsers judge the texts, before anything starts."""
    # Into a file: Wine's services, started for the check, would hold a pipe open.
    with tempfile.TemporaryFile() as out:
        status = session.run(["wine", os.path.join(session.build_dir, "simulator", "SimulatorSettingsCheck.exe")],
                             stdout=out, stderr=subprocess.DEVNULL)
        out.seek(0)
        verdict = out.read().decode(errors="replace").replace("\r", "")
    if status != 0:
        verdict = verdict.replace("DUVANTEL_SIM_FAULTS refused:", "--faults refused by the simulator:")
        verdict = verdict.replace("DUVANTEL_SIM_SEED refused:", "--seed refused by the simulator:").strip()
        verdict = verdict or f"the simulator's settings check failed (status {status})"
        for line in verdict.split("\n"):
            print(f"tools/run: {line}", file=sys.stderr)
        parser.refuse("nothing was started")
    # Wine's services and desktop started for the check would stay on the
    # display it had; the program's start afresh on the one chosen below.
    session.end_prefix_processes(session.environ["WINEPREFIX"])


def work(parser, chosen, session):
    session.setup()
    if chosen.win64:
        session.use_win64()
    base = session.base_size()
    session.check_room([session.build_needs(),
                        ("the base prefix", session.missing(session.base_prefix, base)),
                        ("a prefix of its own", base)])
    build = session.build_dir
    session.build(["DuvantelExample", "duvantel_simulator", "walkthrough", "simulator_settings_check"],
                  output=subprocess.DEVNULL)
    prefix = session.prepare_own_prefix()
    environ = session.environ
    environ["WINEPREFIX"] = prefix
    # With a display the program opens as a window of its own among the
    # person's other windows; the prefixes' Wine virtual desktop (for the
    # walkthrough and the tests, which need its focus and activation on an X
    # server without a window manager) goes before any Wine process reads it.
    with_display = not chosen.headless and has_display(environ)
    if with_display:
        drop_virtual_desktop(prefix)
    for variable in SIMULATOR_VARIABLES:
        environ.pop(variable, None)
    if chosen.faults is not None:
        environ["DUVANTEL_SIM_FAULTS"] = chosen.faults
    if chosen.seed is not None:
        environ["DUVANTEL_SIM_SEED"] = chosen.seed
    if chosen.faults is not None or chosen.seed is not None:
        check_simulator_settings(session, parser)
    session.start_wineserver(prefix)
    if chosen.trace:
        try:
            open(chosen.trace, "w").close()
        except OSError:
            parser.refuse(f"--trace {chosen.trace} cannot be written")
        environ["DUVANTEL_SIM_TRACE"] = chosen.trace
    exe = os.path.join(build, "DuvantelExample.exe")
    dll = os.path.join(build, "simulator", "DuvantelSimulator.dll")

    def register():
        if session.run(["wine", "regsvr32", "/s", session.winepath(prefix, dll)]) != 0:
            raise sessions.Failed("cannot register the simulator")

    if with_display:
        register()
        print(f"DuvantelExample runs on {environ['DISPLAY']}; close it to end.", flush=True)
        return session.run(["wine", exe])
    session.start_display()
    register()
    shots = chosen.shots or os.path.join(build, "screenshots")
    os.makedirs(shots, exist_ok=True)
    # Only the pictures of an earlier walkthrough: the folder may hold others.
    for old in glob.glob(os.path.join(glob.escape(shots), "[0-9][0-9]-*.png")) + \
            glob.glob(os.path.join(glob.escape(shots), "[0-9][0-9]-*.bmp")):
        os.remove(old)
    print(f"No display: walking through the main job on {environ['DISPLAY']}; screenshots go to {shots}", flush=True)
    walkthrough = ["wine", os.path.join(build, "driver", "walkthrough.exe")]
    if chosen.end_session:
        walkthrough.append("--end-session")
    status = session.run(walkthrough + [exe, session.winepath(prefix, shots)])
    for bmp in sorted(glob.glob(os.path.join(glob.escape(shots), "*.bmp"))):
        if session.run(["convert", bmp, bmp[:-4] + ".png"]) == 0:
            os.remove(bmp)
    for name in sorted(os.listdir(shots)):
        print(name)
    sys.stdout.flush()
    return status


def main(arguments):
    parser, chosen = read_options(arguments)
    return commands.run_in_session("tools/run", lambda session: work(parser, chosen, session))

