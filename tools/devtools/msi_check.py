"""Checks an installer's tables against the Windows Installer validation
rules (ICEs) that can be judged from the tables alone, as the Windows SDK's
msival2 would with darice.cub, which Linux does not have.

    /usr/bin/python3 tools/devtools/msi_check.py PACKAGE.msi
    /usr/bin/python3 tools/devtools/msi_check.py FOLDER      (TABLE.idt files)

Prints one line a finding, "RULE: what is wrong", and exits with 1 when
there is one, 0 when there is none, 2 on bad arguments. The tables are
read with msitools' msiinfo; a folder holds them in the same text form.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

# Windows Installer's standard properties that the tables may use without
# defining them: set by the installer itself, or by the command line.
STANDARD_PROPERTIES = {
    "ADDLOCAL", "ALLUSERS", "Date", "Installed", "INSTALLLEVEL", "Preselected", "ProductCode",
    "ProductLanguage", "ProductName", "ProductVersion", "REINSTALL", "REINSTALLMODE", "REMOVE",
    "ReplacedInUseFiles", "SystemFolder", "TARGETDIR", "Time", "UpgradeCode", "VersionNT",
    "VersionNT64", "FileInUseProcess", "Manufacturer",
}
# Public properties that Windows Installer always hands from the wizard to
# the execution (its "restricted public properties"); any other public one
# must be listed in SecureCustomProperties of a per-machine package.
ALWAYS_PASSED = {
    "ACTION", "ADDDEFAULT", "ADDLOCAL", "ADDSOURCE", "ADVERTISE", "ALLUSERS", "COMPADDLOCAL",
    "COMPADDSOURCE", "FILEADDDEFAULT", "FILEADDLOCAL", "FILEADDSOURCE", "INSTALLLEVEL",
    "REINSTALL", "REINSTALLMODE", "REMOVE", "TARGETDIR", "TRANSFORMS",
}
# Folders that are the user's own even in a per-machine installation.
PER_USER_FOLDERS = {
    "AppDataFolder", "LocalAppDataFolder", "PersonalFolder", "FavoritesFolder", "NetHoodFolder",
    "PrintHoodFolder", "RecentFolder", "SendToFolder", "TemplateFolder", "MyPicturesFolder",
}
# The standard actions in the order Windows Installer requires them, for
# each pair (earlier, later) that both sequences must keep.
ACTION_ORDER = [
    ("FindRelatedProducts", "CostInitialize"), ("AppSearch", "CostInitialize"),
    ("LaunchConditions", "CostInitialize"), ("CostInitialize", "FileCost"),
    ("FileCost", "CostFinalize"), ("CostFinalize", "MigrateFeatureStates"),
    ("CostFinalize", "InstallValidate"), ("InstallValidate", "InstallInitialize"),
    ("InstallInitialize", "ProcessComponents"), ("SelfUnregModules", "RemoveFiles"),
    ("RemoveFiles", "InstallFiles"), ("InstallFiles", "SelfRegModules"),
    ("InstallFiles", "CreateShortcuts"), ("RegisterProduct", "PublishFeatures"),
    ("PublishFeatures", "PublishProduct"), ("PublishProduct", "InstallFinalize"),
    ("ProcessComponents", "InstallFinalize"), ("CostFinalize", "ExecuteAction"),
]
# Actions that run only inside the script, between InstallInitialize and
# InstallFinalize.
SCRIPT_ACTIONS = {
    "ProcessComponents", "UnpublishFeatures", "RemoveRegistryValues", "RemoveShortcuts",
    "RemoveFiles", "InstallFiles", "CreateShortcuts", "WriteRegistryValues", "RegisterUser",
    "RegisterProduct", "PublishFeatures", "PublishProduct", "SelfRegModules", "SelfUnregModules",
}
ERROR_BUTTONS = {"A": "ErrorAbort", "C": "ErrorCancel", "I": "ErrorIgnore", "N": "ErrorNo",
                 "O": "ErrorOk", "R": "ErrorRetry", "Y": "ErrorYes"}
DIALOG_EVENTS = {"NewDialog", "SpawnDialog", "SpawnWaitDialog"}
PROPERTY_REFERENCE = re.compile(r"\[([A-Za-z_][A-Za-z0-9_.]*)\]")
CONDITION_WORD = re.compile(r"(?<![&!$?%\w\"])([A-Za-z_][A-Za-z0-9_.]*)")
CONDITION_OPERATORS = {"NOT", "AND", "OR", "XOR", "EQV", "IMP"}


class Table:
    """One table: its column names, their types, its key columns, its rows
    (each a dict of column to text)."""

    def __init__(self, name, columns, types, keys, rows):
        self.name, self.columns, self.types, self.keys, self.rows = name, columns, types, keys, rows

    def column(self, name):
        return [row[name] for row in self.rows]


def parse_idt(text):
    lines = text.replace("\r", "").split("\n")
    if len(lines) < 3:
        raise ValueError("fewer than three header lines")
    columns, types, header = lines[0].split("\t"), lines[1].split("\t"), lines[2].split("\t")
    rows = []
    for line in lines[3:]:
        if not line:
            continue
        values = line.split("\t")
        values += [""] * (len(columns) - len(values))
        rows.append(dict(zip(columns, values)))
    return Table(header[0], columns, types, header[1:], rows)


def read_package(path):
    if os.path.isdir(path):
        tables = {}
        for name in sorted(os.listdir(path)):
            if name.endswith(".idt"):
                with open(os.path.join(path, name), encoding="utf-8") as source:
                    table = parse_idt(source.read())
                tables[table.name] = table
        return tables
    path = os.path.abspath(path)
    names = subprocess.run(["msiinfo", "tables", path], check=True, capture_output=True,
                           text=True).stdout.split()
    tables = {}
    # msiinfo writes a table's binary streams (icons, DLLs) as files into
    # the folder it runs in: a scratch one, not the caller's.
    with tempfile.TemporaryDirectory() as scratch:
        for name in names:
            if name.startswith("_"):
                continue
            exported = subprocess.run(["msiinfo", "export", path, name], check=True, capture_output=True,
                                      text=True, errors="replace", cwd=scratch).stdout
            tables[name] = parse_idt(exported)
    return tables


class Checker:
    def __init__(self, tables):
        self.tables = tables
        self.findings = []

    def rows(self, table):
        return self.tables[table].rows if table in self.tables else []

    def find(self, rule, text):
        self.findings.append(f"{rule}: {text}")

    def properties(self):
        return {row["Property"]: row["Value"] for row in self.rows("Property")}

    def defined_properties(self):
        """Every name a property can have here: the Property table's, the
        folders, what searches and custom actions set, what the wizard's
        controls and events set, and the installer's own."""
        names = set(self.properties()) | STANDARD_PROPERTIES
        names |= {row["Directory"] for row in self.rows("Directory")}
        names |= {row["Signature_"] for row in self.rows("AppSearch")}
        names |= {row["Property"] for row in self.rows("AppSearch")}
        names |= {row["Source"] for row in self.rows("CustomAction") if int(row["Type"] or 0) & 0x3F == 51}
        names |= {row["Property"] for row in self.rows("Control") if row["Property"]}
        names |= {row["ActionProperty"] for row in self.rows("Upgrade") if row.get("ActionProperty")}
        names |= {row["Event"][1:-1] for row in self.rows("ControlEvent") if row["Event"].startswith("[")}
        return names

    # ICE03: every value as its column's type says (a number where one is
    # due, no empty value where the column is not nullable, no string longer
    # than its column), and every key of the wizard's tables naming a row
    # that exists.
    def column_types(self):
        for table in self.tables.values():
            for row in table.rows:
                for column, kind in zip(table.columns, table.types):
                    value, letter, size = row[column], kind[:1], kind[1:]
                    where = f"{table.name} {'/'.join(row[key] for key in table.keys)} {column}"
                    if not value:
                        if letter.islower():
                            self.find("ICE03", f"{where}: empty, but the column is not nullable ({kind})")
                        continue
                    if letter in "iI":
                        limit = 32767 if size == "2" else 2147483647
                        if not re.fullmatch(r"-?\d+", value) or abs(int(value)) > limit:
                            self.find("ICE03", f"{where}: \"{value}\" is not a {kind} integer")
                    elif letter in "sSlL" and size not in ("", "0") and len(value) > int(size):
                        self.find("ICE03", f"{where}: {len(value)} characters, longer than {kind}")

    def foreign_keys(self):
        dialogs = {row["Dialog"] for row in self.rows("Dialog")}
        controls = {(row["Dialog_"], row["Control"]) for row in self.rows("Control")}
        for table in ("Control", "ControlEvent", "ControlCondition", "EventMapping"):
            for row in self.rows(table):
                if row["Dialog_"] not in dialogs:
                    self.find("ICE03", f"{table} names the dialog {row['Dialog_']}, which does not exist")
                control = row.get("Control_")
                if control is not None and (row["Dialog_"], control) not in controls:
                    self.find("ICE03", f"{table} names the control {row['Dialog_']}.{control}, which does not exist")
        for row in self.rows("Dialog"):
            for column in ("Control_First", "Control_Default", "Control_Cancel"):
                if row[column] and (row["Dialog"], row[column]) not in controls:
                    self.find("ICE03", f"Dialog {row['Dialog']} {column} names {row[column]}, not one of its controls")
        for row in self.rows("Control"):
            if row["Control_Next"] and (row["Dialog_"], row["Control_Next"]) not in controls:
                self.find("ICE03", f"Control {row['Dialog_']}.{row['Control']} Control_Next names "
                                   f"{row['Control_Next']}, not one of its dialog's controls")

    # ICE17: a radio button group's property has its buttons.
    def control_sources(self):
        groups = {row["Property"] for row in self.rows("RadioButton")}
        for row in self.rows("Control"):
            if row["Type"] == "RadioButtonGroup" and row["Property"] not in groups:
                self.find("ICE17", f"Control {row['Dialog_']}.{row['Control']}: no RadioButton rows for "
                                   f"{row['Property']}")

    # ICE20: the standard dialogs: the error dialog the ErrorDialog property
    # names, FilesInUse, and the exit dialogs at -1, -2 and -3.
    def standard_dialogs(self):
        dialogs = {row["Dialog"]: row for row in self.rows("Dialog")}
        if not dialogs:
            return
        controls = {(row["Dialog_"], row["Control"]): row for row in self.rows("Control")}
        events = {(row["Dialog_"], row["Control_"], row["Event"], row["Argument"]) for row in self.rows("ControlEvent")}
        error = self.properties().get("ErrorDialog")
        if not error:
            self.find("ICE20", "no ErrorDialog property")
        elif error not in dialogs:
            self.find("ICE20", f"ErrorDialog names {error}, which is no dialog")
        else:
            if not int(dialogs[error]["Attributes"] or 0) & 0x10000:
                self.find("ICE20", f"{error} is not marked as the error dialog (Attributes 65536)")
            if (error, "ErrorText") not in controls:
                self.find("ICE20", f"{error} has no ErrorText control")
            for button, event in ERROR_BUTTONS.items():
                if (error, button, "EndDialog", event) not in events:
                    self.find("ICE20", f"{error} has no button {button} ending with {event}")
        if "FilesInUse" not in dialogs:
            self.find("ICE20", "no FilesInUse dialog")
        else:
            if not any(row["Dialog_"] == "FilesInUse" and row["Type"] == "ListBox"
                       and row["Property"] == "FileInUseProcess" for row in controls.values()):
                self.find("ICE20", "FilesInUse has no list box of FileInUseProcess")
            for argument in ("Retry", "Ignore", "Exit"):
                if not any(event[0] == "FilesInUse" and event[2] == "EndDialog" and event[3] == argument
                           for event in events):
                    self.find("ICE20", f"FilesInUse has no button ending with {argument}")
        ui = {row["Sequence"]: row["Action"] for row in self.rows("InstallUISequence")}
        for number, role in (("-1", "the finish"), ("-2", "the user's exit"), ("-3", "the fatal error")):
            if ui.get(number) not in dialogs:
                self.find("ICE20", f"InstallUISequence has no dialog at {number} ({role})")

    # ICE23: each dialog's tab order is a closed loop through Control_First.
    def tab_order(self):
        following = {}
        for row in self.rows("Control"):
            following.setdefault(row["Dialog_"], {})[row["Control"]] = row["Control_Next"]
        for row in self.rows("Dialog"):
            dialog, first = row["Dialog"], row["Control_First"]
            chain = following.get(dialog, {})
            if first not in chain:
                continue
            seen, control = [], first
            while control and control not in seen and control in chain:
                seen.append(control)
                control = chain[control]
            if control == "" and len(seen) == 1:
                continue
            if control != first:
                self.find("ICE23", f"{dialog}'s tab order from {first} does not come back to it: "
                                   f"{' -> '.join(seen)} -> {control or '(end)'}")

    # ICE31: the text styles that texts name exist.
    def text_styles(self):
        styles = {row["TextStyle"] for row in self.rows("TextStyle")}
        for row in self.rows("Control"):
            for style in re.findall(r"\{\\([^}]*)\}", row["Text"]):
                if style not in styles:
                    self.find("ICE31", f"Control {row['Dialog_']}.{row['Control']} names the text style {style}")
        font = self.properties().get("DefaultUIFont")
        if self.rows("Dialog") and font not in styles:
            self.find("ICE31", f"DefaultUIFont names {font}, which is no text style")

    # ICE34: a radio button group's property has a default.
    def radio_defaults(self):
        properties = self.properties()
        for row in self.rows("Control"):
            if row["Type"] == "RadioButtonGroup" and row["Property"] not in properties:
                self.find("ICE34", f"{row['Dialog_']}.{row['Control']}: {row['Property']} has no default")

    # ICE44: dialogs that events open exist.
    def event_dialogs(self):
        dialogs = {row["Dialog"] for row in self.rows("Dialog")}
        for row in self.rows("ControlEvent"):
            if row["Event"] in DIALOG_EVENTS and row["Argument"] not in dialogs:
                self.find("ICE44", f"{row['Dialog_']}.{row['Control_']} {row['Event']} names {row['Argument']}, "
                                   "which is no dialog")

    # ICE27 and ICE77: the sequences' order.
    def sequence_order(self):
        for table in ("InstallUISequence", "InstallExecuteSequence"):
            numbers = {row["Action"]: int(row["Sequence"]) for row in self.rows(table)
                       if re.fullmatch(r"-?\d+", row["Sequence"])}
            for earlier, later in ACTION_ORDER:
                if earlier in numbers and later in numbers and not numbers[earlier] < numbers[later]:
                    self.find("ICE27", f"{table}: {earlier} ({numbers[earlier]}) must come before "
                                       f"{later} ({numbers[later]})")
            if table == "InstallExecuteSequence" and {"InstallInitialize", "InstallFinalize"} <= set(numbers):
                start, end = numbers["InstallInitialize"], numbers["InstallFinalize"]
                for action in SCRIPT_ACTIONS & set(numbers):
                    if not start < numbers[action] < end:
                        self.find("ICE27", f"{action} ({numbers[action]}) runs outside InstallInitialize-InstallFinalize")
            if table == "InstallUISequence":
                for action in SCRIPT_ACTIONS & set(numbers):
                    self.find("ICE27", f"InstallUISequence runs the script action {action}")

    # Property case: what the wizard sets and the execution reads must be
    # public (all capitals), and in a per-machine package secure, or the
    # execution never sees it; a property both sequences compute themselves
    # needs neither.
    def property_case(self):
        ui_set = {row["Event"][1:-1] for row in self.rows("ControlEvent") if row["Event"].startswith("[")}
        ui_set |= {row["Property"] for row in self.rows("Control")
                   if row["Property"] and row["Type"] in ("PathEdit", "Edit", "CheckBox", "RadioButtonGroup")}
        ui_set |= {row["Argument"] for row in self.rows("ControlEvent") if row["Event"] == "SetTargetPath"}
        executed = {row["Action"] for row in self.rows("InstallExecuteSequence")}
        computed = {row["Source"] for row in self.rows("CustomAction")
                    if int(row["Type"] or 0) & 0x3F == 51 and row["Action"] in executed}
        computed |= {row["Property"] for row in self.rows("AppSearch")} if "AppSearch" in executed else set()
        read = set()
        for row in self.rows("InstallExecuteSequence"):
            read |= set(CONDITION_WORD.findall(row["Condition"])) - CONDITION_OPERATORS
        for row in self.rows("CustomAction"):
            if row["Action"] in executed:
                read |= set(PROPERTY_REFERENCE.findall(row["Target"] or "")) | set(PROPERTY_REFERENCE.findall(row["Source"] or ""))
        for row in self.rows("Registry"):
            read |= set(PROPERTY_REFERENCE.findall(row["Value"] or ""))
        secure = set(filter(None, self.properties().get("SecureCustomProperties", "").split(";")))
        per_machine = self.properties().get("ALLUSERS") == "1"
        for name in sorted(ui_set & read - computed):
            if name != name.upper():
                self.find("property case", f"{name} is set by the wizard and read by the execution, "
                                           "but is private (not all capitals)")
            elif per_machine and name not in ALWAYS_PASSED and name not in secure:
                self.find("property case", f"{name} is set by the wizard and read by the execution, "
                                           "but is not in SecureCustomProperties")

    # References to properties in the wizard's texts, conditions and events
    # that nothing defines (a misspelt or mis-cased name).
    def property_references(self):
        defined = self.defined_properties()
        for table, columns in (("Control", ("Text",)), ("ControlCondition", ("Condition",)),
                               ("ControlEvent", ("Condition", "Argument")), ("Dialog", ("Title",))):
            for row in self.rows(table):
                for column in columns:
                    text = row.get(column) or ""
                    names = set(PROPERTY_REFERENCE.findall(text))
                    if column == "Condition":
                        names |= set(CONDITION_WORD.findall(re.sub(r'"[^"]*"', "", text))) - CONDITION_OPERATORS
                    for name in sorted(names - defined):
                        if not re.fullmatch(r"\d+|\\.*", name):
                            self.find("property reference", f"{table} {row.get('Dialog_', row.get('Dialog'))}: "
                                                            f"{column} names the property {name}, which nothing sets")

    # ICE38, ICE57 and ICE91: nothing of the user's own in a per-machine
    # package: no HKCU value, no per-user folder.
    def per_user_items(self):
        if self.properties().get("ALLUSERS") != "1":
            return
        for row in self.rows("Registry"):
            if row["Root"] == "1":
                self.find("ICE57", f"Registry {row['Registry']} writes HKCU in a per-machine package")
        folders = {row["Directory"]: row["Directory_Parent"] for row in self.rows("Directory")}
        for row in self.rows("Component"):
            folder, seen = row["Directory_"], set()
            while folder and folder not in seen:
                if folder in PER_USER_FOLDERS:
                    self.find("ICE91", f"Component {row['Component']} goes into {folder}, the user's own")
                    break
                seen.add(folder)
                folder = folders.get(folder, "")

    # Features: each in the feature table its parent names; none can be
    # advertised, as nothing of ours could start an install on first use;
    # one with sub-features starts expanded in the tree (an odd Display).
    def features(self):
        names = {row["Feature"] for row in self.rows("Feature")}
        for row in self.rows("Feature"):
            if row["Feature_Parent"] and row["Feature_Parent"] not in names:
                self.find("ICE03", f"Feature {row['Feature']} names the parent {row['Feature_Parent']}")
            if not int(row["Attributes"] or 0) & 8:
                self.find("advertising", f"Feature {row['Feature']} can be advertised (\"installed on first use\"), "
                                         "which nothing of this package can start")
        parents = {row["Feature_Parent"] for row in self.rows("Feature") if row["Feature_Parent"]}
        for row in self.rows("Feature"):
            display = int(row["Display"] or 0)
            if row["Feature"] in parents and display and display % 2 == 0:
                self.find("tree display", f"Feature {row['Feature']} has sub-features but starts collapsed "
                                          f"(Display {display}, even)")
        linked = {row["Component_"] for row in self.rows("FeatureComponents")}
        for row in self.rows("Component"):
            if row["Component"] not in linked:
                self.find("ICE21", f"Component {row['Component']} belongs to no feature")

    def run(self):
        for rule in (self.column_types, self.foreign_keys, self.control_sources, self.standard_dialogs,
                     self.tab_order, self.text_styles, self.radio_defaults, self.event_dialogs,
                     self.sequence_order, self.property_case, self.property_references,
                     self.per_user_items, self.features):
            rule()
        return self.findings


def main(argv=None):
    parser = argparse.ArgumentParser(prog="msi_check", description=__doc__.split("\n\n")[0])
    parser.add_argument("package", help="an .msi file, or a folder of TABLE.idt files")
    arguments = parser.parse_args(argv)
    if not os.path.exists(arguments.package):
        parser.error(f"{arguments.package}: no such file or folder")
    try:
        tables = read_package(arguments.package)
    except (OSError, subprocess.CalledProcessError, ValueError) as error:
        print(f"msi_check: cannot read {arguments.package}: {error}", file=sys.stderr)
        return 1
    findings = Checker(tables).run()
    for finding in findings:
        print(finding)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
