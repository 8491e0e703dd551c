"""tools/setup: installs what building and testing need on Debian 12. Checks
first, so that a second run takes a moment; needs nothing but Python's
standard library itself, as it runs before anything else is installed."""
import os
import shutil
import subprocess
import sys

from devtools import options

HELP = """\
tools/setup

Installs what building and testing need on Debian 12 (as root, or with
sudo): the i686 MinGW-w64 cross compilers, CMake, Wine (its 32-bit loader,
and the 64-bit one for the 64-bit prefixes), Xvfb, GoogleTest's sources,
nlohmann-json for the check's JSON, the X tools for screenshots, wixl,
msitools, zip and unzip for the installer and the archive, osslsigncode and openssl for signing, clang with
libFuzzer for the fuzzers, cppcheck and clang-format for the static checks,
Debian's Python packages the commands use (psutil, cryptography, pefile),
and the French and German locales for the tests that run Wine in those
languages. Checks first, so that a second run takes a moment. Every command
runs it first; it takes no options.

Exit status: 0 when everything is there, 1 when something could not be
installed, 2 for bad input.
"""

PACKAGES = [
    "g++-mingw-w64-i686-posix", "gcc-mingw-w64-i686-posix", "binutils-mingw-w64-i686",
    "mingw-w64-i686-dev", "cmake", "make",
    "wine", "wine32:i386", "wine64", "fonts-wine",
    "xvfb", "x11-utils", "xauth", "imagemagick",
    "googletest", "nlohmann-json3-dev",
    "wixl", "msitools", "zip", "unzip", "osslsigncode", "openssl",
    "clang", "libclang-rt-14-dev",
    "cppcheck", "clang-format",
    "python3-psutil", "python3-cryptography", "python3-pefile",
    "locales",
]

# As locale -a names them, and as /etc/locale.gen has them.
LOCALES = {"fr_FR.utf8": "fr_FR.UTF-8 UTF-8", "de_DE.utf8": "de_DE.UTF-8 UTF-8"}


def say(text):
    print(f"tools/setup: {text}", file=sys.stderr, flush=True)


def installed_packages():
    done = subprocess.run(["dpkg-query", "-W", "-f=${Package}:${Architecture} ${Status}\n"],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    native = subprocess.run(["dpkg", "--print-architecture"], stdout=subprocess.PIPE, text=True).stdout.strip()
    found = set()
    for line in done.stdout.splitlines():
        name, _, status = line.partition(" ")
        if status == "install ok installed":
            package, _, arch = name.partition(":")
            found.add(f"{package}:{arch}")
            if arch in (native, "all"):
                found.add(package)
    return found


def missing_packages():
    found = installed_packages()
    return [p for p in PACKAGES if p not in found]


def needs_i386():
    done = subprocess.run(["dpkg", "--print-foreign-architectures"], stdout=subprocess.PIPE, text=True)
    return "i386" not in done.stdout.split()


def missing_locales():
    done = subprocess.run(["locale", "-a"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    have = {line.strip().lower() for line in done.stdout.splitlines()}
    return [line for name, line in LOCALES.items() if name.lower() not in have]


def main(arguments):
    options.CommandParser("tools/setup", HELP).read(arguments)
    missing, i386, locales = missing_packages(), needs_i386(), missing_locales()
    if not missing and not i386 and not locales:
        return 0
    if os.geteuid() == 0:
        as_root = []
    elif shutil.which("sudo"):
        as_root = ["sudo"]
    else:
        if missing:
            say(f"these packages are missing: {' '.join(missing)}")
        if locales:
            say(f"these locales are missing: {' '.join(locales)}")
        say("run as root, or install sudo, or install them yourself:")
        if missing:
            print(f"  dpkg --add-architecture i386 && apt-get update && apt-get install {' '.join(missing)}",
                  file=sys.stderr)
        if locales:
            print(f"  add \"{' '.join(locales)}\" (one a line) to /etc/locale.gen and run locale-gen",
                  file=sys.stderr)
        return 1
    if missing or i386:
        print(f"tools/setup: installing {' '.join(missing)}", flush=True)
        if i386:
            subprocess.run(as_root + ["dpkg", "--add-architecture", "i386"], check=False)
        environ = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        updated = subprocess.run(as_root + ["apt-get", "update", "-qq"], env=environ).returncode == 0
        if not updated or subprocess.run(
                as_root + ["apt-get", "install", "-y", "-qq", "--no-install-recommends", *missing],
                env=environ, stdout=subprocess.DEVNULL).returncode != 0:
            say(f"could not install: {' '.join(missing)}")
            say("on Debian 12 they come from the main archive, with the i386 architecture enabled:")
            print(f"  dpkg --add-architecture i386 && apt-get update && apt-get install {' '.join(missing)}",
                  file=sys.stderr)
            return 1
    # Through /etc/locale.gen, so that the next locale-gen (the locales
    # package's own, on an upgrade) keeps them.
    if locales:
        print(f"tools/setup: generating the locales {' '.join(locales)}", flush=True)
        try:
            with open("/etc/locale.gen", encoding="utf-8") as file:
                present = set(file.read().splitlines())
        except OSError:
            present = set()
        for line in locales:
            if line not in present:
                subprocess.run(as_root + ["tee", "-a", "/etc/locale.gen"], input=line + "\n", text=True,
                               stdout=subprocess.DEVNULL)
        if subprocess.run(as_root + ["locale-gen"], stdout=subprocess.DEVNULL).returncode != 0:
            say(f"could not generate the locales: {' '.join(locales)}")
            return 1
    return 0
