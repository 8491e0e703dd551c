"""The free room a command needs under the build folder, judged before it
makes anything: a disk that fills during a run fails many unrelated steps
with the reason buried in their output."""
import os
import shutil

MB = 1024 * 1024

# About what each part takes on disk here (a booted 32-bit prefix and its
# copies about 600 MB, a 64-bit one twice that), rounded up.
BUILD = 1200 * MB
PREFIX32 = 650 * MB
PREFIX64 = 1400 * MB
# The prefixes of their own that tests make while the suite runs.
TEST_PREFIXES = 1500 * MB


def existing_ancestor(path):
    path = os.path.abspath(path)
    while not os.path.exists(path):
        path = os.path.dirname(path)
    return path


def free_bytes(path):
    return shutil.disk_usage(existing_ancestor(path)).free


def show(size):
    if size >= 1024 * MB:
        return f"{size / (1024 * MB):.1f} GB"
    return f"{size // MB} MB"


def shortfall(build_dir, needs, free=free_bytes):
    """None when there is room for needs (a list of (what, bytes)); else the
    reason to refuse, with what is needed and what there is."""
    need = sum(size for _, size in needs)
    if need == 0:
        return None
    there = free(build_dir)
    if there >= need:
        return None
    parts = ", ".join(f"{what} {show(size)}" for what, size in needs if size)
    return (f"not enough free room for {build_dir}: it needs about {show(need)} ({parts}), "
            f"and {existing_ancestor(build_dir)} has {show(there)} free")
