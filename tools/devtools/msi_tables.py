"""The installer's tables that wixl cannot write, written into the MSI it
made: the binaries' versions, the upgrade rule, the features' attributes and
the tables and rows of packaging/msi/ (see its README.txt). Each step fails
with the reason."""
import os
import re
import subprocess
import sys

from devtools import session as sessions


def exported_table(session, msi, table):
    """The table as msiinfo exports it, without carriage returns, a line a
    row (the first three: names, types, the table's name and keys); None
    when msiinfo fails."""
    done = session.children.start(["msiinfo", "export", msi, table], env=session.environ, stdout=subprocess.PIPE)
    text = done.stdout.read().decode("utf-8", "surrogateescape")
    if session.children.wait(done) != 0:
        return None
    return text.replace("\r", "").splitlines()


def import_table(session, msi, idt):
    return session.run(["msibuild", msi, "-i", idt]) == 0


def patch_table(session, msi, work, table, change, *patterns):
    """Rewrites the rows of a table that wixl wrote with change (a row's
    fields -> the fields), which must leave a row matching each pattern:
    what wixl cannot say."""
    lines = exported_table(session, msi, table)
    if lines is None:
        return False
    rows = lines[:3] + ["\t".join(change(line.split("\t"))) for line in lines[3:]]
    if not all(any(re.search(p, row) for row in rows) for p in patterns):
        return False
    idt = os.path.join(work, f"{table}.idt")
    with open(idt, "w", encoding="utf-8", errors="surrogateescape") as file:
        file.write("".join(row + "\n" for row in rows))
    return import_table(session, msi, idt)


def field_is(fields, column, value):
    return len(fields) > column and fields[column] == value


def upgrade_rule(fields):
    """The major upgrade takes in the same version too: wixl writes the rule
    as 1 (migrate the feature states) without 512 (VersionMax inclusive)."""
    if field_is(fields, 6, "WIX_UPGRADE_DETECTED") and field_is(fields, 4, "1"):
        fields[4] = "513"
    return fields


def feature_attributes(fields):
    """The program cannot be left out, and neither feature can be advertised
    ("installed on first use", which nothing of ours could start): wixl drops
    Absent="disallow" and AllowAdvertise="no"
    (msidbFeatureAttributesUIDisallowAbsent, 16; ...DisallowAdvertise, 8)."""
    for feature, attributes in (("Program", "24"), ("Simulator", "8")):
        if field_is(fields, 0, feature) and field_is(fields, 7, "0"):
            fields[7] = attributes
    return fields


def add_own_tables(session, root, msi, work):
    """What wixl cannot write at all, from packaging/msi/ (see its
    README.txt): a TABLE.idt is a whole table of its own, TABLE.rows are rows
    added to a table wixl wrote."""
    folder = os.path.join(root, "packaging", "msi")
    names = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
    for table_file in (n for n in names if n.endswith(".idt")):
        if not import_table(session, msi, os.path.join(folder, table_file)):
            raise sessions.Failed(f"cannot write {table_file} into the installer")
    for rows_file in (n for n in names if n.endswith(".rows")):
        table = rows_file[:-len(".rows")]
        lines = exported_table(session, msi, table)
        idt = os.path.join(work, f"{table}.idt")
        try:
            with open(os.path.join(folder, rows_file), "rb") as rows:
                added = rows.read()
            if lines is not None:
                with open(idt, "wb") as file:
                    file.write("".join(line + "\n" for line in lines).encode("utf-8", "surrogateescape") + added)
        except OSError:
            lines = None
        if lines is None or not import_table(session, msi, idt):
            raise sessions.Failed(f"cannot add packaging/msi/{table}.rows to the installer")


def complete(session, root, msi, stage, work):
    # The binaries' versions in the File table, from their version resources
    # (wixl leaves them empty, and a repair then replaces no changed binary).
    pe_versions = os.path.join(root, "tools", "devtools", "pe_versions.py")
    if session.run([sys.executable, "-I", pe_versions, msi, stage]) != 0:
        raise sessions.Failed("cannot write the binaries' versions into the installer's File table")
    if not patch_table(session, msi, work, "Upgrade", upgrade_rule, r"\t513\t\tWIX_UPGRADE_DETECTED$"):
        raise sessions.Failed("cannot write the upgrade rule into the installer")
    if not patch_table(session, msi, work, "Feature", feature_attributes, r"^Program\t.*\t24$", r"^Simulator\t.*\t8$"):
        raise sessions.Failed("cannot make the features ones that cannot be advertised, and the program one that "
                              "cannot be left out")
    add_own_tables(session, root, msi, work)
