"""Signing a packed file with osslsigncode, each signature verified as it
is made against the signer's own chain (which the PKCS#12 file carries) and
the system's authorities."""
import os
import subprocess
import sys

SYSTEM_AUTHORITIES = "/etc/ssl/certs/ca-certificates.crt"


def trusted_certificates(data, password):
    """What a signature is verified against, as PEM: the certificates in the
    PKCS#12 bytes, then the system's authorities."""
    from cryptography.hazmat.primitives.serialization import Encoding, pkcs12

    secret = password.encode() if password else None
    try:
        _, signer, chain = pkcs12.load_key_and_certificates(data, secret)
    except (ValueError, TypeError):
        _, signer, chain = pkcs12.load_key_and_certificates(data, b"")
    trusted = b"".join(c.public_bytes(Encoding.PEM) for c in [signer, *chain])
    if os.access(SYSTEM_AUTHORITIES, os.R_OK):
        with open(SYSTEM_AUTHORITIES, "rb") as file:
            trusted += file.read()
    return trusted


def run_logged(session, args, log, text=None, **popen):
    """Runs args with its output in the file log (and text, if given, on its
    standard input); the exit status."""
    with open(log, "wb") as out:
        child = session.children.start(args, env=session.environ, stdout=out, stderr=subprocess.STDOUT,
                                       stdin=subprocess.PIPE if text is not None else subprocess.DEVNULL, **popen)
        if text is not None:
            try:
                child.stdin.write(text.encode())
                child.stdin.close()
            except BrokenPipeError:
                pass
        return session.children.wait(child)


def show_log(log):
    with open(log, errors="replace") as file:
        for line in file.read().splitlines():
            print("  " + line, file=sys.stderr)
    sys.stderr.flush()


def sign(session, plan, work, path):
    """osslsigncode takes an empty password only as no password at all. Each
    signature is verified as it is made. With a time-stamp server, the time
    is the server's, and its answer is verified against the system's
    authorities."""
    password = ["-readpass", "-"] if plan.password else []
    when, tsa = ["-time", str(plan.epoch)], []
    if plan.timestamp:
        when = ["-ts", plan.timestamp]
        if os.access(SYSTEM_AUTHORITIES, os.R_OK):
            tsa = ["-TSA-CAfile", SYSTEM_AUTHORITIES]
    log = os.path.join(work, "sign.log")
    signed = path + ".signed"
    if run_logged(session, ["osslsigncode", "sign", "-pkcs12", plan.pfx, *password, "-h", "sha256",
                            "-n", "DuvantelExample", *when, "-in", path, "-out", signed],
                  log, text=plan.password) != 0:
        show_log(log)
        return False
    os.replace(signed, path)
    log = os.path.join(work, "verify.log")
    if run_logged(session, ["osslsigncode", "verify", "-in", path, "-CAfile", os.path.join(work, "trusted.pem"),
                            *tsa], log) != 0:
        print(f"  the signature of {os.path.basename(path)} does not verify:", file=sys.stderr)
        show_log(log)
        return False
    return True
