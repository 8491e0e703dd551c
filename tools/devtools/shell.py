"""The machinery for scripts that source tools/wine-env.sh (the tests that
drive Wine themselves): its functions are one-line calls of this.

A script's prefixes, locks, displays and wineservers must last as long as
the script does, beyond each call: they belong to a keeper, one process per
script, that holds them in a session of its own and serves the script's
calls over a socket (with the script's environment, and its standard output
and error handed over, so that what a call says reaches the script's own
output). The keeper ends its session when the script calls wine_env_stop,
and on its own when the script ends however it ends (even killed outright).
Steps that hold nothing afterwards run here directly."""
import argparse
import json
import os
import re
import select
import signal
import socket
import subprocess
import sys

from devtools import bounds, commands, options, processes, session as sessions


def read_version(root):
    """The program's version, N.N.N.N, from res/version.h (what the version
    resource is made from)."""
    pattern = re.compile(r"^#define DUVANTEL_VERSION *([0-9]+), *([0-9]+), *([0-9]+), *([0-9]+) *$")
    with open(os.path.join(root, "res", "version.h"), encoding="utf-8") as file:
        for line in file:
            match = pattern.match(line.rstrip("\n"))
            if match:
                return ".".join(match.groups())
    return None


# The calls the keeper serves: name -> what it does with the session.
def _prepare_own_prefix(session, *_):
    return session.prepare_own_prefix()


def _take_lock(session, path, what):
    if path not in session.locks:
        session.locks[path] = session.take_lock(path, what)


KEPT = {
    "take_lock": _take_lock,
    "claim_prefix": lambda s, prefix: s.claim_prefix(prefix),
    "prepare_base_prefix": lambda s: s.prepare_base_prefix(),
    "prepare_prefix": lambda s, prefix: s.prepare_prefix(prefix),
    "prepare_run_prefix": lambda s, prefix, source: s.prepare_run_prefix(prefix, source),
    "prepare_own_prefix": _prepare_own_prefix,
    "ensure_prefix_settings": lambda s, prefix, *flag: "" if s.ensure_prefix_settings(prefix, *flag) else 1,
    "start_display": lambda s: s.start_display(),
    "start_wineserver": lambda s, prefix: s.start_wineserver(prefix),
    "build_program": lambda s, *args: s.build(*_build_arguments(args)),
}


def _build_arguments(args):
    """--option X ... -- TARGETS..."""
    opts, words = [], list(args)
    while words and words[0].startswith("--option="):
        opts.append(words.pop(0)[len("--option="):])
    if words and words[0] == "--":
        words = words[1:]
    return words, opts


def apply_environment(session, environ, build_dir):
    session.environ.clear()
    session.environ.update(environ)
    sessions.wine_environment(session.environ)
    session.build_dir = build_dir
    name = "wine64-base" if session.environ.get("WINEARCH") == "win64" else "wine-base"
    session.base_prefix = os.path.join(build_dir, name)


def serve(request, session):
    call, args = request["call"], request["args"]
    apply_environment(session, request["env"], request["build_dir"])
    try:
        result = KEPT[call](session, *args)
    except sessions.Failed as failure:
        print(f"{session.command}: {failure}", file=sys.stderr, flush=True)
        return 1, ""
    if result == 1:
        return 1, ""
    return 0, "" if result is None else str(result)


def keeper(owner, command, listener, ready):
    """Serves the owner's calls until it ends or asks for the end."""
    os.setsid()
    for signum in (signal.SIGHUP, signal.SIGINT):
        signal.signal(signum, signal.SIG_IGN)
    processes.stop_on_signals()
    null = os.open(os.devnull, os.O_RDWR)
    for fd in (0, 1, 2):
        os.dup2(null, fd)
    session = sessions.Session(command)
    owner_fd = os.pidfd_open(owner)
    os.write(ready, b"ready %d\n" % os.getpid())
    os.close(ready)
    try:
        while True:
            readable, _, _ = select.select([listener, owner_fd], [], [])
            if owner_fd in readable:
                break
            connection, _ = listener.accept()
            with connection:
                message, fds, _, _ = socket.recv_fds(connection, 1 << 20, 2)
                request = json.loads(message.decode())
                if request["call"] == "stop":
                    # The reply comes once all is ended: the script goes on
                    # only then, and needs no process id to wait for.
                    session.close()
                    connection.sendall(json.dumps([0, ""]).encode())
                    break
                saved = [os.dup(1), os.dup(2)]
                os.dup2(fds[0], 1)
                os.dup2(fds[1], 2)
                for fd in fds:
                    os.close(fd)
                try:
                    reply = serve(request, session)
                except Exception as error:  # a broken call must not take the script's locks along
                    print(f"{command}: {request['call']} failed: {error}", file=sys.stderr, flush=True)
                    reply = (1, "")
                finally:
                    sys.stdout.flush()
                    sys.stderr.flush()
                    os.dup2(saved[0], 1)
                    os.dup2(saved[1], 2)
                    for fd in saved:
                        os.close(fd)
                connection.sendall(json.dumps(reply).encode())
    except processes.Stopped:
        pass
    finally:
        session.close()
    os._exit(0)


def start_keeper(owner, command):
    """Starts the owner's keeper; prints its address and process id."""
    address = f"\0duvantel-keeper-{owner}-{os.getpid()}"
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(address)
    listener.listen(8)
    read, write = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(read)
        if os.fork() != 0:
            os._exit(0)
        keeper(owner, command, listener, write)
    os.close(write)
    os.waitpid(pid, 0)
    with os.fdopen(read) as ready:
        word, _, keeper_pid = ready.readline().strip().partition(" ")
    if word != "ready":
        return 1
    print(f"{address[1:]} {keeper_pid}")
    return 0


def call(address, name, args, build_dir):
    client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    client.connect("\0" + address)
    request = {"call": name, "args": args, "env": dict(os.environ), "build_dir": build_dir}
    sys.stdout.flush()
    socket.send_fds(client, [json.dumps(request).encode()], [1, 2])
    client.shutdown(socket.SHUT_WR)
    reply = b""
    while True:
        part = client.recv(65536)
        if not part:
            break
        reply += part
    if not reply:
        return 1
    status, output = json.loads(reply.decode())
    if output:
        print(output)
    return status


def stop(owner, address, keeper_pid, mark):
    """The script's end: what it runs beside the keeper's servers and displays
    first (a test's own commands, the program under test), then the keeper's
    session, then whatever still carries the script's mark."""
    processes.ignore_signals()
    grace = bounds.bound(10)
    spare = {os.getpid(), int(keeper_pid or 0)}
    others = [p for p in processes.tree(owner)[1:] if p.pid not in spare and p.pid not in
              {q.pid for q in processes.tree(os.getpid())}]
    gentle = [p for p in others if _name(p) == "ctest"]
    processes.end_processes([p for p in others if p not in gentle], grace)
    processes.end_processes(gentle, grace)
    if address:
        try:
            call(address, "stop", [], "")
        except OSError:
            pass
    if mark:
        processes.end_processes(processes.marked(mark, spare=spare), bounds.bound(5), first=signal.SIGKILL)
    return 0


def _name(process):
    try:
        return process.name()
    except Exception:
        return ""


def main(arguments):
    if not arguments:
        return 2
    step, rest = arguments[0], arguments[1:]
    if step == "keeper":
        return start_keeper(int(rest[0]), rest[1])
    if step == "call":
        return call(rest[0], rest[1], rest[2:], os.environ.get("DUVANTEL_SHELL_BUILD_DIR", ""))
    if step == "stop":
        return stop(int(rest[0]), *(rest[1:] + ["", "", ""])[:3])
    if step == "refuse":
        options.refuse(rest[0], sys.stdin.read(), rest[1])
    if step == "whole_number":
        option, value, least, most = rest
        try:
            print(options.whole_number(option, int(least), int(most))(value))
            return 0
        except argparse.ArgumentTypeError as error:
            print(error)
            return 2
    if step == "read_version":
        version = read_version(rest[0])
        if not version:
            print(f"{rest[1] if len(rest) > 1 else 'tools'}: no DUVANTEL_VERSION in res/version.h", file=sys.stderr)
            return 1
        print(version)
        return 0
    if step == "running":
        return 0 if processes.alive(processes.tree(int(rest[0]))[:1]) else 1
    if step == "has_locale":
        done = subprocess.run(["locale", "-a"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        wanted = re.sub(r"\.UTF-8$", ".utf8", rest[0], flags=re.I).lower()
        return 0 if wanted in {line.strip().lower() for line in done.stdout.splitlines()} else 1
    if step == "strip_as_shipped":
        from devtools.shipped import strip_as_shipped

        def strip(session):
            return 0 if strip_as_shipped(session, *rest) else 1

        return commands.run_in_session("tools/strip_as_shipped", strip)
    if step == "prepare_base_prefix":
        def base(session):
            if "--win64" in rest:
                session.use_win64()
            session.prepare_base_prefix()

        return commands.run_in_session("tools/prepare_base_prefix", base)
    print(f"devtools shell: no step {step}", file=sys.stderr)
    return 2
