"""Every bound a command waits for, scaled for slow machines by the time
factor DUVANTEL_TIME_FACTOR (a positive number, default 1)."""
import math
import os

VARIABLE = "DUVANTEL_TIME_FACTOR"


class BadTimeFactor(ValueError):
    pass


def time_factor(environ=None):
    text = (os.environ if environ is None else environ).get(VARIABLE, "")
    if text == "":
        return 1.0
    try:
        value = float(text)
    except ValueError:
        raise BadTimeFactor(f"{VARIABLE}={text} is not a number") from None
    if not math.isfinite(value) or value <= 0:
        raise BadTimeFactor(f"{VARIABLE}={text} is not a positive number")
    return value


def bound(seconds, environ=None):
    """seconds, scaled by the time factor."""
    return seconds * time_factor(environ)
