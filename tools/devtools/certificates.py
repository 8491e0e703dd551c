"""The signer's certificate judged before anything is built or signed: one
that would give signatures that do not verify (expired, not valid yet, not
for code signing) is refused, with the reason. Read with python3-cryptography
from the PKCS#12 file itself, not from a tool's text."""
import datetime

# The names OpenSSL gives the usages, which the refusals have always shown.
USAGE_NAMES = {
    "1.3.6.1.5.5.7.3.1": "TLS Web Server Authentication",
    "1.3.6.1.5.5.7.3.2": "TLS Web Client Authentication",
    "1.3.6.1.5.5.7.3.3": "Code Signing",
    "1.3.6.1.5.5.7.3.4": "E-mail Protection",
    "1.3.6.1.5.5.7.3.8": "Time Stamping",
    "1.3.6.1.5.5.7.3.9": "OCSP Signing",
}
CODE_SIGNING = "1.3.6.1.5.5.7.3.3"


def shown(moment):
    """As OpenSSL shows a certificate's dates: 'Jan  4 02:59:23 2027 GMT'."""
    return f"{moment:%b} {moment.day:2d} {moment:%H:%M:%S %Y} GMT"


def signer(data, password):
    """The certificate of the key in the PKCS#12 bytes, or None."""
    from cryptography.hazmat.primitives.serialization import pkcs12

    for secret in ([password.encode()] if password else [None, b""]):
        try:
            key, certificate, _ = pkcs12.load_key_and_certificates(data, secret)
        except (ValueError, TypeError):
            continue
        if key is not None and certificate is not None:
            return certificate
    return None


def refusal(data, password, now=None):
    """None when the certificate can sign code now; else the reason."""
    from cryptography import x509

    certificate = signer(data, password)
    if certificate is None:
        return ("cannot read a certificate with its key from it (not PKCS#12, or not the password in "
                "DUVANTEL_SIGN_PASSWORD)")
    now = now or datetime.datetime.utcnow()
    if certificate.not_valid_after < now:
        return f"the certificate expired on {shown(certificate.not_valid_after)}"
    if certificate.not_valid_before > now:
        return f"the certificate is not valid before {shown(certificate.not_valid_before)}"
    try:
        usages = certificate.extensions.get_extension_for_class(x509.ExtendedKeyUsage).value
    except x509.ExtensionNotFound:
        return "the certificate is not for code signing (it names no extended key usage)"
    dotted = [usage.dotted_string for usage in usages]
    if CODE_SIGNING not in dotted:
        names = ", ".join(USAGE_NAMES.get(d, d) for d in dotted)
        return f"the certificate is not for code signing (its extended key usage: {names})"
    return None
