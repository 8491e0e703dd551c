"""tools/devtools/msi_check.py on a small package of its own, written as
.idt files: the sound one passes, and each broken copy (one row changed)
fails with the rule it breaks, named. tools/package runs the check on every
installer it makes, so the shipped tables pass it there."""

import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from tools.devtools import msi_check  # noqa: E402


def idt(columns, types, keys, rows):
    lines = ["\t".join(columns), "\t".join(types), "\t".join(keys)]
    lines += ["\t".join(row) for row in rows]
    return "\n".join(lines) + "\n"


SOUND = {
    "Property": idt(["Property", "Value"], ["s72", "l0"], ["Property", "Property"], [
        ["ALLUSERS", "1"], ["ErrorDialog", "ErrorDlg"], ["DefaultUIFont", "Font8"],
        ["SecureCustomProperties", "INSTALLDIR"], ["CHOICE", "One"]]),
    "TextStyle": idt(["TextStyle", "FaceName", "Size", "Color", "StyleBits"], ["s72", "s32", "i2", "I4", "I2"],
                     ["TextStyle", "TextStyle"], [["Font8", "Tahoma", "8", "", ""], ["Title", "Tahoma", "12", "", "1"]]),
    "Dialog": idt(["Dialog", "HCentering", "VCentering", "Width", "Height", "Attributes", "Title", "Control_First",
                   "Control_Default", "Control_Cancel"],
                  ["s72", "i2", "i2", "i2", "i2", "I4", "L128", "s50", "S50", "S50"], ["Dialog", "Dialog"], [
        ["PageDlg", "50", "50", "370", "270", "3", "[ProductName]", "Next", "Next", "Cancel"],
        ["ErrorDlg", "50", "50", "270", "105", "65539", "[ProductName]", "ErrorText", "", ""],
        ["FilesInUse", "50", "50", "370", "270", "19", "[ProductName]", "Retry", "Retry", "Exit"],
        ["EndDlg", "50", "50", "370", "270", "3", "[ProductName]", "Finish", "Finish", "Finish"]]),
    "Control": idt(["Dialog_", "Control", "Type", "X", "Y", "Width", "Height", "Attributes", "Property", "Text",
                    "Control_Next", "Help"],
                   ["s72", "s50", "s20", "i2", "i2", "i2", "i2", "I4", "S72", "L0", "S50", "L50"],
                   ["Control", "Dialog_", "Control"], [
        ["PageDlg", "Title", "Text", "10", "10", "300", "20", "3", "", "{\\Title}A page [VERSION]", "", ""],
        ["PageDlg", "Next", "PushButton", "10", "200", "56", "17", "3", "", "Next", "Folder", ""],
        ["PageDlg", "Folder", "PathEdit", "10", "50", "300", "18", "7", "INSTALLDIR", "", "Choice", ""],
        ["PageDlg", "Choice", "RadioButtonGroup", "10", "80", "300", "40", "3", "CHOICE", "", "Cancel", ""],
        ["PageDlg", "Cancel", "PushButton", "80", "200", "56", "17", "3", "", "Cancel", "Next", ""],
        ["ErrorDlg", "ErrorText", "Text", "10", "10", "200", "60", "3", "", "", "A", ""]]
        + [["ErrorDlg", b, "PushButton", "100", "80", "56", "17", "3", "", b, n, ""]
           for b, n in zip("ACINORY", list("CINORY") + ["ErrorText"])]
        + [["FilesInUse", "List", "ListBox", "10", "10", "300", "100", "7", "FileInUseProcess", "", "Retry", ""],
           ["FilesInUse", "Retry", "PushButton", "10", "200", "56", "17", "3", "", "Retry", "Ignore", ""],
           ["FilesInUse", "Ignore", "PushButton", "80", "200", "56", "17", "3", "", "Ignore", "Exit", ""],
           ["FilesInUse", "Exit", "PushButton", "150", "200", "56", "17", "3", "", "Exit", "List", ""],
           ["EndDlg", "Finish", "PushButton", "150", "200", "56", "17", "3", "", "Finish", "", ""]]),
    "ControlEvent": idt(["Dialog_", "Control_", "Event", "Argument", "Condition", "Ordering"],
                        ["s72", "s50", "s50", "s255", "S255", "I2"],
                        ["ControlEvent", "Dialog_", "Control_", "Event", "Argument", "Condition"], [
        ["PageDlg", "Next", "[ADDLOCAL]", "Main", "&Main = 3", "1"],
        ["PageDlg", "Next", "SetTargetPath", "INSTALLDIR", "NOT Installed", "2"],
        ["PageDlg", "Next", "EndDialog", "Return", "1", "3"],
        ["PageDlg", "Cancel", "SpawnDialog", "EndDlg", "1", ""],
        ["EndDlg", "Finish", "EndDialog", "Exit", "1", ""]]
        + [["ErrorDlg", b, "EndDialog", e, "1", ""] for b, e in msi_check.ERROR_BUTTONS.items()]
        + [["FilesInUse", b, "EndDialog", b, "1", ""] for b in ("Retry", "Ignore", "Exit")]),
    "ControlCondition": idt(["Dialog_", "Control_", "Action", "Condition"], ["s72", "s50", "s50", "s255"],
                            ["ControlCondition", "Dialog_", "Control_", "Action", "Condition"], [
        ["PageDlg", "Folder", "Disable", "Installed"]]),
    "RadioButton": idt(["Property", "Order", "Value", "X", "Y", "Width", "Height", "Text", "Help"],
                       ["s72", "i2", "s64", "i2", "i2", "i2", "i2", "L0", "L50"], ["RadioButton", "Property", "Order"], [
        ["CHOICE", "1", "One", "0", "0", "100", "16", "One", ""]]),
    "InstallUISequence": idt(["Action", "Condition", "Sequence"], ["s72", "S255", "I2"], ["InstallUISequence", "Action"], [
        ["AppSearch", "", "50"], ["CostInitialize", "", "800"], ["FileCost", "", "900"], ["CostFinalize", "", "1000"],
        ["SetVersion", "", "1001"], ["PageDlg", "NOT Installed", "1230"], ["ExecuteAction", "", "1300"],
        ["EndDlg", "", "-1"], ["EndDlg", "", "-2"], ["EndDlg", "", "-3"]]),
    "InstallExecuteSequence": idt(["Action", "Condition", "Sequence"], ["s72", "S255", "I2"],
                                  ["InstallExecuteSequence", "Action"], [
        ["AppSearch", "", "50"], ["CostInitialize", "", "800"], ["FileCost", "", "900"], ["CostFinalize", "", "1000"],
        ["SetVersion", "", "1001"], ["InstallValidate", "", "1400"], ["InstallInitialize", "", "1500"],
        ["ProcessComponents", "", "1600"], ["InstallFiles", "", "4000"], ["InstallFinalize", "", "6600"]]),
    "CustomAction": idt(["Action", "Type", "Source", "Target", "ExtendedType"], ["s72", "i2", "S72", "S255", "I4"],
                        ["CustomAction", "Action"], [["SetVersion", "51", "VERSION", "1.0", ""]]),
    "Directory": idt(["Directory", "Directory_Parent", "DefaultDir"], ["s72", "S72", "l255"], ["Directory", "Directory"], [
        ["TARGETDIR", "", "SourceDir"], ["ProgramFilesFolder", "TARGETDIR", "."], ["INSTALLDIR", "ProgramFilesFolder", "Ours"],
        ["AppDataFolder", "TARGETDIR", "."]]),
    "Component": idt(["Component", "ComponentId", "Directory_", "Attributes", "Condition", "KeyPath"],
                     ["s72", "S38", "s72", "i2", "S255", "S72"], ["Component", "Component"], [
        ["Main", "{00000000-0000-0000-0000-000000000001}", "INSTALLDIR", "0", "", ""]]),
    "Feature": idt(["Feature", "Feature_Parent", "Title", "Description", "Display", "Level", "Directory_", "Attributes"],
                   ["s38", "S38", "L64", "L255", "I2", "i2", "S72", "i2"], ["Feature", "Feature"], [
        ["Main", "", "Main", "", "1", "1", "", "24"], ["Extra", "Main", "Extra", "", "2", "1000", "", "8"]]),
    "FeatureComponents": idt(["Feature_", "Component_"], ["s38", "s72"], ["FeatureComponents", "Feature_", "Component_"], [
        ["Main", "Main"]]),
    "Registry": idt(["Registry", "Root", "Key", "Name", "Value", "Component_"], ["s72", "i2", "l255", "L255", "L0", "s72"],
                    ["Registry", "Registry"], [["Folder", "2", "Software\\Ours", "Folder", "[INSTALLDIR]", "Main"],
                                              ["Mode", "2", "Software\\Ours", "Mode", "[Mode]", "Main"]]),
}

# Each broken copy: its name, the table, the row as it is, the row broken,
# and the rule the check must name, with a text of its finding.
BROKEN = [
    ("a number column holding a word", "Control", "PageDlg\tNext\tPushButton\t10\t", "PageDlg\tNext\tPushButton\tten\t",
     "ICE03", "is not a i2 integer"),
    ("an empty value in a column that is not nullable", "Control", "PageDlg\tNext\tPushButton\t10\t200\t56\t17\t3\t\tNext",
     "PageDlg\tNext\t\t10\t200\t56\t17\t3\t\tNext", "ICE03", "Type: empty"),
    ("a string longer than its column", "CustomAction", "\t1.0\t", "\t" + "x" * 256 + "\t", "ICE03", "longer than S255"),
    ("an event on a control that does not exist", "ControlEvent", "PageDlg\tCancel\tSpawnDialog",
     "PageDlg\tCancle\tSpawnDialog", "ICE03", "the control PageDlg.Cancle"),
    ("a condition on a dialog that does not exist", "ControlCondition", "PageDlg\tFolder\tDisable",
     "PagDlg\tFolder\tDisable", "ICE03", "the dialog PagDlg"),
    ("a dialog's first control that is not its own", "Dialog", "PageDlg\t50\t50\t370\t270\t3\t[ProductName]\tNext",
     "PageDlg\t50\t50\t370\t270\t3\t[ProductName]\tFinish", "ICE03", "Control_First names Finish"),
    ("a Control_Next naming a control that does not exist", "Control", "\tChoice\t\n", "\tChoise\t\n",
     "ICE03", "Control_Next names Choise"),
    ("a radio button group without its buttons", "RadioButton", "CHOICE\t1", "OTHER\t1", "ICE17", "no RadioButton rows"),
    ("no ErrorDialog property", "Property", "ErrorDialog\tErrorDlg", "ErrorDlgName\tErrorDlg", "ICE20", "no ErrorDialog"),
    ("an error dialog without a button", "ControlEvent", "ErrorDlg\tR\tEndDialog\tErrorRetry", "ErrorDlg\tR\tEndDialog\tReturn",
     "ICE20", "no button R ending with ErrorRetry"),
    ("an error dialog not marked as one", "Dialog", "ErrorDlg\t50\t50\t270\t105\t65539", "ErrorDlg\t50\t50\t270\t105\t3",
     "ICE20", "Attributes 65536"),
    ("no FilesInUse dialog", "Dialog", "FilesInUse\t50", "FilesInUsed\t50", "ICE20", "no FilesInUse dialog"),
    ("no fatal-error dialog", "InstallUISequence", "EndDlg\t\t-3", "EndDlg\t\t-4", "ICE20", "no dialog at -3"),
    ("a tab order that does not close", "Control", "\tCancel\tNext\t", "\tCancel\tFolder\t", "ICE23",
     "does not come back to it"),
    ("a text style that does not exist", "Control", "{\\Title}", "{\\Headline}", "ICE31", "the text style Headline"),
    ("a radio button group without a default", "Property", "CHOICE\tOne\n", "", "ICE34", "CHOICE has no default"),
    ("an event opening a dialog that does not exist", "ControlEvent", "SpawnDialog\tEndDlg", "SpawnDialog\tExitDlg",
     "ICE44", "names ExitDlg"),
    ("costing out of order", "InstallExecuteSequence", "FileCost\t\t900", "FileCost\t\t1100", "ICE27",
     "FileCost (1100) must come before CostFinalize (1000)"),
    ("a script action outside the script", "InstallExecuteSequence", "InstallFiles\t\t4000", "InstallFiles\t\t7000",
     "ICE27", "InstallFiles (7000) runs outside"),
    ("a folder the execution must see, not secure", "Property", "SecureCustomProperties\tINSTALLDIR",
     "SecureCustomProperties\tOTHER", "property case", "INSTALLDIR is set by the wizard and read by the execution, but is "
     "not in SecureCustomProperties"),
    ("a property the execution must see, private", "ControlEvent", "[ADDLOCAL]\tMain", "[Mode]\tMain",
     "property case", "Mode is set by the wizard and read by the execution, but is private"),
    ("a text naming a property nothing sets", "Control", "[VERSION]", "[VERSOIN]", "property reference",
     "names the property VERSOIN"),
    ("an HKCU value in a per-machine package", "Registry", "Folder\t2\t", "Folder\t1\t", "ICE57", "writes HKCU"),
    ("a component in a per-user folder", "Component", "\tINSTALLDIR\t0", "\tAppDataFolder\t0", "ICE91", "the user's own"),
    ("a feature that can be advertised", "Feature", "\t24\n", "\t16\n", "advertising", "can be advertised"),
    ("a feature with sub-features that starts collapsed", "Feature", "Main\t\tMain\t\t1\t", "Main\t\tMain\t\t2\t",
     "tree display", "starts collapsed"),
    ("a component in no feature", "FeatureComponents", "Main\tMain\n", "", "ICE21", "belongs to no feature"),
]


def run_check(tables):
    with tempfile.TemporaryDirectory() as folder:
        for name, text in tables.items():
            with open(os.path.join(folder, name + ".idt"), "w", encoding="utf-8") as table:
                table.write(text)
        printed = io.StringIO()
        with contextlib.redirect_stdout(printed):
            status = msi_check.main([folder])
        return status, printed.getvalue()


class SoundPackage(unittest.TestCase):
    def test_passes(self):
        status, printed = run_check(SOUND)
        self.assertEqual((status, printed), (0, ""))


class BrokenPackage(unittest.TestCase):
    pass


def broken_case(table, row, broken, rule, finding):
    def test(self):
        self.assertIn(row, SOUND[table], "the fixture has no such row")
        tables = dict(SOUND, **{table: SOUND[table].replace(row, broken, 1)})
        status, printed = run_check(tables)
        self.assertEqual(status, 1, printed)
        self.assertTrue(any(line.startswith(rule + ": ") and finding in line for line in printed.splitlines()),
                        f"no \"{rule}: ...{finding}...\" among:\n{printed}")
    return test


for name, *case in BROKEN:
    setattr(BrokenPackage, "test_" + "".join(c if c.isalnum() else "_" for c in name), broken_case(*case))


class Arguments(unittest.TestCase):
    def test_a_missing_package_is_refused_with_status_2(self):
        with contextlib.redirect_stderr(io.StringIO()) as said, self.assertRaises(SystemExit) as stop:
            msi_check.main(["/nonexistent/package.msi"])
        self.assertEqual(stop.exception.code, 2)
        self.assertIn("no such file or folder", said.getvalue())


if __name__ == "__main__":
    unittest.main(verbosity=2)
