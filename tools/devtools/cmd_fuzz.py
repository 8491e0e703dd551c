"""tools/fuzz: the parsers of outside input fuzzed, all three at once."""
import os
import subprocess

from devtools import commands, options

HELP = """\
tools/fuzz --minutes N

Fuzzes the fault text, the recording, the local path and the number
formatter at once for N minutes, each going on from the working corpus of
earlier runs in build/fuzz/corpus/. Prints the executions, the working corpus's size and
the crashes of each; crash inputs are saved in build/fuzz/crashes/PARSER/
(add them to fuzz/corpus/ and to the bad-input tables of the tests).

N is a whole number of minutes, from 1 to 4294967295. Exit status 0 when
nothing crashed, 1 when something did, 2 for bad input.
"""

PARSERS = ("fault_text", "recording", "local_path", "number_text")


def work(minutes, session):
    session.setup()
    session.build(["fuzzers"], output=subprocess.DEVNULL)
    build = session.build_dir
    work_dir = os.path.join(build, "fuzz")
    seconds = minutes * 60
    print(f"tools/fuzz: fuzzing {', '.join(PARSERS[:-1])} and {PARSERS[-1]} for {minutes} min each, at once",
          flush=True)
    runs = []
    for parser in PARSERS:
        summary = f"{work_dir}.{parser}.summary"
        session.files.append(summary)
        with open(summary, "w") as out:
            runs.append((summary, session.children.start(
                [os.path.join(session.root, "fuzz", "run-fuzzer"), os.path.join(build, "fuzz-native"), parser,
                 str(seconds), work_dir], stdout=out, stderr=subprocess.STDOUT, env=session.environ)))
    status = 0
    for _, child in runs:
        if session.children.wait(child) != 0:
            status = 1
    for summary, _ in runs:
        with open(summary) as file:
            print(file.read(), end="")
    return status


def main(arguments):
    minutes = options.CommandParser("tools/fuzz", HELP).read_minutes_only(arguments)
    return commands.run_in_session("tools/fuzz", lambda session: work(minutes, session))


