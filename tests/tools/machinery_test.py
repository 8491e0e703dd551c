"""The commands' shared machinery (tools/devtools) with fakes: locks taken,
contended, left by a killed holder and removed under a waiter; children
that ignore SIGTERM; a prefix another command is using; a stop in the
middle of a build; the refusal rule, the time factor and the free room;
the packing's rewrites of texts and installer tables.
Orderings come from pipes and files the fakes write, never from sleeps."""
import io
import os
import signal
import subprocess
import sys
import tempfile
import textwrap
import threading
import unittest
from contextlib import redirect_stderr

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools")
sys.path.insert(0, os.path.abspath(TOOLS))

from devtools import bounds, certificates, cmd_test, locks, options, processes, room, session  # noqa: E402

PYTHON = sys.executable


def holder(path, *then):
    """A process that takes the lock, says 'held' and then does what its
    standard input asks: 'release', or 'remove' (the file, then release)."""
    script = textwrap.dedent("""
        import fcntl, os, sys
        fd = os.open(sys.argv[1], os.O_WRONLY | os.O_CREAT)
        fcntl.flock(fd, fcntl.LOCK_EX)
        os.write(fd, b"fake-command, process %d" % os.getpid())
        print("held", flush=True)
        for line in sys.stdin:
            if line.strip() == "remove":
                os.remove(sys.argv[1])
            os.close(fd)
            break
        sys.stdin.read()
    """)
    child = subprocess.Popen([PYTHON, "-c", script, path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    assert child.stdout.readline().strip() == "held"
    return child


class Folder(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.dir = self.folder.name


class LockTest(Folder):
    def test_free_lock_is_taken_and_names_its_holder(self):
        lock = locks.Lock(os.path.join(self.dir, "a.lock"), "a").take("tools/x", on_wait=self.fail)
        self.assertFalse(locks.is_free(lock.path))
        self.assertIn(f"tools/x, process {os.getpid()}", lock.holder())
        lock.release()
        self.assertTrue(locks.is_free(lock.path))

    def test_contended_lock_waits_saying_for_whom(self):
        path = os.path.join(self.dir, "b.lock")
        other = holder(path)
        seen = []

        def waiting(text):
            seen.append(text)
            other.stdin.write("release\n")
            other.stdin.flush()

        lock = locks.Lock(path, "b").take("tools/y", waiting)
        self.assertEqual(len(seen), 1)
        self.assertIn(f"fake-command, process {other.pid}", seen[0])
        self.assertTrue(lock.held)
        lock.release()
        other.stdin.close()
        other.wait()

    def test_lock_of_a_killed_holder_is_free_at_once(self):
        path = os.path.join(self.dir, "c.lock")
        other = holder(path)
        other.kill()
        other.wait()
        lock = locks.Lock(path, "c")
        self.assertTrue(lock.try_take("tools/z"))
        lock.release()

    def test_lock_file_removed_under_a_waiter_is_taken_anew(self):
        path = os.path.join(self.dir, "d.lock")
        other = holder(path)

        def waiting(_):
            other.stdin.write("remove\n")
            other.stdin.flush()

        lock = locks.Lock(path, "d").take("tools/w", waiting)
        self.assertEqual(os.fstat(lock.fd).st_ino, os.stat(path).st_ino)
        self.assertFalse(locks.is_free(path), "the file at the lock's path is left free")
        lock.release()
        other.stdin.close()
        other.wait()

    def test_lock_descriptor_is_not_inherited(self):
        path = os.path.join(self.dir, "e.lock")
        lock = locks.Lock(path, "e").take("tools/v", on_wait=self.fail)
        child = subprocess.run(["ls", f"/proc/self/fd/{lock.fd}"], stderr=subprocess.DEVNULL)
        self.assertNotEqual(child.returncode, 0)
        lock.release()


def orphan(environ):
    """A process outside this one's tree, in a session of its own (as Wine's
    services are), that ignores SIGTERM; its id."""
    code = ("import subprocess, sys; g = subprocess.Popen([sys.executable, '-c', 'import signal; "
            "signal.signal(signal.SIGTERM, signal.SIG_IGN); print(1, flush=True); signal.pause()'], "
            "start_new_session=True, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, "
            "text=True); g.stdout.readline(); print(g.pid)")
    done = subprocess.run([PYTHON, "-c", code], env=environ, stdout=subprocess.PIPE, text=True, check=True)
    import psutil

    pid = int(done.stdout)
    LEFT.append(psutil.Process(pid))
    return pid


# What a failing test would leave running, ended when the tests end.
LEFT = []


def end_left():
    """psutil checks that each is still the process it was, not its id reused."""
    processes.end_processes(LEFT, 0, first=signal.SIGKILL)


IGNORES_TERM = "import signal, sys; signal.signal(signal.SIGTERM, signal.SIG_IGN); print('ready', flush=True); sys.stdin.read()"


class ChildrenTest(unittest.TestCase):
    def start(self, children, code, **popen):
        child = children.start([PYTHON, "-c", code], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                               **popen)
        self.assertEqual(child.stdout.readline().strip(), "ready")
        return child

    def test_child_that_ignores_sigterm_is_killed_after_the_bound(self):
        children = processes.Children(grace=0.2)
        child = self.start(children, IGNORES_TERM)
        self.assertEqual(children.stop(services=False), [child.pid])
        self.assertFalse(processes.alive(processes.tree(child.pid)))

    def test_grandchild_in_the_group_ends_with_its_parent(self):
        children = processes.Children(grace=0.2)
        code = ("import subprocess, sys; g = subprocess.Popen([sys.executable, '-c', %r], stdout=subprocess.PIPE, "
                "text=True); print(g.stdout.readline().strip(), flush=True); print('ready', flush=True); "
                "sys.stdin.read()") % IGNORES_TERM
        child = children.start([PYTHON, "-c", code], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.assertEqual(child.stdout.readline().strip(), "ready")  # the grandchild's
        grandchild = processes.tree(child.pid)[1].pid
        self.assertEqual(child.stdout.readline().strip(), "ready")
        children.stop(services=False)
        self.assertFalse(processes.alive(processes.tree(grandchild)))

    def test_jobs_stop_before_services(self):
        children = processes.Children(grace=0.2)
        service = self.start(children, IGNORES_TERM, service=True)
        job = self.start(children, IGNORES_TERM)
        children.stop(services=False)
        self.assertIsNotNone(job.poll())
        self.assertIsNone(service.poll())
        children.stop(services=True)
        self.assertIsNotNone(service.poll())

    def test_gentle_job_outlives_what_it_runs(self):
        """As ctest: its tests get SIGTERM first, and it sees them end."""
        children = processes.Children(grace=5)
        code = ("import signal, subprocess, sys\n"
                "signal.signal(signal.SIGTERM, lambda *a: (print('leader got TERM', flush=True), sys.exit(0)))\n"
                "t = subprocess.Popen([sys.executable, '-c', 'import sys; print(1, flush=True); sys.stdin.read()'],"
                " stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)\n"
                "t.stdout.readline(); print('ready', flush=True); t.wait()\n"
                "print('test ended %d' % t.returncode, flush=True); sys.stdin.read()\n")
        child = children.start([PYTHON, "-c", code], gentle=True, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               text=True)
        self.assertEqual(child.stdout.readline().strip(), "ready")
        children.stop(services=False)
        self.assertEqual(child.stdout.read().split("\n")[:2], [f"test ended {-signal.SIGTERM}", "leader got TERM"])

    def test_marked_processes_are_found_after_leaving_the_tree(self):
        environ = dict(os.environ)
        mark = processes.new_mark(environ)
        pid = orphan(environ)
        left = processes.marked(mark)
        self.assertEqual([p.pid for p in left], [pid])
        processes.end_processes(left, 1, first=signal.SIGKILL)
        self.assertFalse(processes.marked(mark))


def fake_tools(folder, **scripts):
    """Shell scripts named after the tools they stand in for, first on PATH."""
    bin_dir = os.path.join(folder, "bin")
    os.makedirs(bin_dir, exist_ok=True)
    for name, body in scripts.items():
        path = os.path.join(bin_dir, name)
        with open(path, "w") as file:
            file.write("#!/bin/sh\n" + body + "\n")
        os.chmod(path, 0o755)
    return bin_dir + os.pathsep + os.environ["PATH"]


class SessionTest(Folder):
    def session(self, **scripts):
        environ = dict(os.environ, PATH=fake_tools(self.dir, wineserver="exit 0", **scripts))
        current = session.Session("tools/unit", build_dir=os.path.join(self.dir, "build"), environ=environ)
        self.addCleanup(current.close)
        return current

    def test_prefix_another_command_is_using_is_waited_for(self):
        current = self.session()
        prefix = os.path.join(current.build_dir, "wine-x")
        os.makedirs(current.build_dir)
        other = holder(prefix + ".lock")
        said = io.StringIO()
        original = current.say

        def say(text):
            original(text)
            if "waiting for" in text:
                other.stdin.write("release\n")
                other.stdin.flush()

        current.say = say
        with redirect_stderr(said):
            current.claim_prefix(prefix)
        self.assertIn(f"tools/unit: waiting for {prefix}, in use by another command of this clone "
                      f"(fake-command, process {other.pid})", said.getvalue())
        self.assertFalse(locks.is_free(prefix + ".lock"))
        other.stdin.close()
        other.wait()

    def test_what_a_killed_command_left_in_a_prefix_is_ended(self):
        current = self.session()
        prefix = os.path.join(current.build_dir, "wine-y")
        left = orphan(dict(os.environ, WINEPREFIX=prefix))
        said = io.StringIO()
        with redirect_stderr(said):
            current.claim_prefix(prefix)
        self.assertIn(f"ending the Wine processes that a stopped command left in {prefix}", said.getvalue())
        self.assertFalse(processes.alive(processes.tree(left)))

    def test_stop_in_the_middle_of_a_build_ends_it_and_frees_its_lock(self):
        started = os.path.join(self.dir, "started")
        os.mkfifo(started)
        current = self.session(cmake=textwrap.dedent(f"""\
            case "$1" in --build) ;; *) exit 0 ;; esac
            trap '' TERM
            sleep 600 & echo $! >{started}
            wait"""))
        processes.stop_on_signals()
        self.addCleanup(lambda: [signal.signal(s, signal.SIG_DFL) for s in processes.STOP_SIGNALS])
        grandchild = []

        def stop_when_started():
            with open(started) as fifo:
                grandchild.append(int(fifo.read()))
            os.kill(os.getpid(), signal.SIGTERM)

        stopper = threading.Thread(target=stop_when_started)
        stopper.start()
        with self.assertRaises(processes.Stopped) as stop:
            current.build()
        stopper.join()
        self.assertEqual(stop.exception.status, 143)
        current.children.grace = 0.5
        current.close()
        self.assertFalse(processes.alive(processes.tree(grandchild[0])))
        self.assertTrue(locks.is_free(os.path.join(current.build_dir, ".build.lock")))


class ScriptKeeperTest(Folder):
    """A script that sources tools/wine-env.sh: its locks outlast each call
    and end with the script, however it ends."""

    def script(self, body):
        wine_env = os.path.join(os.path.abspath(TOOLS), "wine-env.sh")
        child = subprocess.Popen(["bash", "-c", f'source "{wine_env}"\n{body}\necho done; read -r _'],
                                 env=dict(os.environ, BUILD_DIR=os.path.join(self.dir, "build")),
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(lambda: child.poll() is None and child.kill())
        self.assertEqual(child.stdout.readline().strip(), "done")
        return child

    def until_free(self, path):
        """The keeper notices its script's end by itself: looked for every 50 ms,
        within a bound."""
        pause = threading.Event()
        for _ in range(int(bounds.bound(10) / 0.05)):
            if locks.is_free(path):
                return True
            pause.wait(0.05)
        return False

    def test_lock_outlasts_the_call_and_ends_with_a_killed_script(self):
        path = os.path.join(self.dir, "kept.lock")
        child = self.script(f'take_lock "{path}" "the kept lock"')
        self.assertFalse(locks.is_free(path), "the lock ended with the call")
        child.kill()
        child.wait()
        self.assertTrue(self.until_free(path), "the lock outlived the script killed outright")

    def test_wine_env_stop_frees_the_locks_at_once(self):
        path = os.path.join(self.dir, "stopped.lock")
        child = self.script(f'take_lock "{path}" "the lock"; wine_env_stop')
        self.assertTrue(locks.is_free(path))
        child.stdin.close()
        child.wait()


class RefusalTest(unittest.TestCase):
    """One rule: the reason, the usage, status 2."""

    HELP = "tools/x --minutes N\n          [--flag]\n\nDoes x.\n"
    CASES = [
        (["--minutes"], "--minutes needs a value"),
        (["--minutes", ""], "--minutes needs a value"),
        (["--minutes", "0"], "--minutes needs at least 1, not 0"),
        (["--minutes", "1x"], "--minutes needs a whole number, not '1x'"),
        (["--minutes", "-1"], "--minutes needs a whole number, not '-1'"),
        (["--minutes", "4294967296"], "--minutes 4294967296 is too large (at most 4294967295)"),
        (["--minutes", "0" * 30 + "4294967296"], "is too large (at most 4294967295)"),
        (["--minutes", "9" * 5000], "is too large (at most 4294967295)"),
        (["--min", "1"], "unknown option '--min'"),
        (["--bogus"], "unknown option '--bogus'"),
        (["word"], "unexpected argument 'word'"),
    ]

    def refusal(self, arguments, environ=None):
        parser = options.CommandParser("tools/x", self.HELP)
        parser.add_argument("--minutes", type=options.whole_number("--minutes", 1, 4294967295))
        parser.add_argument("--flag", action="store_true")
        err = io.StringIO()
        old = dict(os.environ)
        os.environ.update(environ or {})
        try:
            with redirect_stderr(err), self.assertRaises(SystemExit) as end:
                parser.read(arguments)
        finally:
            os.environ.clear()
            os.environ.update(old)
        return end.exception.code, err.getvalue()

    def test_cases(self):
        for arguments, reason in self.CASES:
            with self.subTest(arguments=arguments[:2]):
                status, text = self.refusal(arguments)
                self.assertEqual(status, 2)
                self.assertIn(reason, text.split("\n")[0])
                self.assertEqual(text.split("\n")[1:4], ["usage: tools/x --minutes N",
                                                         "                 [--flag]", "(see tools/x --help)"])

    def test_bad_time_factor(self):
        for value in ("0", "-1", "x", "nan", "inf"):
            with self.subTest(value=value):
                status, text = self.refusal(["--flag"], {"DUVANTEL_TIME_FACTOR": value})
                self.assertEqual(status, 2)
                self.assertIn(f"DUVANTEL_TIME_FACTOR={value} is not", text)

    def test_ctest_options_are_judged(self):
        parser = options.CommandParser("tools/test", cmd_test.HELP)
        self.assertEqual(cmd_test.judge_ctest_options(parser, ["--quick", "-R", "x", "-V", "--repeat=until-fail:2"]),
                         (True, ["-R", "x", "-V", "--repeat=until-fail:2"]))
        for words in (["--bogus"], ["-R"], ["stray"]):
            with self.subTest(words=words), redirect_stderr(io.StringIO()), self.assertRaises(SystemExit) as end:
                cmd_test.judge_ctest_options(parser, words)
            self.assertEqual(end.exception.code, 2)


class CertificateTest(unittest.TestCase):
    """The signer's certificate, made here for each case: a throwaway key."""

    @staticmethod
    def pfx(start_days, end_days, usages, password=b"pw"):
        import datetime

        from cryptography import x509
        from cryptography.hazmat.primitives import hashes, serialization
        from cryptography.hazmat.primitives.asymmetric import ec
        from cryptography.hazmat.primitives.serialization import pkcs12
        from cryptography.x509.oid import NameOID

        key = ec.generate_private_key(ec.SECP256R1())
        name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "throwaway")])
        now = datetime.datetime.utcnow()
        builder = (x509.CertificateBuilder().subject_name(name).issuer_name(name).public_key(key.public_key())
                   .serial_number(1).not_valid_before(now + datetime.timedelta(days=start_days))
                   .not_valid_after(now + datetime.timedelta(days=end_days)))
        if usages is not None:
            builder = builder.add_extension(x509.ExtendedKeyUsage(usages), critical=False)
        certificate = builder.sign(key, hashes.SHA256())
        return pkcs12.serialize_key_and_certificates(b"throwaway", key, certificate, None,
                                                     serialization.BestAvailableEncryption(password))

    def test_cases(self):
        from cryptography.x509.oid import ExtendedKeyUsageOID as usage

        cases = [
            ("valid", (-1, 1, [usage.CODE_SIGNING]), "pw", None),
            ("expired", (-2, -1, [usage.CODE_SIGNING]), "pw", "the certificate expired on "),
            ("not yet valid", (1, 2, [usage.CODE_SIGNING]), "pw", "the certificate is not valid before "),
            ("for servers", (-1, 1, [usage.SERVER_AUTH]), "pw",
             "not for code signing (its extended key usage: TLS Web Server Authentication)"),
            ("no usage", (-1, 1, None), "pw", "not for code signing (it names no extended key usage)"),
            ("wrong password", (-1, 1, [usage.CODE_SIGNING]), "wrong", "cannot read a certificate with its key"),
            ("not PKCS#12", None, "pw", "cannot read a certificate with its key"),
        ]
        for name, shape, password, reason in cases:
            with self.subTest(name):
                data = self.pfx(*shape) if shape else b"not a certificate"
                found = certificates.refusal(data, password)
                if reason is None:
                    self.assertIsNone(found)
                else:
                    self.assertIn(reason, found or "")


class PackingStepsTest(Folder):
    """The steps of tools/package that rewrite what they pack."""

    def test_texts_get_windows_line_ends_whatever_they_had(self):
        from devtools import cmd_package

        for given, expected in ((b"", b""), (b"a\n", b"a\r\n"), (b"a\r\nb", b"a\r\nb\r"),
                                (b"a\r\r\n\n", b"a\r\n\r\n"), (b"x\ry\n", b"x\ry\r\n")):
            with self.subTest(given=given):
                source, target = os.path.join(self.dir, "in.txt"), os.path.join(self.dir, "out.txt")
                with open(source, "wb") as file:
                    file.write(given)
                cmd_package.windows_lines(source, target)
                with open(target, "rb") as file:
                    self.assertEqual(file.read(), expected)

    def test_the_installer_version_puts_the_build_into_the_third_field(self):
        from devtools import cmd_package

        for given, expected in (("1.0.0.1", "1.0.1"), ("1.2.3.45", "1.2.3045"), ("01.02.03.004", "1.2.3004"),
                                ("255.255.64.999", "255.255.64999"), ("256.0.0.0", None), ("1.0.65.0", None),
                                ("1.0.0.1000", None), ("99999999999999999999.0.0.0", None)):
            with self.subTest(given=given):
                self.assertEqual(cmd_package.installer_version(given), expected)

    def test_the_table_rewrites_change_only_the_rows_they_name(self):
        from devtools import msi_tables

        upgrade = ["{CODE}", "", "1.0.0", "1033", "1", "", "WIX_UPGRADE_DETECTED"]
        self.assertEqual(msi_tables.upgrade_rule(list(upgrade))[4], "513")
        self.assertEqual(msi_tables.upgrade_rule(upgrade[:4] + ["2"] + upgrade[5:])[4], "2")
        self.assertEqual(msi_tables.upgrade_rule(upgrade[:6] + ["OTHER"])[4], "1")
        for feature, expected in (("Program", "24"), ("Simulator", "8"), ("Other", "0")):
            with self.subTest(feature=feature):
                row = [feature, "", "Title", "", "1", "1", "INSTALLDIR", "0"]
                self.assertEqual(msi_tables.feature_attributes(row)[7], expected)
        self.assertEqual(msi_tables.feature_attributes(["Program", ""]), ["Program", ""])


class BoundsAndRoomTest(unittest.TestCase):
    def test_time_factor_scales_every_bound(self):
        self.assertEqual(bounds.bound(10, {}), 10)
        self.assertEqual(bounds.bound(10, {"DUVANTEL_TIME_FACTOR": "2.5"}), 25)

    def test_room_is_refused_with_what_is_needed_and_what_there_is(self):
        needs = [("the build", 1200 * room.MB), ("a prefix", 650 * room.MB)]
        reason = room.shortfall("/nowhere/build", needs, free=lambda _: 300 * room.MB)
        self.assertIn("it needs about 1.8 GB (the build 1.2 GB, a prefix 650 MB)", reason)
        self.assertIn("/ has 300 MB free", reason)
        self.assertIsNone(room.shortfall("/nowhere/build", needs, free=lambda _: 2000 * room.MB))


if __name__ == "__main__":
    try:
        result = unittest.main(exit=False, verbosity=2).result
    finally:
        end_left()
    failed = len(result.failures) + len(result.errors)
    if failed or not result.wasSuccessful():
        print(f"machinery tests: {failed} of {result.testsRun} failed")
    else:
        print(f"machinery tests: all {result.testsRun} passed")
    sys.exit(1 if failed or not result.wasSuccessful() else 0)
