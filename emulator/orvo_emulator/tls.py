"""Test CA and server certificate, made with the openssl command line tool."""
import os
import ssl
import subprocess

_SERVER_EXT = """basicConstraints=CA:FALSE
keyUsage=digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=IP:127.0.0.1,DNS:localhost
"""


def _openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def ensure_certificates(state_dir):
    """Creates (once per state folder) the CA and a server certificate for 127.0.0.1."""
    tls_dir = os.path.join(state_dir, "tls")
    os.makedirs(tls_dir, exist_ok=True)
    ca_key = os.path.join(tls_dir, "ca.key")
    ca_crt = os.path.join(tls_dir, "ca.pem")
    srv_key = os.path.join(tls_dir, "server.key")
    srv_crt = os.path.join(tls_dir, "server.pem")
    if not all(os.path.exists(p) for p in (ca_key, ca_crt, srv_key, srv_crt)):
        _openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key, "-out", ca_crt,
                 "-days", "3650", "-subj", "/CN=Orvocloud Emulator Test CA",
                 "-addext", "basicConstraints=critical,CA:TRUE",
                 "-addext", "keyUsage=critical,keyCertSign,cRLSign")
        csr = os.path.join(tls_dir, "server.csr")
        ext = os.path.join(tls_dir, "server.ext")
        with open(ext, "w", encoding="utf-8") as f:
            f.write(_SERVER_EXT)
        _openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", srv_key, "-out", csr,
                 "-subj", "/CN=127.0.0.1")
        _openssl("x509", "-req", "-in", csr, "-CA", ca_crt, "-CAkey", ca_key, "-CAcreateserial",
                 "-out", srv_crt, "-days", "825", "-sha256", "-extfile", ext)
        os.chmod(ca_key, 0o600)
        os.chmod(srv_key, 0o600)
    return ca_crt, srv_crt, srv_key


def ensure_wrong_host_certificate(state_dir):
    """A certificate of the test CA for another host name, for host-check tests."""
    tls_dir = os.path.join(state_dir, "tls")
    ca_key = os.path.join(tls_dir, "ca.key")
    ca_crt = os.path.join(tls_dir, "ca.pem")
    key = os.path.join(tls_dir, "wrong-host.key")
    crt = os.path.join(tls_dir, "wrong-host.pem")
    if not (os.path.exists(key) and os.path.exists(crt)):
        csr = os.path.join(tls_dir, "wrong-host.csr")
        ext = os.path.join(tls_dir, "wrong-host.ext")
        with open(ext, "w", encoding="utf-8") as f:
            f.write(_SERVER_EXT.replace("subjectAltName=IP:127.0.0.1,DNS:localhost",
                                        "subjectAltName=DNS:wrong-host.invalid"))
        _openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr,
                 "-subj", "/CN=wrong-host.invalid")
        _openssl("x509", "-req", "-in", csr, "-CA", ca_crt, "-CAkey", ca_key, "-CAcreateserial",
                 "-out", crt, "-days", "825", "-sha256", "-extfile", ext)
        os.chmod(key, 0o600)
    return crt, key


def server_context(cert_file, key_file):
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(cert_file, key_file)
    return ctx
