"""Fills the installer's File table's Version column from each binary's own
version resource, which wixl leaves empty: without it Windows Installer
takes a shipped binary for an unversioned file and a repair does not put
back one that was changed in place.

    /usr/bin/python3 tools/devtools/pe_versions.py PACKAGE.msi STAGE_FOLDER

Each row of the File table whose file is an .exe or .dll in STAGE_FOLDER gets
that file's FILEVERSION (VS_FIXEDFILEINFO, as N.N.N.N); a binary without a
version resource is refused. Status 2 for bad arguments, 1 when a step fails.
"""
import argparse
import os
import subprocess
import sys
import tempfile

import pefile


def version_resource(path):
    """The binary's FILEVERSION (N.N.N.N, or None without a version resource)
    and the texts of its StringFileInfo (name -> value)."""
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(
        directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    infos = getattr(pe, "VS_FIXEDFILEINFO", None)
    if not infos:
        return None, {}
    info = infos[0]
    version = "%d.%d.%d.%d" % (info.FileVersionMS >> 16, info.FileVersionMS & 0xFFFF,
                               info.FileVersionLS >> 16, info.FileVersionLS & 0xFFFF)
    strings = {}
    for entry in (e for group in getattr(pe, "FileInfo", None) or [] for e in group):
        for table in getattr(entry, "StringTable", []):
            for key, value in table.entries.items():
                strings[key.decode("utf-8", "replace")] = value.decode("utf-8", "replace")
    return version, strings


def file_version(path):
    return version_resource(path)[0]


def main(argv):
    parser = argparse.ArgumentParser(prog="pe_versions.py", description=__doc__.split("\n\n")[0])
    parser.add_argument("package")
    parser.add_argument("stage")
    arguments = parser.parse_args(argv)
    if not os.path.isfile(arguments.package) or not os.path.isdir(arguments.stage):
        parser.print_usage(sys.stderr)
        print("pe_versions.py: %s is no file or %s no folder" % (arguments.package, arguments.stage),
              file=sys.stderr)
        return 2
    exported = subprocess.run(["msiinfo", "export", arguments.package, "File"],
                              capture_output=True, text=True)
    if exported.returncode != 0:
        print("pe_versions.py: msiinfo export failed: " + exported.stderr.strip(), file=sys.stderr)
        return 1
    lines = exported.stdout.replace("\r", "").split("\n")
    header = lines[0].split("\t")
    name_column, version_column = header.index("FileName"), header.index("Version")
    rows = []
    for line in lines:
        fields = line.split("\t")
        if len(rows) >= 3 and len(fields) == len(header):
            # FileName is SHORT|long, or the long name alone.
            name = fields[name_column].split("|")[-1]
            path = os.path.join(arguments.stage, name)
            if name.lower().endswith((".exe", ".dll")):
                version = file_version(path) if os.path.isfile(path) else None
                if version is None:
                    print("pe_versions.py: %s has no version resource" % path, file=sys.stderr)
                    return 1
                fields[version_column] = version
            line = "\t".join(fields)
        if line or len(rows) < 3:
            rows.append(line)
    with tempfile.TemporaryDirectory() as folder:
        table = os.path.join(folder, "File.idt")
        with open(table, "w") as out:
            out.write("\n".join(rows) + "\n")
        built = subprocess.run(["msibuild", arguments.package, "-i", table],
                               capture_output=True, text=True)
        if built.returncode != 0:
            print("pe_versions.py: msibuild failed: " + built.stderr.strip(), file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
