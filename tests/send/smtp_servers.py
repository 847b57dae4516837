#!/usr/bin/python3
"""SMTP servers for the sending tests, all on 127.0.0.1, with a certificate authority made
for this run. Every accepted message is kept as DIR/<server>/<sender>/NNN.eml with an
NNN.json beside it (envelope, login, TLS); every AUTH attempt is noted in
DIR/<server>/auth-attempts.txt (so a test can prove none came in clear).

  smtp_servers.py DIR      start, write DIR/ports.json and DIR/ca.pem, run until killed

Servers: starttls_auth (STARTTLS required, AUTH alice/s3cret), implicit (TLS from the first
byte, AUTH), plain_auth (no TLS, offers AUTH), starttls_noauth (STARTTLS, no AUTH),
reject (plain, no AUTH, refuses recipients whose local part starts with "reject"),
slow (plain, answers DATA only after 6 s), wrong_name (STARTTLS with a certificate for
another name), self_signed (STARTTLS with a certificate of no known authority),
hostile (plain, no AUTH; by the recipient's local part: "dropdata..." keeps the message and
drops the line before replying, "stallquit..." keeps and accepts it, then leaves QUIT
unanswered for 30 s, "stalldata..." keeps it and answers only after 8 s).
"""
import asyncio
import json
import os
import signal
import socket
import ssl
import subprocess
import sys
import threading
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

USER, PASSWORD = b"alice", b"s3cret"
STALL_SECONDS = 30
DATA_STALL_SECONDS = 8


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certificates(d):
    ca_key, ca = os.path.join(d, "ca.key"), os.path.join(d, "ca.pem")
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key, "-out", ca,
            "-days", "2", "-subj", "/CN=Postvault test CA")
    certs = {}
    for name, san in (("good", "IP:127.0.0.1,DNS:localhost"), ("wrong", "DNS:wrong.example")):
        key, csr, crt, ext = (os.path.join(d, f"{name}.{e}") for e in ("key", "csr", "pem", "ext"))
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr,
                "-subj", f"/CN={name}")
        with open(ext, "w") as f:
            f.write(f"subjectAltName={san}\n")
        openssl("x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial",
                "-out", crt, "-days", "2", "-extfile", ext)
        certs[name] = (crt, key)
    key, crt = os.path.join(d, "self.key"), os.path.join(d, "self.pem")
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", crt,
            "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1")
    certs["self"] = (crt, key)
    return certs


def context(cert):
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(*cert)
    return ctx


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def uses_tls(server, session):
    return session.ssl is not None or server.transport.get_extra_info("sslcontext") is not None


class Recorder:
    def __init__(self, root, name, reject=False, slow=False, hostile=False):
        self.dir = os.path.join(root, name)
        os.makedirs(self.dir, exist_ok=True)
        self.reject, self.slow, self.hostile = reject, slow, hostile
        self.lock = threading.Lock()

    def authenticate(self, server, session, envelope, mechanism, auth_data):
        with self.lock, open(os.path.join(self.dir, "auth-attempts.txt"), "a") as f:
            f.write(f"{mechanism} tls={uses_tls(server, session)}\n")
        ok = isinstance(auth_data, LoginPassword) and auth_data.login == USER and auth_data.password == PASSWORD
        # handled=False: aiosmtpd answers 535 itself; True would leave the client waiting.
        return AuthResult(success=ok, handled=False)

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if self.reject and address.split("@")[0].startswith("reject"):
            return "550 5.1.1 No such user here"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if self.slow:
            await asyncio.sleep(6)
        n = self.keep(server, session, envelope)
        local = envelope.rcpt_tos[0].split("@")[0] if (self.hostile and envelope.rcpt_tos) else ""
        if local.startswith("dropdata"):
            server.transport.abort()
            return "451 never seen"
        if local.startswith("stalldata"):
            await asyncio.sleep(DATA_STALL_SECONDS)
        if local.startswith("stallquit"):
            session.stall_quit = True
        return f"250 2.0.0 Ok: queued as Q{n:03d}"

    def keep(self, server, session, envelope):
        sender = envelope.mail_from.replace("/", "_") or "none"
        folder = os.path.join(self.dir, sender)
        with self.lock:
            os.makedirs(folder, exist_ok=True)
            n = len([f for f in os.listdir(folder) if f.endswith(".eml")]) + 1
            base = os.path.join(folder, f"{n:03d}")
            with open(base + ".json", "w") as f:
                json.dump({"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos,
                           "login": session.auth_data.login.decode()
                           if isinstance(session.auth_data, LoginPassword) else None,
                           "authenticated": bool(session.authenticated),
                           "tls": uses_tls(server, session)}, f)
            with open(base + ".eml", "wb") as f:
                f.write(envelope.original_content)
        return n


class Server(SMTP):
    async def smtp_QUIT(self, arg):
        if getattr(self.session, "stall_quit", False):
            await asyncio.sleep(STALL_SECONDS)
        return await super().smtp_QUIT(arg)


class TestController(Controller):
    def __init__(self, handler, port, smtp_kwargs, implicit_ctx=None):
        self.smtp_kwargs = smtp_kwargs
        super().__init__(handler, hostname="127.0.0.1", port=port, ssl_context=implicit_ctx)

    def factory(self):
        return Server(self.handler, **self.smtp_kwargs)


def main():
    root = os.path.abspath(sys.argv[1])
    os.makedirs(root, exist_ok=True)
    certs = make_certificates(root)
    servers = {
        "starttls_auth": dict(tls=certs["good"], auth=True, require_tls=True),
        "implicit": dict(implicit=certs["good"], auth=True),
        "plain_auth": dict(auth=True),
        "starttls_noauth": dict(tls=certs["good"]),
        "reject": dict(reject=True),
        "slow": dict(slow=True),
        "wrong_name": dict(tls=certs["wrong"]),
        "self_signed": dict(tls=certs["self"]),
        "hostile": dict(hostile=True),
    }
    controllers, ports = [], {}
    for name, server in servers.items():
        rec = Recorder(root, name, reject=server.get("reject", False), slow=server.get("slow", False),
                       hostile=server.get("hostile", False))
        kwargs = dict(hostname="test.example", decode_data=False, enable_SMTPUTF8=True)
        if "tls" in server:
            kwargs["tls_context"] = context(server["tls"])
            kwargs["require_starttls"] = server.get("require_tls", False)
        if not server.get("auth"):
            # No mechanism left: the server does not offer AUTH at all.
            kwargs["auth_exclude_mechanism"] = ["LOGIN", "PLAIN"]
        if server.get("auth"):
            kwargs["authenticator"] = rec.authenticate
            kwargs["auth_require_tls"] = False  # plain_auth offers AUTH without TLS on purpose
            kwargs["auth_required"] = False
        implicit = context(server["implicit"]) if "implicit" in server else None
        for attempt in range(5):
            port = free_port()
            try:
                c = TestController(rec, port, kwargs, implicit)
                c.start()
                break
            except Exception:
                if attempt == 4:
                    raise
        controllers.append(c)
        ports[name] = port
    tmp = os.path.join(root, "ports.json.tmp")
    with open(tmp, "w") as f:
        json.dump(ports, f)
    os.replace(tmp, os.path.join(root, "ports.json"))

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *a: stop.set())
    signal.signal(signal.SIGINT, lambda *a: stop.set())
    while not stop.is_set():
        stop.wait(0.5)
    for c in controllers:
        c.stop()


if __name__ == "__main__":
    main()
