"""Locks between the commands of one clone: fcntl.flock on a lock file.

The lock lives exactly as long as its descriptor, which only this process
holds (Python's descriptors are not inherited by what it starts), so a
command killed outright leaves no lock behind, and no Wine process it left
running ever holds one. The file names its holder, for whoever waits."""
import fcntl
import os
import time


def _same_file(fd, path):
    try:
        here = os.stat(path)
    except FileNotFoundError:
        return False
    there = os.fstat(fd)
    return (here.st_dev, here.st_ino) == (there.st_dev, there.st_ino)


class Lock:
    def __init__(self, path, what):
        self.path = path
        self.what = what
        self.fd = None

    def holder(self):
        try:
            with open(self.path, encoding="utf-8", errors="replace") as file:
                return file.read().strip()
        except OSError:
            return ""

    def try_take(self, holder):
        """Takes the lock if it is free; True when taken."""
        return self._take(holder, wait=None)

    def take(self, holder, on_wait):
        """Waits until the lock is free, calling on_wait(holder text) first if it
        is not. A signal handler that raises ends the wait."""
        self._take(holder, wait=on_wait)
        return self

    def _take(self, holder, wait):
        while True:
            fd = os.open(self.path, os.O_WRONLY | os.O_CREAT | os.O_APPEND | os.O_CLOEXEC, 0o644)
            try:
                try:
                    fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
                except BlockingIOError:
                    if wait is None:
                        os.close(fd)
                        return False
                    wait(self.holder())
                    fcntl.flock(fd, fcntl.LOCK_EX)
                # Whoever cleans up after a stopped command removes the lock
                # file while holding it: a lock on the removed file guards
                # nothing, and the file at the path is taken anew.
                if _same_file(fd, self.path):
                    break
            except BaseException:
                os.close(fd)
                raise
            os.close(fd)
        os.ftruncate(fd, 0)
        os.write(fd, f"{holder}, process {os.getpid()}, since {time.strftime('%H:%M:%S')}\n".encode())
        self.fd = fd
        return True

    def release(self):
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None

    @property
    def held(self):
        return self.fd is not None


def is_free(path):
    """True when nobody holds the lock of the file at path."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_CLOEXEC)
    except FileNotFoundError:
        return True
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        return True
    except BlockingIOError:
        return False
    finally:
        os.close(fd)
