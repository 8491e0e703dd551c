"""The start shared by tools/bench, tools/soak and tools/stress: they run
programs in a prefix of their own, a copy of the unit tests' one (so that
they can run beside tools/test), on a display of their own."""
import os
import subprocess

from devtools import room


def start_in_own_prefix(session, name, targets):
    build = session.build_dir
    session.setup()
    test_prefix = os.path.join(build, "wine-test")
    prefix = os.path.join(build, name)
    session.check_room([session.build_needs(),
                        ("the base prefix", session.missing(session.base_prefix, room.PREFIX32)),
                        ("the test prefix", session.missing(test_prefix, room.PREFIX32)),
                        (f"the prefix {name}", session.missing(prefix, room.PREFIX32))])
    session.build(targets, output=subprocess.DEVNULL)
    session.prepare_prefix(test_prefix)
    session.prepare_run_prefix(prefix, test_prefix)
    session.environ["WINEPREFIX"] = prefix
    session.start_display()
    session.start_wineserver(prefix)
    return prefix
