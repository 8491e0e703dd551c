#!/usr/bin/python3
"""tools/devtools/check-hardening on the shipped binaries: the three built
ones, stripped as the packages ship them, pass every rule; and a copy with
one protection taken out of its headers fails that rule, with status 1
(one row each), so that a build that loses a flag fails the packages'
tests (tests/package checks the ZIP's and the MSI's binaries with it)."""

import os
import shutil
import struct
import subprocess
import sys
import tempfile

import pefile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = os.environ.get("BUILD_DIR", os.path.join(ROOT, "build"))
CHECKER = os.path.join(ROOT, "tools", "devtools", "check-hardening")
BINARIES = ["DuvantelExample.exe", "check/DuvantelCheck.exe", "simulator/DuvantelSimulator.dll"]
TIMEOUT = 60 * float(os.environ.get("DUVANTEL_TIME_FACTOR", "1"))


def dll_characteristic(name):
    bit = pefile.DLL_CHARACTERISTICS[name]

    def clear(pe):
        pe.OPTIONAL_HEADER.DllCharacteristics &= ~bit
    return clear


def no_load_config(pe):
    entry = pe.OPTIONAL_HEADER.DATA_DIRECTORY[10]
    entry.VirtualAddress = 0
    entry.Size = 0


def dependent_load_flags_zero(pe):
    pe.set_word_at_rva(pe.OPTIONAL_HEADER.DATA_DIRECTORY[10].VirtualAddress + 0x36, 0)


def seh_table(pe):
    rva = pe.OPTIONAL_HEADER.DATA_DIRECTORY[10].VirtualAddress
    pe.set_dword_at_rva(rva + 0x40, pe.OPTIONAL_HEADER.ImageBase + 0x1000)
    pe.set_dword_at_rva(rva + 0x44, 1)


def no_security_cookie(pe):
    pe.set_dword_at_rva(pe.OPTIONAL_HEADER.DATA_DIRECTORY[10].VirtualAddress + 0x3C, 0)


def cookie_not_default(pe):
    va = pe.get_dword_at_rva(pe.OPTIONAL_HEADER.DATA_DIRECTORY[10].VirtualAddress + 0x3C)
    pe.set_dword_at_rva(va - pe.OPTIONAL_HEADER.ImageBase, 0x12345678)


def text_writable(pe):
    pe.sections[0].Characteristics |= pefile.SECTION_CHARACTERISTICS["IMAGE_SCN_MEM_WRITE"]


def relocations_stripped(pe):
    pe.FILE_HEADER.Characteristics |= pefile.IMAGE_CHARACTERISTICS["IMAGE_FILE_RELOCS_STRIPPED"]


# (row, whom it applies to, the change, the rule that must fail, and any
# other that goes with it)
ROWS = [
    ("no DYNAMIC_BASE", "all", dll_characteristic("IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE"), "BA2009"),
    ("relocations stripped", "all", relocations_stripped, "BA2009"),
    ("no NX_COMPAT", "all", dll_characteristic("IMAGE_DLLCHARACTERISTICS_NX_COMPAT"), "BA2016"),
    ("no NO_SEH", "all", dll_characteristic("IMAGE_DLLCHARACTERISTICS_NO_SEH"), "BA2018"),
    ("a SafeSEH table beside NO_SEH", "all", seh_table, "BA2018"),
    ("a writable code section", "all", text_writable, "BA2021"),
    ("no load configuration", "all", no_load_config, "BA2012", "DependentLoadFlags"),
    ("no security cookie", "all", no_security_cookie, "BA2012"),
    ("a cookie the loader would not replace", "all", cookie_not_default, "BA2012"),
    ("DependentLoadFlags 0", "programs", dependent_load_flags_zero, "DependentLoadFlags"),
    ("no TERMINAL_SERVER_AWARE", "programs",
     dll_characteristic("IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE"), "TERMINAL_SERVER_AWARE"),
]


def run_checker(*arguments):
    return subprocess.run([CHECKER, *arguments], capture_output=True, text=True, timeout=TIMEOUT)


def strip_as_shipped(source, shipped):
    subprocess.run(["i686-w64-mingw32-objcopy", "--only-keep-debug", source, shipped + ".debug"],
                   check=True, timeout=TIMEOUT)
    subprocess.run(["i686-w64-mingw32-objcopy", "--strip-all", "--add-gnu-debuglink=" + shipped + ".debug",
                    source, shipped], check=True, timeout=TIMEOUT)


def main():
    failures = 0
    work = tempfile.mkdtemp(prefix="hardening-test.")
    try:
        shipped = []
        for relative in BINARIES:
            path = os.path.join(work, os.path.basename(relative))
            strip_as_shipped(os.path.join(BUILD, relative), path)
            shipped.append(path)

        result = run_checker(*shipped)
        if result.returncode == 0 and "FAIL" not in result.stdout:
            print("ok   the shipped binaries meet every rule")
        else:
            failures += 1
            print(f"FAIL the shipped binaries (status {result.returncode}):\n{result.stdout}{result.stderr}")

        for row, applies_to, change, rule, *with_it in ROWS:
            for path in shipped:
                if applies_to == "programs" and not path.endswith(".exe"):
                    continue
                name = os.path.basename(path)
                variant = os.path.join(work, "variant-" + name)
                pe = pefile.PE(path, fast_load=True)
                change(pe)
                pe.write(variant)
                pe.close()
                result = run_checker("--symbols", path + ".debug", variant)
                failed = [line for line in result.stdout.splitlines() if line.startswith("FAIL")]
                expected = [rule, *with_it]
                if (result.returncode == 1 and any(rule in line for line in failed) and
                        all(any(r in line for r in expected) for line in failed)):
                    print(f"ok   {name}, {row}: {'; '.join(failed)}")
                else:
                    failures += 1
                    print(f"FAIL {name}, {row}: expected status 1 and a failure of {rule}, "
                          f"got status {result.returncode}:\n{result.stdout}{result.stderr}")

        # Without its symbols the stack protector cannot be seen: a
        # failure, never a pass by default.
        bare = os.path.join(work, "bare.exe")
        shutil.copy(shipped[0], bare)
        result = run_checker(bare)
        if result.returncode == 1 and "BA2011" in result.stdout:
            print("ok   a stripped binary without its symbols file fails BA2011")
        else:
            failures += 1
            print(f"FAIL a stripped binary without symbols: status {result.returncode}\n{result.stdout}")

        result = run_checker("--symbols")
        if result.returncode == 2:
            print("ok   bad input: status 2")
        else:
            failures += 1
            print(f"FAIL bad input: status {result.returncode}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
