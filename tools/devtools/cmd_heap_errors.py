"""tools/wine-heap-errors: the heap errors Wine reported in output files."""
import re
import sys

from devtools import options

HELP = """\
tools/wine-heap-errors FILE...

Prints the heap errors Wine reported in the given output files (its
err:heap and warn:heap lines, as WINEDEBUG=err+heap,warn+heap writes them).

Exit status, as grep's: 0 when there is one, 1 when there is none, 2 when a
file cannot be read or for bad input.
"""

HEAP_LINE = re.compile(rb"^([0-9a-f]+:)*(err|warn):heap:")


def heap_errors(paths):
    """The lines, and whether every file could be read."""
    found, readable = [], True
    for path in paths:
        try:
            with open(path, "rb") as file:
                for line in file:
                    if HEAP_LINE.match(line):
                        found.append(line.rstrip(b"\r\n").replace(b"\r", b""))
        except OSError as error:
            print(f"tools/wine-heap-errors: {path}: {error.strerror}", file=sys.stderr)
            readable = False
    return found, readable


def main(arguments):
    parser = options.CommandParser("tools/wine-heap-errors", HELP)
    parser.add_argument("files", nargs="*")
    files = parser.read(arguments).files
    if not files:
        parser.refuse("no output file given")
    found, readable = heap_errors(files)
    for line in found:
        sys.stdout.buffer.write(line + b"\n")
    if not readable:
        return 2
    return 0 if found else 1
