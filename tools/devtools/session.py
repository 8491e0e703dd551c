"""A command's run: the build folder, the project's own Wine prefixes under
it (32-bit ones, or 64-bit ones after use_win64), private X displays and
persistent wineservers; everything started is remembered and ended by
close(), however the command ends (done, failed, Ctrl+C, SIGTERM, SIGHUP).

Several commands may run at once in one clone. A prefix is served (has a
wineserver and runs programs) for one command at a time: serving takes its
lock until the command ends, and a second command waits, saying for whom,
so the wineserver -k at the end only ever ends the command's own Wine
processes. Prefixes are made by copying a booted base prefix, under the
prefix's lock, and appear under their names only once complete; a prefix
that is ready is used without waiting. What a command killed outright left
running in a prefix is ended by the next command that takes the prefix."""
import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile

from devtools import bounds, locks, processes, room

READY = ".duvantel-ready"
WINE64_LOADER = "/usr/lib/wine/wine64"
HEAP_GLOBAL_FLAG = "00000070"
HEAP_DEBUG_CHANNELS = "err+heap,warn+heap"

# A crash dialog would hang an unattended run. A virtual desktop gives the
# program a managed desktop of its own, with focus and activation as on
# Windows, even on an X server without a window manager.
BOOT_SETTINGS = r"""
[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000

[HKEY_CURRENT_USER\Software\Wine\Explorer]
"Desktop"="Default"

[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]
"Default"="1024x768"
"""


def prefix_settings(global_flag=HEAP_GLOBAL_FLAG):
    """What every prefix of ours has: Wine's heap checking (GlobalFlag's tail
    check, free check and parameter validation; see docs/wine.md), the
    administrator's allowance for the simulator to take its settings from the
    environment in an elevated process, as every process is under Wine
    (simulator/README.md; the 32-bit view, which a 64-bit prefix keeps under
    Wow6432Node), and the classic look (Wine's themed progress bars took two
    thirds of a tick)."""
    return (
        "\n[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Session Manager]\n"
        f'"GlobalFlag"=dword:{global_flag}\n'
        "\n[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\ThemeManager]\n"
        '"ThemeActive"="0"\n'
        "\n[HKEY_LOCAL_MACHINE\\Software\\Policies\\DuvantelExample\\Simulator]\n"
        '"HonourEnvironment"=dword:00000001\n'
        "\n[HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Policies\\DuvantelExample\\Simulator]\n"
        '"HonourEnvironment"=dword:00000001\n'
    )


class Failed(Exception):
    """A step failed; the command ends with its reason and status 1."""


def project_root():
    return os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def build_folder(root, environ=None):
    environ = os.environ if environ is None else environ
    build = environ.get("BUILD_DIR") or os.path.join(root, "build")
    return build if os.path.isabs(build) else os.path.join(root, build)


def wine_environment(environ):
    environ.setdefault("WINEARCH", "win32")
    environ["WINEDEBUG"] = environ.get("WINEDEBUG") or "-all"
    # No Mono or Gecko installer prompts: the program needs neither. No menu
    # entries or file associations on the Linux desktop.
    environ["WINEDLLOVERRIDES"] = "mscoree,mshtml=;winemenubuilder.exe=d"
    environ.pop("WINELOADER", None)
    environ.pop("WINESERVER", None)


class Session:
    def __init__(self, command, root=None, build_dir=None, environ=None):
        self.command = command
        self.root = root or project_root()
        self.environ = os.environ if environ is None else environ
        self.build_dir = build_dir or build_folder(self.root, self.environ)
        wine_environment(self.environ)
        self.environ["WINEARCH"] = "win32"
        self.base_prefix = os.path.join(self.build_dir, "wine-base")
        self.mark = processes.new_mark(self.environ)
        self.children = processes.Children()
        self.locks = {}
        self.served = []
        self.own = []
        self.files = []
        self.closed = False

    # What the command says.
    def say(self, text):
        print(f"{self.command}: {text}", file=sys.stderr, flush=True)

    # The clean-up, in order: what runs beside the servers and displays (a
    # test, the program, another command of ours, which ends its own), the
    # Wine processes of our prefixes, the servers and displays, whatever
    # still carries our mark, our own prefixes and files, last the locks.
    def close(self):
        if self.closed:
            return
        self.closed = True
        processes.ignore_signals()
        self.children.stop(services=False)
        for prefix in self.served + self.own:
            self.end_prefix_processes(prefix)
        self.served = []
        self.children.stop(services=True)
        # What carries the mark and is still here: commands of ours (a script's
        # keeper, a test's own command) finishing their own clean-up get the
        # time to; the rest is ended outright.
        processes.end_processes(processes.marked(self.mark), bounds.bound(10))
        for prefix in self.own:
            shutil.rmtree(prefix, ignore_errors=True)
            _remove(prefix + ".lock")
        self.own = []
        for path in self.files:
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path, ignore_errors=True)
            else:
                _remove(path)
        self.files = []
        for lock in self.locks.values():
            lock.release()
        self.locks = {}

    def run(self, args, **popen):
        popen.setdefault("env", self.environ)
        return self.children.run(args, **popen)

    def quiet(self, args, **popen):
        return self.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **popen)

    def wine_env(self, prefix, **more):
        environ = dict(self.environ, WINEPREFIX=prefix)
        environ.update(more)
        return environ

    # Room.
    def check_room(self, needs, free=room.free_bytes):
        reason = room.shortfall(self.build_dir, [(w, s) for w, s in needs if s], free)
        if reason:
            raise Failed(reason)

    def missing(self, prefix, size):
        return 0 if os.path.isfile(os.path.join(prefix, READY)) else size

    def build_needs(self):
        built = os.path.isfile(os.path.join(self.build_dir, "CMakeCache.txt"))
        return ("the build", 0 if built else room.BUILD)

    def base_size(self):
        return room.PREFIX64 if self.environ.get("WINEARCH") == "win64" else room.PREFIX32

    # Locks.
    def take_lock(self, path, what):
        def waiting(holder):
            self.say(f"waiting for {what}, in use by another command of this clone ({holder})")

        lock = locks.Lock(path, what)
        return lock.take(self.command, waiting)

    def claim_prefix(self, prefix):
        """Takes the prefix until the command ends, and ends whatever a command
        killed outright left running in it."""
        if prefix in self.locks:
            return
        os.makedirs(os.path.dirname(prefix), exist_ok=True)
        self.locks[prefix] = self.take_lock(prefix + ".lock", prefix)
        self.end_leftovers(prefix)

    # Wine processes.
    def prefix_processes(self, prefix):
        """What runs in the prefix (Wine finds its prefix in WINEPREFIX) and is
        not this command's own: Wine starts its services in sessions of their
        own, so they outlive a wineserver that was killed."""
        import psutil

        ours = {p.pid for p in processes.tree(os.getpid())}
        found = []
        for process in psutil.process_iter():
            if process.pid in ours:
                continue
            try:
                if process.environ().get("WINEPREFIX") == prefix:
                    found.append(process)
            except (psutil.Error, OSError):
                pass
        return processes.alive(found)

    def end_prefix_processes(self, prefix):
        """Through its wineserver, then outright any that are left (without
        their server, Wine's services do not answer SIGTERM)."""
        server = subprocess.Popen(["wineserver", "-k"], env=self.wine_env(prefix), process_group=0,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        try:
            server.wait(bounds.bound(10))
        except subprocess.TimeoutExpired:
            processes.end_processes(processes.tree(server.pid), 0, first=signal.SIGKILL)
            server.wait()
        left = self.prefix_processes(prefix)
        if left:
            processes.end_processes(left, bounds.bound(10), first=signal.SIGKILL)

    def end_leftovers(self, prefix):
        if self.prefix_processes(prefix):
            self.say(f"ending the Wine processes that a stopped command left in {prefix}")
            self.end_prefix_processes(prefix)

    # Prefixes.
    def ready(self, prefix):
        return os.path.isfile(os.path.join(prefix, READY))

    def make_locked(self, prefix, make):
        """Runs make under the prefix's lock, unless the prefix is ready by then
        (another command may have made it meanwhile)."""
        if prefix in self.locks:
            make()
            return
        os.makedirs(os.path.dirname(prefix), exist_ok=True)
        lock = self.take_lock(prefix + ".lock", prefix)
        try:
            if not self.ready(prefix):
                make()
        finally:
            lock.release()

    def copy_prefix(self, source, target):
        """Through a temporary folder, so that the name never shows half a prefix."""
        tmp = f"{target}.tmp.{os.getpid()}"
        # Also what a killed command left behind: the caller holds target.
        for stale in [target] + glob.glob(glob.escape(target) + ".tmp.*"):
            shutil.rmtree(stale, ignore_errors=True)
        if self.run(["cp", "-a", source, tmp]) == 0:
            os.rename(tmp, target)
            return
        shutil.rmtree(tmp, ignore_errors=True)
        raise Failed(f"cannot make the Wine prefix {target}")

    def prepare_base_prefix(self):
        """Booted once per build folder; it gets its name only once its set-up
        has finished, so an interrupted boot is redone rather than trusted."""
        base = self.base_prefix
        if self.ready(base):
            return
        os.makedirs(self.build_dir, exist_ok=True)

        def boot():
            for stale in glob.glob(glob.escape(base) + ".tmp.*"):
                shutil.rmtree(stale, ignore_errors=True)
            print(f"preparing Wine prefix {base}", flush=True)
            tmp = f"{base}.tmp.{os.getpid()}"
            try:
                self.boot_prefix(tmp)
            except BaseException:
                shutil.rmtree(tmp, ignore_errors=True)
                raise
            os.rename(tmp, base)

        self.make_locked(base, boot)

    def regedit(self, prefix, text):
        with tempfile.NamedTemporaryFile("w", suffix=".reg", delete=False) as reg:
            reg.write("REGEDIT4\n" + text)
        try:
            self.quiet(["wine", "regedit", "/S", self.winepath(prefix, reg.name)], env=self.wine_env(prefix))
        finally:
            _remove(reg.name)

    def boot_prefix(self, prefix):
        if self.quiet(["wineboot", "-i"], env=self.wine_env(prefix)) != 0:
            raise Failed(f"wineboot failed for {prefix}")
        self.regedit(prefix, BOOT_SETTINGS + prefix_settings())
        self.run(["wineserver", "-w"], env=self.wine_env(prefix))
        install_prefix_fonts(prefix)
        open(os.path.join(prefix, READY), "w").close()

    def prepare_prefix(self, prefix):
        """Once: a copy of the base prefix."""
        if not self.ready(prefix):
            def copy():
                self.prepare_base_prefix()
                self.copy_prefix(self.base_prefix, prefix)

            self.make_locked(prefix, copy)
        install_prefix_fonts(prefix)

    def prepare_run_prefix(self, prefix, source):
        """A copy of a prepared prefix, much quicker than booting another."""
        if not self.ready(prefix):
            self.make_locked(prefix, lambda: self.copy_prefix(source, prefix))

    def prepare_own_prefix(self):
        """A fresh prefix for this command alone, a copy of the base prefix,
        removed by close(). Those left by commands killed outright go here."""
        folder = os.path.join(self.build_dir, "wine-own")
        os.makedirs(folder, exist_ok=True)
        for stale in glob.glob(os.path.join(glob.escape(folder), "*.lock")):
            lock = locks.Lock(stale, stale)
            if not lock.try_take(self.command):
                continue
            try:
                prefix = stale[:-len(".lock")]
                if self.prefix_processes(prefix):
                    self.end_prefix_processes(prefix)
                shutil.rmtree(prefix, ignore_errors=True)
                for tmp in glob.glob(glob.escape(prefix) + ".tmp.*"):
                    shutil.rmtree(tmp, ignore_errors=True)
                _remove(stale)
            finally:
                lock.release()
        self.check_room([("the base prefix", self.missing(self.base_prefix, self.base_size())),
                         ("a prefix of its own", self.base_size())])
        self.prepare_base_prefix()
        name = os.path.basename(self.command)
        prefix = tempfile.mktemp(prefix=name + ".", dir=folder)
        self.claim_prefix(prefix)
        self.own.append(prefix)
        self.copy_prefix(self.base_prefix, prefix)
        install_prefix_fonts(prefix)
        # Before the command starts its wineserver: the one regedit started ends.
        if self.ensure_prefix_settings(prefix):
            self.run(["wineserver", "-w"], env=self.wine_env(prefix))
        return prefix

    def ensure_prefix_settings(self, prefix, global_flag=HEAP_GLOBAL_FLAG):
        """A prefix booted before these settings gets them; False when it had them."""
        system = os.path.join(prefix, "system.reg")
        if (_holds(system, f'"GlobalFlag"=dword:{global_flag}')
                and _holds(os.path.join(prefix, "user.reg"), '"ThemeActive"="0"')
                and _holds(system, "[Software\\\\Policies\\\\DuvantelExample\\\\Simulator]")):
            return False
        self.regedit(prefix, prefix_settings(global_flag))
        return True

    def use_win64(self):
        """From here on the prefixes are 64-bit Windows (WoW64)."""
        if not os.access(WINE64_LOADER, os.X_OK):
            raise Failed(f"{WINE64_LOADER} is missing (Debian's wine64 package; tools/setup installs it)")
        self.environ["WINEARCH"] = "win64"
        self.base_prefix = os.path.join(self.build_dir, "wine64-base")

    def winepath(self, prefix, path):
        done = subprocess.run(["winepath", "-w", path], env=self.wine_env(prefix), stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        return done.stdout.strip()

    # Servers and displays.
    def start_display(self):
        """Xvfb on a display of its own; exported as DISPLAY. The number is
        chosen here, one command at a time machine-wide: Xvfb's own choice
        (-displayfd) judges only the sockets it can see, and took a display
        whose socket file another system's server held, which then broke the
        connections of both."""
        display_lock = locks.Lock(os.path.join(tempfile.gettempdir(), ".duvantel-displays.lock"), "the displays")
        display_lock.take(self.command, lambda holder: None)
        try:
            tried = set()
            for _ in range(3):
                number = free_display_number(tried)
                tried.add(number)
                if self._try_display(number):
                    self.environ["DISPLAY"] = f":{number}"
                    return self.environ["DISPLAY"]
        finally:
            display_lock.release()
        raise Failed(f"Xvfb did not start on any of the displays :{', :'.join(map(str, sorted(tried)))}")

    def _try_display(self, number):
        server = self.children.start(
            ["Xvfb", f":{number}", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            service=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=self.environ)
        socket = f"/tmp/.X11-unix/X{number}"
        # A loaded machine with two cores has taken more than 20 s.
        for _ in range(int(bounds.bound(60) / 0.05)):
            if os.path.exists(socket) and socket_holders(socket) == {server.pid}:
                return True
            try:
                server.wait(0.05)
                break
            except subprocess.TimeoutExpired:
                pass
        processes.end_processes(processes.tree(server.pid), bounds.bound(5))
        server.poll()
        self.children.forget(server)
        return False

    def start_wineserver(self, prefix):
        """A persistent wineserver for the prefix, which is this command's from
        here on. With DUVANTEL_WINESERVER_TRACE set (a file), it writes its
        trace of every request there (-d1), and must then be the one that
        serves: any other server of the prefix ends first."""
        self.claim_prefix(prefix)
        trace = self.environ.get("DUVANTEL_WINESERVER_TRACE")
        if trace:
            self.run(["wineserver", "-w"], env=self.wine_env(prefix))
            with open(trace, "w") as out:
                server = self.children.start(["wineserver", "-f", "-p", "-d1"], service=True,
                                             env=self.wine_env(prefix), stderr=out)
            self.served.append(prefix)
            self.wait_for_socket(server, strict=True)
            return
        server = self.children.start(["wineserver", "-f", "-p"], service=True, env=self.wine_env(prefix))
        self.served.append(prefix)
        # The first program starts only once the server listens: one that
        # finds no server starts one of its own, and the two race for the
        # prefix.
        self.wait_for_socket(server)

    def wait_for_socket(self, server, strict=False):
        """Until the server listens on its socket, in its own working folder
        (strict: it must be this one)."""
        socket = f"/proc/{server.pid}/cwd/socket"
        steps = int(bounds.bound(10) / 0.05)
        for _ in range(steps):
            if os.path.exists(socket):
                return
            try:
                server.wait(0.05)
                break
            except subprocess.TimeoutExpired:
                pass
        if not os.path.exists(socket):
            if server.poll() is not None and not strict:
                # Another server serves the prefix already (one a program of
                # ours started): it is the command's, and ends with it.
                return
            raise Failed(f"the wineserver {server.pid} does not listen")

    # Building.
    def build(self, targets=(), options=(), output=None):
        """Configures and builds; one build at a time in the build folder."""
        os.makedirs(self.build_dir, exist_ok=True)
        lock = self.take_lock(os.path.join(self.build_dir, ".build.lock"), "the build folder")
        try:
            configure = ["cmake", "-S", self.root, "-B", self.build_dir,
                         f"-DCMAKE_TOOLCHAIN_FILE={self.root}/cmake/i686-w64-mingw32.cmake", *options]
            if self.run(configure, stdout=subprocess.DEVNULL) != 0:
                raise Failed("the build's configuration failed")
            command = ["cmake", "--build", self.build_dir, "-j", str(os.cpu_count() or 1)]
            if targets:
                command += ["--target", *targets]
            if self.run(command, stdout=output) != 0:
                raise Failed("the build failed")
        finally:
            lock.release()

    def setup(self):
        if self.run([sys.executable, "-I", os.path.join(self.root, "tools", "devtools"), "setup"]) != 0:
            raise Failed("the set-up failed")


def socket_holders(path):
    """The processes that hold the socket, by its path or in the abstract
    namespace under the same name."""
    import psutil

    return {c.pid for c in psutil.net_connections(kind="unix") if c.laddr in (path, "@" + path)}


def free_display_number(tried=()):
    """The lowest display whose socket and lock file nobody has made."""
    import psutil

    names = {c.laddr for c in psutil.net_connections(kind="unix")}
    for number in range(1, 1000):
        socket = f"/tmp/.X11-unix/X{number}"
        if number in tried or os.path.exists(socket) or os.path.exists(f"/tmp/.X{number}-lock"):
            continue
        if socket in names or "@" + socket in names:
            continue
        return number
    raise Failed("no free X display from :1 to :999")


def install_prefix_fonts(prefix):
    """Wine's own fonts where every Wine finds them: this Wine build does not
    look in the folder the fonts-wine package fills."""
    fonts = os.path.join(prefix, "drive_c", "windows", "Fonts")
    os.makedirs(fonts, exist_ok=True)
    for font in glob.glob("/usr/share/wine/fonts/*"):
        target = os.path.join(fonts, os.path.basename(font))
        if not os.path.exists(target):
            try:
                shutil.copy2(font, target)
            except OSError:
                pass


def _holds(path, text):
    try:
        with open(path, encoding="utf-8", errors="replace") as file:
            return text in file.read()
    except OSError:
        return False


def _remove(path):
    try:
        os.remove(path)
    except FileNotFoundError:
        pass
