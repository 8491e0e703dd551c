"""tools/package: the program packed for Windows users, into build/dist/:

  DuvantelExample-VERSION.msi          the installer (made with wixl from
                                       packaging/DuvantelExample.wxs)
  DuvantelExample-VERSION.zip          the same files, plus the scripts that
                                       register and unregister the simulator
  DuvantelExample-VERSION-symbols.zip  the binaries' debugging symbols

The files are listed once, in packaging/files.txt; the version is the one in
res/version.h, which the version resources use too (--print-version gives it
to the tests); --version stamps the binaries and the packages with another.
The binaries are shipped stripped, with their symbols in separate files that
the debug link in each names, and carry the version they are packed as;
those whose version resource names a commit name the tree's (read back with
python3-pefile after the build). A tree with changes that are not committed
is packed only when asked. Two builds of one commit give the same binaries
and ZIPs, byte for byte: the build leaves no time or path in them, and the
ZIPs' entries are sorted and dated by the commit (SOURCE_DATE_EPOCH, if set,
instead). Every step is checked: a step that fails ends the packing with its
reason and status 1, and leaves no package behind."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

from devtools import commands, msi_tables, options, pe_versions, session as sessions, signing
from devtools.shipped import strip_as_shipped
from devtools.shell import read_version

HELP = """\
tools/package [--version V --into DIR] [--sign PFX [--timestamp URL]] [--allow-dirty]
tools/package --print-version

Makes build/dist/DuvantelExample-VERSION.msi, .zip and -symbols.zip, VERSION
being the one in res/version.h. --version and --into, both or neither, stamp
the binaries and the packages with another version (built in a build folder
of its own, build/package-V) and put them in DIR: the installer test uses
them to make a later build to upgrade to. In DIR, tools/package replaces its
own packages of that version and touches nothing else.

--sign PFX signs every binary and the installer with the certificate and key
in the PKCS#12 file PFX (osslsigncode, SHA-256); its password, if it has one,
is read from the environment variable DUVANTEL_SIGN_PASSWORD. A certificate
that has expired, is not valid yet or is not for code signing is refused
before anything is built, and every signature made is verified. The signing
time is the packages' date (the commit's), so that signing the same build
again gives the same signed binaries. Without --sign nothing is signed.

--timestamp URL has each signature countersigned by the RFC 3161 time-stamp
server at URL (osslsigncode -ts), so that it stays valid after the
certificate expires; the signing time is then the server's.

--allow-dirty packs a tree whose changes are not all committed (or one that
is not a git checkout); the binaries then name the commit followed by
", modified" (or "unknown"). Without it such a tree is refused.

SOURCE_DATE_EPOCH, if set, is the packages' date instead of the commit's:
seconds since 1970, from 1980 (the earliest date a ZIP holds) to 2106 (the
latest a PE header's 32-bit time holds).

--print-version prints the version in res/version.h and builds nothing.

Prints the three packages' paths. Exit status 0 when they are made, 1 when a
step fails (nothing is left of the packages), 2 for bad input.
"""
COMMAND = "tools/package"
FEATURES = ("Program", "Simulator", "Archive")
NO_VERSION = "no DUVANTEL_VERSION N, N, N, N in res/version.h"


class Plan:
    """What the packing was asked for, judged before anything starts."""

    def __init__(self, chosen, root):
        self.root = root
        self.version = chosen.version
        self.into = chosen.into
        self.pfx = os.path.realpath(chosen.sign) if chosen.sign else None
        self.timestamp = chosen.timestamp
        self.password = os.environ.get("DUVANTEL_SIGN_PASSWORD", "")
        self.epoch = None
        self.commit = None
        self.trusted = b""


def installer_version(version):
    """The version Windows Installer compares: it reads only the first three
    fields, so the build goes into the third, 1000 to a patch level
    (1.0.0.1 is 1.0.1, 1.2.3.45 is 1.2.3045). The fields' limits are the
    installer's: 255, 255, 65535. None when out of range."""
    major, minor, patch, build = (int(field) for field in version.split("."))
    if major > 255 or minor > 255 or patch > 64 or build > 999:
        return None
    return f"{major}.{minor}.{patch * 1000 + build}"


def git(root, *args):
    done = subprocess.run(["git", *args], cwd=root, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, text=True)
    return done.returncode, done.stdout.rstrip("\n")


# Judging the input: every refusal comes before anything is built.
def judge_options(parser, chosen):
    if bool(chosen.version) != bool(chosen.into):
        parser.refuse("--version and --into go together")
    if chosen.version:
        if not re.fullmatch(r"[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+", chosen.version):
            parser.refuse(f"--version {chosen.version} is not N.N.N.N")
        if installer_version(chosen.version) is None:
            parser.refuse(f"--version {chosen.version} is out of range (at most 255.255.64.999)")
    if chosen.sign and not (os.path.isfile(chosen.sign) and os.access(chosen.sign, os.R_OK)):
        parser.refuse(f"--sign {chosen.sign}: no such readable file")
    if chosen.timestamp and not chosen.sign:
        parser.refuse("--timestamp goes with --sign")
    if chosen.timestamp and not re.fullmatch(r"https?://\S+", chosen.timestamp):
        parser.refuse(f"--timestamp {chosen.timestamp} is not an http:// or https:// URL")


def packages_date(parser, plan):
    """The packages' date: the commit's, unless SOURCE_DATE_EPOCH says
    otherwise. It goes into the ZIPs' entries (DOS dates, 1980 to 2107) and
    the PE headers (an unsigned 32-bit time, up to 2106-02-07)."""
    given = os.environ.get("SOURCE_DATE_EPOCH", "")
    if given:
        if not re.fullmatch(r"[0-9]+", given):
            parser.refuse(f"SOURCE_DATE_EPOCH={given} is not a number of seconds since 1970")
        # Leading zeros do not count.
        epoch = int(given.lstrip("0") or "0")
        if not 315532800 <= epoch <= 4294967295:
            parser.refuse(f"SOURCE_DATE_EPOCH={given} is out of range: from 315532800 (1980, the earliest ZIP "
                          "date) to 4294967295 (2106, the latest PE time stamp)")
        return epoch
    status, epoch = git(plan.root, "log", "-1", "--format=%ct")
    if status != 0 or not re.fullmatch(r"[0-9]+", epoch):
        raise sessions.Failed("no date for the packages: not a git checkout with a commit, and "
                              "SOURCE_DATE_EPOCH is not set")
    return int(epoch)


def commit_named(parser, plan, allow_dirty):
    """The commit the binaries name, as cmake/BuildInfo.cmake finds it: only a
    checkout of its own counts, not a folder inside another one."""
    root = plan.root
    commit = ""
    status, top = git(root, "rev-parse", "--show-toplevel")
    if status == 0 and top == os.path.realpath(root):
        commit = git(root, "rev-parse", "--verify", "HEAD")[1]
    if not re.fullmatch(r"[0-9a-f]+", commit):
        if not allow_dirty:
            parser.refuse(f"{root} is not a git checkout, so the binaries cannot name their commit; give "
                          "--allow-dirty to pack it as \"commit unknown\"")
        return "unknown"
    status, changes = git(root, "--no-optional-locks", "status", "--porcelain")
    if status != 0:
        changes = "(git status failed)"
    if not changes:
        return commit
    if not allow_dirty:
        shown = ";".join(line.lstrip(" ") for line in changes.split("\n")[:3]).replace(";", "; ")
        parser.refuse(f"the tree has changes that are not committed (git status: {shown}...): commit them, or "
                      "give --allow-dirty to pack them marked \", modified\"")
    return commit + ", modified"


def judge_certificate(parser, plan):
    """A certificate that would give signatures that do not verify is refused
    before anything is built or signed: expired, not valid yet, or not for
    code signing. Signatures are then checked against its own chain, which
    the PKCS#12 file carries, and the system's authorities."""
    from devtools import certificates

    with open(plan.pfx, "rb") as file:
        data = file.read()
    reason = certificates.refusal(data, plan.password)
    if reason:
        parser.refuse(f"--sign {plan.pfx}: {reason}")
    return signing.trusted_certificates(data, plan.password)


# The packing's steps.
def read_list(root):
    """packaging/files.txt: FEATURE PATH [TARGET] a line; TARGET is the CMake
    target that builds the file."""
    entries, targets = [], []
    try:
        with open(os.path.join(root, "packaging", "files.txt"), encoding="utf-8") as file:
            lines = file.read().splitlines()
    except OSError:
        raise sessions.Failed("cannot read packaging/files.txt")
    for line in lines:
        words = line.split()
        if not words or words[0].startswith("#"):
            continue
        if len(words) < 2 or len(words) > 3:
            raise sessions.Failed(f"packaging/files.txt: a line is FEATURE PATH [TARGET], not: {' '.join(words)}")
        if words[0] not in FEATURES:
            raise sessions.Failed(f"packaging/files.txt: unknown feature {words[0]}")
        entries.append((words[0], words[1]))
        targets += words[2:]
    return entries, targets


def build(session, plan, source_version, targets):
    """Another version than res/version.h's is built in a folder of its own,
    so that the binaries carry the version the packages are named with.
    Returns that folder."""
    if session.run([sys.executable, "-I", os.path.join(plan.root, "tools", "devtools"), "setup"]) != 0:
        raise sessions.Failed("tools/setup failed")
    built, override = session.build_dir, ""
    if plan.version and plan.version != source_version:
        built, override = os.path.join(session.build_dir, f"package-{plan.version}"), plan.version
    own = session.build_dir
    session.build_dir = built
    try:
        session.build(targets, [f"-DDUVANTEL_VERSION_OVERRIDE={override}"], output=subprocess.DEVNULL)
    finally:
        session.build_dir = own
    return built


def stamped_as_packed(path, plan):
    """The version resource: the version the packages are named with, and in
    a product version that names a commit, this tree's. A build left from
    another tree or version is not shipped."""
    numbers = plan.version.replace(".", ", ")
    try:
        fixed, strings = pe_versions.version_resource(path)
    except Exception:
        return False
    if fixed is None or fixed.replace(".", ", ") != numbers:
        return False
    return strings.get("ProductVersion") in (numbers, f"{numbers} (commit {plan.commit})")


def windows_lines(source, target):
    """A text with Windows line ends, whatever it had."""
    with open(source, "rb") as file:
        lines = file.read().split(b"\n")
    text = b"".join(line.rstrip(b"\r") + b"\r\n" for line in lines[:-1])
    if lines[-1]:
        text += lines[-1].rstrip(b"\r") + b"\r"
    with open(target, "wb") as file:
        file.write(text)


def files_wxs(components, groups):
    """The WiX fragment of the files: the components in the installation
    folder, and each feature's group of them."""
    text = ('<?xml version="1.0" encoding="utf-8"?>\n'
            '<!-- Made by tools/package from packaging/files.txt. -->\n'
            '<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">\n'
            '  <Fragment>\n'
            '    <DirectoryRef Id="INSTALLDIR">\n'
            f'{components}'
            '    </DirectoryRef>\n'
            '  </Fragment>\n')
    for feature in ("Program", "Simulator"):
        text += ('  <Fragment>\n'
                 f'    <ComponentGroup Id="Files.{feature}">\n'
                 f'{groups[feature]}'
                 '    </ComponentGroup>\n'
                 '  </Fragment>\n')
    return text + '</Wix>\n'


def stage_files(session, plan, entries, built, stage, symbols, work):
    """The files, staged under their own names; texts with Windows line ends;
    the binaries stripped with a debug link to their symbols (as the
    benchmark ships them too), and signed when asked. Each file but the
    archive's own becomes a component of its feature's group: the Files.wxs
    text."""
    components, groups = "", {"Program": "", "Simulator": ""}
    for feature, source in entries:
        path = os.path.join(built, source[len("build/"):]) if source.startswith("build/") else \
            os.path.join(plan.root, source)
        if not os.path.isfile(path):
            raise sessions.Failed(f"{source} (from packaging/files.txt) is missing")
        name = os.path.basename(path)
        target = os.path.join(stage, name)
        try:
            if name.endswith((".txt", ".cmd")) or name == "LICENSE":
                windows_lines(path, target)
            elif name.endswith((".exe", ".dll")):
                if not stamped_as_packed(path, plan):
                    raise sessions.Failed(f"{source} does not carry version {plan.version} and commit "
                                          f"{plan.commit} in its version resource")
                if not (strip_as_shipped(session, path, target, os.path.join(symbols, name + ".debug"), plan.epoch)
                        and (not plan.pfx or signing.sign(session, plan, work, target))):
                    raise sessions.Failed(f"cannot strip, link the symbols of or sign {source}")
            else:
                shutil.copyfile(path, target)
        except OSError:
            raise sessions.Failed(f"cannot copy {source} into {stage}")
        if feature == "Archive":
            continue
        components += (f'      <Component Id="File.{name}" Guid="*">\n'
                       f'        <File Id="{name}" Name="{name}" Source="{name}" KeyPath="yes"/>\n'
                       '      </Component>\n')
        groups[feature] += f'      <ComponentRef Id="File.{name}"/>\n'
    text = files_wxs(components, groups)
    try:
        with open(os.path.join(work, "Files.wxs"), "w", encoding="utf-8") as file:
            file.write(text)
    except OSError:
        raise sessions.Failed(f"cannot write {work}/Files.wxs")


def make_installer(session, plan, name, stage, work):
    root, msi = plan.root, os.path.join(work, f"{name}.msi")
    devtools = os.path.join(root, "tools", "devtools")
    # wixl finds the sources relative to the folder it runs in, and takes no
    # absolute path; the icon is not one of the files installed.
    try:
        shutil.copyfile(os.path.join(root, "res", "DuvantelExample.ico"), os.path.join(work, "DuvantelExample.ico"))
    except OSError:
        raise sessions.Failed(f"cannot copy the icon into {work}")
    if session.run(["wixl", "-a", "x86", "-D", f"Version={plan.version}",
                    "-D", f"ProductVersion={installer_version(plan.version)}",
                    "-D", "Icon=../DuvantelExample.ico", "-o", msi,
                    os.path.join(root, "packaging", "DuvantelExample.wxs"), os.path.join(work, "Files.wxs")],
                   cwd=stage) != 0:
        raise sessions.Failed("wixl failed")
    msi_tables.complete(session, root, msi, stage, work)
    # The tables against Windows Installer's validation rules that can be
    # judged without Windows (msi_check.py names each).
    sys.stderr.flush()
    if session.run([sys.executable, "-I", os.path.join(devtools, "msi_check.py"), msi], stdout=sys.stderr) != 0:
        raise sessions.Failed("the installer's tables break the rules above")
    if plan.pfx and not signing.sign(session, plan, work, msi):
        raise sessions.Failed("cannot sign the installer")
    return msi


def zip_folder(session, plan, folder, into):
    """A ZIP of a folder of the work folder: entries sorted, files dated by
    the packages' date (stored as UTC), the same modes whoever built them,
    and no extra fields (owners, times), so that the same build gives the
    same file."""
    parent, top = os.path.split(folder)
    entries = [top]
    for here, folders, files in os.walk(folder):
        relative = os.path.relpath(here, parent)
        entries += [os.path.join(relative, n) for n in folders + files]
    for entry in entries:
        path = os.path.join(parent, entry)
        os.chmod(path, 0o755 if os.path.isdir(path) else 0o644)
    for entry in entries:
        os.utime(os.path.join(parent, entry), (plan.epoch, plan.epoch), follow_symlinks=False)
    listing = "".join(e + "\n" for e in sorted(entries, key=os.fsencode)).encode()
    child = session.children.start(["zip", "-q", "-X", "-@", into], cwd=parent, stdin=subprocess.PIPE,
                                   env=dict(session.environ, TZ="UTC"))
    try:
        child.stdin.write(listing)
        child.stdin.close()
    except BrokenPipeError:
        pass
    return session.children.wait(child) == 0


def packages_folder(session, plan):
    """Where the packages go, and their paths. Only build/dist is
    tools/package's own: there the earlier packages of this version go at
    once, so that a packing that fails leaves none. In a folder given with
    --into they are replaced only by the new ones."""
    dist = os.path.join(session.build_dir, "dist")
    if plan.into:
        try:
            os.makedirs(plan.into, exist_ok=True)
        except OSError:
            raise sessions.Failed(f"cannot make {plan.into}")
        dist = os.path.realpath(plan.into)
    try:
        os.makedirs(dist, exist_ok=True)
    except OSError:
        raise sessions.Failed(f"cannot make {dist}")
    name = f"DuvantelExample-{plan.version}"
    return dist, name, [os.path.join(dist, name + suffix) for suffix in (".msi", ".zip", "-symbols.zip")]


def work_folder(session, plan, dist, name, packages):
    """A folder of this packing's own, in which everything is made (removed
    however the packing ends); one packing at a time in the build folder."""
    lock = os.path.join(session.build_dir, ".package.lock")
    session.locks[lock] = session.take_lock(lock, "the packing")
    try:
        work = tempfile.mkdtemp(prefix=f".{name}.", dir=dist)
    except OSError:
        raise sessions.Failed(f"cannot make a work folder in {dist}")
    session.files.append(work)
    try:
        for package in packages if not plan.into else []:
            if os.path.lexists(package):
                os.remove(package)
    except OSError:
        raise sessions.Failed(f"cannot remove the earlier packages in {dist}")
    stage, symbols = os.path.join(work, name), os.path.join(work, "symbols", name)
    try:
        os.makedirs(stage)
        os.makedirs(symbols)
        if plan.pfx:
            with open(os.path.join(work, "trusted.pem"), "wb") as file:
                file.write(plan.trusted)
    except OSError:
        raise sessions.Failed(f"cannot make {work}")
    return work, stage, symbols


def make_zips(session, plan, name, stage, symbols, work):
    made = []
    for folder, package in ((stage, f"{name}.zip"), (symbols, f"{name}-symbols.zip")):
        made.append(os.path.join(work, package))
        try:
            zipped = zip_folder(session, plan, folder, made[-1])
        except OSError:
            zipped = False
        if not zipped:
            raise sessions.Failed(f"cannot make {package}")
    return made


def pack(session, plan, entries, targets):
    source_version = read_version(plan.root)
    if not source_version:
        raise sessions.Failed(NO_VERSION)
    built = build(session, plan, source_version, targets)
    if not plan.version:
        plan.version = source_version
        if installer_version(plan.version) is None:
            raise sessions.Failed(f"the version {plan.version} in res/version.h is out of range")
    dist, name, packages = packages_folder(session, plan)
    work, stage, symbols = work_folder(session, plan, dist, name, packages)
    stage_files(session, plan, entries, built, stage, symbols, work)
    made = [make_installer(session, plan, name, stage, work)] + make_zips(session, plan, name, stage, symbols, work)
    try:
        for source, target in zip(made, packages):
            os.replace(source, target)
    except OSError:
        raise sessions.Failed(f"cannot move the packages into {dist}")
    for package in packages:
        print(package)
    return 0


def main(arguments):
    parser = options.CommandParser(COMMAND, HELP)
    parser.add_argument("--version", type=options.text_value("--version"))
    parser.add_argument("--into", type=options.text_value("--into"))
    parser.add_argument("--sign", type=options.text_value("--sign"))
    parser.add_argument("--timestamp", type=options.text_value("--timestamp"))
    parser.add_argument("--allow-dirty", action="store_true")
    parser.add_argument("--print-version", action="store_true")
    chosen = parser.read(arguments)
    root = sessions.project_root()
    if chosen.print_version:
        if len(arguments) != 1:
            parser.refuse("--print-version goes alone")
        version = read_version(root)
        if not version:
            print(f"{COMMAND}: {NO_VERSION}", file=sys.stderr)
            return 1
        print(version)
        return 0
    judge_options(parser, chosen)
    plan = Plan(chosen, root)
    try:
        plan.epoch = packages_date(parser, plan)
    except sessions.Failed as failure:
        print(f"{COMMAND}: {failure}", file=sys.stderr)
        return 1
    plan.commit = commit_named(parser, plan, chosen.allow_dirty)
    if plan.pfx:
        plan.trusted = judge_certificate(parser, plan)
    try:
        entries, targets = read_list(root)
    except sessions.Failed as failure:
        print(f"{COMMAND}: {failure}", file=sys.stderr)
        return 1
    return commands.run_in_session(COMMAND, lambda session: pack(session, plan, entries, targets))
