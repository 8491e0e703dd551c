"""Steps of the machinery run on their own, as a child of a command (tools/test
boots the 64-bit base prefix beside its 32-bit preparation) or from a
script: python3 -I tools/devtools shell STEP ARGUMENTS."""
import argparse

from devtools import commands


def main(arguments):
    parser = argparse.ArgumentParser(prog="devtools shell")
    steps = parser.add_subparsers(dest="step", required=True)
    base = steps.add_parser("prepare_base_prefix")
    base.add_argument("--win64", action="store_true")
    prefix = steps.add_parser("prepare_prefix")
    prefix.add_argument("prefix")
    run = steps.add_parser("prepare_run_prefix")
    run.add_argument("prefix")
    run.add_argument("source")
    chosen = parser.parse_args(arguments)

    def work(session):
        if chosen.step == "prepare_base_prefix":
            if chosen.win64:
                session.use_win64()
            session.prepare_base_prefix()
        elif chosen.step == "prepare_prefix":
            session.prepare_prefix(chosen.prefix)
        else:
            session.prepare_run_prefix(chosen.prefix, chosen.source)

    return commands.run_in_session("tools/" + chosen.step, work)
