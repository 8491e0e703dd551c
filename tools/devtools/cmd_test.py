"""tools/test: sets up the machine, builds, and runs every test under Wine."""
import os
import subprocess
import sys

from devtools import commands, options, room, session as sessions

HELP = """\
tools/test [--quick] [CTEST-OPTIONS...] [-- CTEST-ARGUMENTS...]

Sets up the machine, builds, and runs every test under Wine, in parallel.
--quick leaves out the tests labelled long (those that run the built
program for a minute or more: the soak, the benchmark's test run, the
installer test, the random runs, the commands stopped by a signal), for a
loop of about a minute. ctest's own options for choosing and showing tests
(-R, -E, -L, -LE, -j, -V, -VV, -N, --repeat, --timeout, --stop-on-failure,
--rerun-failed, --schedule-random and the like) are judged here, before
anything starts, and go to ctest, for example tools/test -R connection;
anything after -- goes to ctest untouched.

A fresh build folder needs about 6 GB free; with less, tools/test says so
at once. Exit status: ctest's (0 when every test passed), 1 when the set-up
or the build failed, 2 for bad input.
"""

# ctest's options that take a value, and those that do not.
CTEST_WITH_VALUE = {
    "-R", "--tests-regex", "-E", "--exclude-regex", "-L", "--label-regex", "-LE", "--label-exclude",
    "-j", "--parallel", "-I", "--tests-information", "--repeat", "--repeat-until-fail", "--timeout",
    "--stop-time", "-FA", "--fixture-exclude-any", "-FS", "--fixture-exclude-setup", "-FC",
    "--fixture-exclude-cleanup", "-C", "--build-config", "-O", "--output-log", "--output-junit",
    "--test-load", "--test-output-size-passed", "--test-output-size-failed",
}
CTEST_FLAGS = {
    "-V", "--verbose", "-VV", "--extra-verbose", "-Q", "--quiet", "-N", "--show-only",
    "--output-on-failure", "--stop-on-failure", "--rerun-failed", "-U", "--union", "--schedule-random",
    "--progress", "--no-label-summary", "--no-subproject-summary", "--print-labels", "--debug",
    "--no-tests=error", "--no-tests=ignore", "--test-output-truncation=tail",
}


def judge_ctest_options(parser, words):
    """The words before --: tools/test's own and ctest's, each judged."""
    quick, passed, index = False, [], 0
    while index < len(words):
        word = words[index]
        name = word.split("=", 1)[0] if word.startswith("--") else word
        if word == "--quick":
            quick = True
        elif word in CTEST_FLAGS:
            passed.append(word)
        elif name in CTEST_WITH_VALUE:
            if "=" in word and word.startswith("--"):
                passed.append(word)
            elif index + 1 < len(words):
                passed += [word, words[index + 1]]
                index += 1
            else:
                parser.refuse(f"{word} needs a value")
        elif word.startswith("-"):
            parser.refuse(f"unknown option '{word}' (ctest's other arguments go after --)")
        else:
            parser.refuse(f"unexpected argument '{word}' (ctest's other arguments go after --)")
        index += 1
    return quick, passed


def work(arguments, session):
    session.setup()
    build = session.build_dir
    prefixes = [os.path.join(build, name) for name in ("wine-test", "wine-run", "wine-check")]
    session.check_room([session.build_needs(),
                        ("the base prefixes", session.missing(session.base_prefix, room.PREFIX32)
                         + session.missing(os.path.join(build, "wine64-base"), room.PREFIX64)),
                        ("the test prefixes", sum(session.missing(p, room.PREFIX32) for p in prefixes)),
                        ("the tests' own prefixes", room.TEST_PREFIXES)])
    session.build()
    # The base of the 64-bit tests' prefixes boots beside the 32-bit
    # prefixes' preparation, once per build folder.
    win64_base = session.children.start(
        [sys.executable, "-I", os.path.dirname(os.path.abspath(__file__)), "shell", "prepare_base_prefix",
         "--win64"], env=session.environ)
    # The unit tests' prefix never has the device component registered (they
    # register scripted fakes in-process); the run prefix is where the
    # simulator is registered, as tools/run does it, for the end-to-end
    # tests; DuvantelCheck's tests break and restore the registration in a
    # prefix of their own.
    session.prepare_prefix(prefixes[0])
    for prefix in prefixes[1:]:
        session.prepare_run_prefix(prefix, prefixes[0])
    if session.children.wait(win64_base) != 0:
        raise sessions.Failed("the 64-bit base prefix could not be made")
    session.children.forget(win64_base)
    # A display for each: the end-to-end tests move the pointer and type with
    # real input, which must not reach the unit tests' desktop.
    environ = session.environ
    environ["DUVANTEL_RUN_DISPLAY"] = session.start_display()
    session.start_display()
    for prefix in prefixes:
        session.start_wineserver(prefix)
    for prefix in prefixes:
        session.ensure_prefix_settings(prefix)
    # Every Wine process of the tests reports its heap's errors; wine-exec
    # and the command tests fail a test whose output has one.
    environ["WINEDEBUG"] = f"{environ['WINEDEBUG']},{sessions.HEAP_DEBUG_CHANNELS}"
    environ["WINEPREFIX"] = prefixes[0]
    environ["DUVANTEL_RUN_PREFIX"] = prefixes[1]
    environ["DUVANTEL_CHECK_PREFIX"] = prefixes[2]
    # The tests that get prefixes of their own make them under this folder.
    environ["BUILD_DIR"] = build
    ctest = ["ctest", "--test-dir", build, "--output-on-failure", "-j", str(os.cpu_count() or 1), *arguments]
    return session.children.wait(session.children.start(ctest, gentle=True, env=environ,
                                                        stdin=subprocess.DEVNULL))


def main(arguments):
    parser = options.CommandParser("tools/test", HELP)
    before, after = arguments, []
    if "--" in arguments:
        cut = arguments.index("--")
        before, after = arguments[:cut], arguments[cut + 1:]
    if "-h" in before or "--help" in before:
        print(HELP.strip("\n"))
        return 0
    quick, passed = judge_ctest_options(parser, before)
    parser.read([])
    ctest_arguments = (["-LE", "long"] if quick else []) + passed + after
    return commands.run_in_session("tools/test", lambda session: work(ctest_arguments, session))
