"""One rule for every command's input: argparse reads the options; whatever
it cannot take is refused before anything starts, with the reason, the usage
(the first paragraph of the command's help) and status 2."""
import argparse
import re
import sys

from devtools import bounds

REFUSED = 2


class Refused(SystemExit):
    """Bad input: the command has started nothing."""

    def __init__(self):
        super().__init__(REFUSED)


def usage_lines(help_text):
    first = help_text.strip("\n").split("\n\n", 1)[0].splitlines()
    return ["usage: " + first[0]] + ["       " + line for line in first[1:]]


def refuse(command, help_text, reason, stream=None):
    stream = stream or sys.stderr
    print(f"{command}: {reason}", file=stream)
    for line in usage_lines(help_text):
        print(line, file=stream)
    print(f"(see {command} --help)", file=stream)
    stream.flush()
    raise Refused()


def whole_number(option, least, most):
    """An argparse type: a whole number from least to most, compared as text,
    so that no number is too long to be judged."""

    def judge(text):
        if text == "":
            raise argparse.ArgumentTypeError(f"{option} needs a value")
        if not re.fullmatch(r"[0-9]+", text):
            raise argparse.ArgumentTypeError(f"{option} needs a whole number, not '{text}'")
        digits = text.lstrip("0") or "0"
        limit = str(most)
        if len(digits) > len(limit) or (len(digits) == len(limit) and digits > limit):
            raise argparse.ArgumentTypeError(f"{option} {text} is too large (at most {most})")
        value = int(digits)
        if value < least:
            raise argparse.ArgumentTypeError(f"{option} needs at least {least}, not {text}")
        return value

    return judge


def text_value(option, what="a value"):
    def judge(text):
        if text == "":
            raise argparse.ArgumentTypeError(f"{option} needs {what}")
        return text

    return judge


class CommandParser(argparse.ArgumentParser):
    """argparse with the commands' wording: 'unknown option', 'needs a value',
    the usage from the help text, status 2; -h and --help print the help."""

    def __init__(self, command, help_text):
        super().__init__(prog=command, add_help=False, allow_abbrev=False)
        self.command = command
        self.help_text = help_text
        self.add_argument("-h", "--help", action="store_true")

    def error(self, message):
        match = re.fullmatch(r"argument (\S+?)(?:/\S+)?: (.*)", message, re.S)
        if match:
            option, reason = match.groups()
            if reason.startswith("expected one argument") or reason.startswith("expected at least one"):
                reason = f"{option} needs a value"
            elif reason.startswith("not allowed with argument"):
                reason = f"{option} and {reason.split()[-1]} do not go together"
            message = reason
        refuse(self.command, self.help_text, message)

    def refuse(self, reason):
        refuse(self.command, self.help_text, reason)

    def add_minutes(self):
        """--minutes N, a whole number of minutes: how long a command that
        runs for a while (the soak, the stress runs, the fuzzers) goes on."""
        self.add_argument("--minutes", type=whole_number("--minutes", 1, 4294967295))

    def read_minutes_only(self, arguments):
        """The options of a command that takes just --minutes, which it
        needs."""
        self.add_minutes()
        chosen = self.read(arguments)
        if chosen.minutes is None:
            self.refuse("say for how long: --minutes N")
        return chosen.minutes

    def read(self, arguments, rest=False):
        """The options; unknown ones are refused (with rest, what follows
        '--' is handed back untouched)."""
        after = []
        if rest and "--" in arguments:
            cut = arguments.index("--")
            arguments, after = arguments[:cut], arguments[cut + 1:]
        if "-h" in arguments or "--help" in arguments:
            sys.stdout.write(self.help_text.strip("\n") + "\n")
            sys.stdout.flush()
            raise SystemExit(0)
        options, unknown = self.parse_known_args(arguments)
        for word in unknown:
            if word.startswith("-"):
                self.refuse(f"unknown option '{word}'")
            self.refuse(f"unexpected argument '{word}'")
        try:
            bounds.time_factor()
        except bounds.BadTimeFactor as bad:
            self.refuse(str(bad))
        if rest:
            return options, after
        return options
