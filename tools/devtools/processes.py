"""What a command starts, and how a stop ends all of it.

Each child runs in a process group of its own, so that a stop reaches the
child and everything in its group however the command itself was stopped;
a signal to the command (Ctrl+C, SIGTERM, SIGHUP) becomes the exception
Stopped in its main thread, which ends any wait and runs the clean-up. What
leaves its group (Wine starts its services in sessions of their own) is
found in the process tree (psutil) and by the command's mark, which
everything it starts carries in its environment, however deep, even once it
has left the tree."""
import os
import signal
import subprocess
import time

from devtools import bounds

MARK_VARIABLE = "DUVANTEL_STARTED_BY"
STOP_SIGNALS = (signal.SIGHUP, signal.SIGINT, signal.SIGTERM)


class Stopped(BaseException):
    """The command was stopped by a signal; its status is the shell's for it."""

    def __init__(self, signum):
        super().__init__(signum)
        self.signum = signum

    @property
    def status(self):
        return 128 + self.signum


def _raise_stopped(signum, _frame):
    raise Stopped(signum)


def stop_on_signals():
    for signum in STOP_SIGNALS:
        signal.signal(signum, _raise_stopped)


def ignore_signals():
    """During the clean-up: a second signal must not cut it short."""
    for signum in STOP_SIGNALS:
        signal.signal(signum, signal.SIG_IGN)


def new_mark(environ=None):
    """This command's mark, added to the marks of the commands it runs under."""
    environ = os.environ if environ is None else environ
    mark = f"{os.getpid()}.{time.time_ns()}"
    outer = environ.get(MARK_VARIABLE, "")
    environ[MARK_VARIABLE] = f"{outer} {mark}" if outer else mark
    return mark


def alive(processes):
    import psutil

    left = []
    for process in processes:
        try:
            if process.status() != psutil.STATUS_ZOMBIE:
                left.append(process)
        except psutil.NoSuchProcess:
            pass
    return left


def end_processes(processes, grace, first=signal.SIGTERM):
    """Sends first to the processes (SIGKILL: ended outright, as what is left
    without its server or its command is), waits up to grace seconds for them
    to end, and ends the rest outright. Returns those that had to be killed."""
    import psutil

    processes = alive(processes)
    if first is not None:
        for process in processes:
            try:
                process.send_signal(first)
            except psutil.NoSuchProcess:
                pass
    _, left = psutil.wait_procs(processes, timeout=grace)
    left = alive(left)
    for process in left:
        try:
            process.kill()
        except psutil.NoSuchProcess:
            pass
    psutil.wait_procs(left, timeout=bounds.bound(5))
    return left


def tree(pid):
    """The process and everything below it, deepest last."""
    import psutil

    try:
        top = psutil.Process(pid)
        return [top] + top.children(recursive=True)
    except psutil.NoSuchProcess:
        return []


def marked(mark, spare=()):
    """The processes that carry the mark in their environment."""
    import psutil

    found = []
    spare = set(spare) | {os.getpid()}
    for process in psutil.process_iter():
        if process.pid in spare:
            continue
        try:
            if mark in process.environ().get(MARK_VARIABLE, "").split():
                found.append(process)
        except (psutil.Error, OSError):
            pass
    return alive(found)


class Child:
    def __init__(self, popen, service, gentle):
        self.popen = popen
        self.service = service
        self.gentle = gentle


class Children:
    """The processes a command started, each the leader of its own group.

    Jobs (the tests, the program under test, another command of ours) are
    stopped first, then services (wineservers, displays). A gentle job (ctest)
    is not signalled itself until what it runs has ended: it would kill its
    tests outright, and their own clean-up with them."""

    def __init__(self, grace=10):
        self.children = []
        self.grace = grace

    def start(self, args, service=False, gentle=False, **popen):
        popen.setdefault("stdin", subprocess.DEVNULL)
        child = subprocess.Popen(args, process_group=0, **popen)
        self.children.append(Child(child, service, gentle))
        return child

    def wait(self, popen):
        """Its exit status, as a shell gives it (128 + N for signal N)."""
        status = popen.wait()
        return 128 - status if status < 0 else status

    def run(self, args, **popen):
        return self.wait(self.start(args, **popen))

    def forget(self, popen):
        self.children = [c for c in self.children if c.popen is not popen]

    def stop(self, services):
        """Returns the process ids that had to be killed outright."""
        chosen = [c for c in self.children if c.service == services]
        grace = bounds.bound(self.grace)
        everything = []
        for child in chosen:
            if child.popen.poll() is not None:
                continue
            processes = tree(child.popen.pid)
            everything += processes
            if child.gentle:
                end_processes(processes[1:], grace)
                continue
            try:
                os.killpg(child.popen.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        killed = end_processes(everything, grace, first=signal.SIGTERM)
        for child in chosen:
            child.popen.poll()
        self.children = [c for c in self.children if c not in chosen]
        return [process.pid for process in killed]
