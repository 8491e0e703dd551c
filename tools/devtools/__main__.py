"""Entry point of the commands in tools/: python3 tools/devtools COMMAND ARGS...

Each file tools/X is a few lines of shell that start this with its own name.
Run by Debian's /usr/bin/python3 in isolated mode (-I), so that neither the
user's site packages nor PYTHONPATH change what runs; the folder above this
one goes on the path here instead."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from devtools import commands  # noqa: E402

if __name__ == "__main__":
    sys.exit(commands.main(sys.argv[1:]))
