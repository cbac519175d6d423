"""A real SMTP server for the mail tests (aiosmtpd), on a free loopback port.

Prints the port on the first line of standard output, then serves until standard input closes.
Every message received is written to OUT as N.json (envelope, login, TLS) and N.eml (content).

  smtp_server.py OUT [--auth USER:PASSWORD] [--no-login-mechanism] [--tls] [--dead] [--refuse ADDRESS]

--auth                 offers AUTH LOGIN (and PLAIN) and accepts only that account
--no-login-mechanism   with --auth: offers AUTH PLAIN only
--tls                  offers STARTTLS with a throwaway self-signed certificate for 127.0.0.1,
                       written to OUT/cert.pem (the client trusts it as its CA file); AUTH is
                       then offered only after STARTTLS
--dead                 accepts connections and never answers
--refuse               refuses that recipient (550) and accepts the others
"""
import argparse
import email
import email.policy
import json
import os
import socket
import ssl
import subprocess
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Recorder:
    def __init__(self, out, refused=None):
        self.out = out
        self.refused = refused
        self.count = 0
        self.lock = threading.Lock()

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address == self.refused:
            return "550 5.1.1 No such user"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        with self.lock:
            self.count += 1
            n = self.count
        login = getattr(session, "hw_login", None)
        content = envelope.original_content or envelope.content
        message = email.message_from_bytes(content, policy=email.policy.default)
        body, attachments = None, []
        for part in message.walk():
            if part.is_multipart():
                continue
            if part.get_filename():
                attachments.append({"name": part.get_filename(),
                                    "data": part.get_payload(decode=True).decode("utf-8", "replace")})
            elif body is None and part.get_content_type() == "text/plain":
                body = part.get_content()
        info = {
            "headers": {k: str(v) for k, v in message.items()},
            "content_type": message.get_content_type(),
            "subject": str(message["subject"]),
            "body": body,
            "attachments": attachments,
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "authenticated": bool(session.authenticated),
            "login": login,
            "tls": session.ssl is not None,
        }
        with open(os.path.join(self.out, f"{n}.eml"), "wb") as f:
            f.write(content)
        # The .json file is written last: its presence says the message is complete.
        tmp = os.path.join(self.out, f"{n}.json.tmp")
        with open(tmp, "w", encoding="utf-8") as f:
            json.dump(info, f, ensure_ascii=False)
        os.rename(tmp, os.path.join(self.out, f"{n}.json"))
        return "250 OK"


def make_certificate(out):
    cert, key = os.path.join(out, "cert.pem"), os.path.join(out, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"],
                   check=True, capture_output=True)
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)
    return context


def serve_dead(port):
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen()
    held = []

    def accept():
        while True:
            conn, _ = listener.accept()
            held.append(conn)

    threading.Thread(target=accept, daemon=True).start()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--auth")
    parser.add_argument("--no-login-mechanism", action="store_true")
    parser.add_argument("--tls", action="store_true")
    parser.add_argument("--dead", action="store_true")
    parser.add_argument("--refuse")
    args = parser.parse_args()

    port = free_port()
    controller = None
    if args.dead:
        serve_dead(port)
    else:
        kwargs = {"auth_require_tls": args.tls}
        if args.auth:
            user, password = args.auth.split(":", 1)

            def authenticator(server, session, envelope, mechanism, auth_data):
                ok = (isinstance(auth_data, LoginPassword) and auth_data.login.decode() == user
                      and auth_data.password.decode() == password)
                if ok:
                    session.hw_login = user
                return AuthResult(success=ok, handled=False)

            kwargs["authenticator"] = authenticator
            if args.no_login_mechanism:
                kwargs["auth_exclude_mechanism"] = ["LOGIN"]
        else:
            # No account: no AUTH line at all.
            kwargs["auth_exclude_mechanism"] = ["LOGIN", "PLAIN"]
        if args.tls:
            kwargs["tls_context"] = make_certificate(args.out)
        controller = Controller(Recorder(args.out, args.refuse), hostname="127.0.0.1", port=port, **kwargs)
        controller.start()

    print(port, flush=True)
    sys.stdin.read()
    if controller is not None:
        controller.stop()


if __name__ == "__main__":
    main()
