#!/usr/bin/python3
"""A small stand-in for the provider's self-service portal, on loopback only.

It answers the form POSTs that Saldomon sends to /main.html (login, balance page) and
/payact.html (card activation, promised payment) over HTTPS with a certificate of its
own test CA, which it makes with the openssl command at every start. Every request is
printed to standard output as one JSON line so that tests can see exactly what the
program sent. Optionally it also serves a folder over plain HTTP (the update server of
the demo). Python standard library only.

See README.md beside this file for the command line, the accounts file and the
/_control/ endpoints that tests use.
"""

import argparse
import datetime
import decimal
import http.server
import json
import os
import secrets
import socket
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse

PAGE_CHARSET = "windows-1251"
COOKIE_NAME = "tivasid"
CONTROL_PREFIX = "/_control/"


# ---------------------------------------------------------------------------
# Output: one line per event, never interleaved between threads.

_out_lock = threading.Lock()


def emit(line):
    with _out_lock:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


def log_request(record):
    emit(json.dumps(record, ensure_ascii=False))


# ---------------------------------------------------------------------------
# Certificates

def run_openssl(args, cwd):
    result = subprocess.run(["openssl"] + args, cwd=cwd, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        raise RuntimeError("openssl %s failed: %s" % (args[0], result.stderr.strip()))


def new_key_args(key_type):
    """openssl req's arguments for a new key: ECDSA P-256 (quick to make) or RSA 2048.
    Wine finds about one ECDSA signature in 64 invalid (when r or s is shorter than 32
    bytes), so the Windows program under Wine is given RSA certificates."""
    if key_type == "rsa":
        return ["-newkey", "rsa:2048"]
    return ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1"]


def make_certificates(state_dir, key_type="ec"):
    """Makes a fresh test CA (ca.pem) and a server certificate for localhost/127.0.0.1.

    Returns (certificate path, key path). The CA key is deleted afterwards: nothing
    else is ever signed with it."""
    run_openssl(["req", "-x509"] + new_key_args(key_type) + [
                 "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "30",
                 "-subj", "/O=Saldomon demo/CN=Saldomon Demo Portal CA",
                 "-addext", "basicConstraints=critical,CA:TRUE",
                 "-addext", "keyUsage=critical,keyCertSign,cRLSign"], state_dir)
    run_openssl(["req", "-new"] + new_key_args(key_type) + [
                 "-nodes", "-keyout", "server.key", "-out", "server.csr",
                 "-subj", "/O=Saldomon demo/CN=localhost"], state_dir)
    with open(os.path.join(state_dir, "server.ext"), "w") as ext:
        ext.write("basicConstraints=critical,CA:FALSE\n"
                  "keyUsage=critical,digitalSignature,keyEncipherment\n"
                  "extendedKeyUsage=serverAuth\n"
                  "subjectAltName=DNS:localhost,IP:127.0.0.1\n"
                  "subjectKeyIdentifier=hash\n"
                  "authorityKeyIdentifier=keyid\n")
    run_openssl(["x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                 "-CAcreateserial", "-days", "30", "-extfile", "server.ext",
                 "-out", "server.pem"], state_dir)
    for leftover in ("ca.key", "server.csr", "server.ext", "ca.srl"):
        try:
            os.remove(os.path.join(state_dir, leftover))
        except FileNotFoundError:
            pass
    return os.path.join(state_dir, "server.pem"), os.path.join(state_dir, "server.key")


# ---------------------------------------------------------------------------
# Money texts of the portal: "123,45", "-5", "1.9999" are all accepted on input; the
# portal itself writes a comma and at least two fraction digits.

def parse_money(text):
    try:
        value = decimal.Decimal(text.strip().replace(",", "."))
    except decimal.InvalidOperation:
        return None
    return value if value.is_finite() else None


def format_money(value):
    exponent = value.as_tuple().exponent
    places = max(2, -exponent if isinstance(exponent, int) else 2)
    return "{:.{}f}".format(value, places).replace(".", ",")


# ---------------------------------------------------------------------------
# Portal state, shared by all request threads.

class Portal:
    def __init__(self, accounts_file, apply_delay):
        with open(accounts_file, encoding="utf-8") as f:
            data = json.load(f)
        self.lock = threading.Lock()
        self.apply_delay = apply_delay
        self.accounts = {}  # login -> {"password", "balance" (text)}
        for entry in data.get("accounts", []):
            self.accounts[str(entry["login"])] = {
                "password": str(entry["password"]),
                "balance": str(entry.get("balance", "0,00")),
            }
        self.pins = {str(pin): str(nominal) for pin, nominal in data.get("pins", {}).items()}
        self.used_pins = set()
        self.sessions = {}        # cookie value -> login
        self.page_overrides = {}  # login -> (bytes, content type)
        self.redirects = {}       # path -> remaining count (-1: endless)
        self.failures = {}        # path -> [status, remaining count]

    # Sessions ---------------------------------------------------------------
    def login(self, user, password):
        with self.lock:
            account = self.accounts.get(user)
            if account is None or account["password"] != password:
                return None
            token = secrets.token_hex(16)
            self.sessions[token] = user
            return token

    def session_login(self, token):
        with self.lock:
            return self.sessions.get(token) if token else None

    def end_session(self, token):
        with self.lock:
            self.sessions.pop(token, None)

    def end_all_sessions(self):
        with self.lock:
            self.sessions.clear()

    # Balance ----------------------------------------------------------------
    def balance_text(self, user):
        with self.lock:
            return self.accounts[user]["balance"]

    def set_balance(self, user, text):
        with self.lock:
            if user not in self.accounts:
                return False
            self.accounts[user]["balance"] = text
            return True

    def add_to_balance(self, user, amount):
        with self.lock:
            account = self.accounts.get(user)
            if account is None:
                return
            current = parse_money(account["balance"])
            if current is None:
                print("demo portal: balance %r of %s is not a number; %s not added"
                      % (account["balance"], user, amount), file=sys.stderr, flush=True)
                return
            account["balance"] = format_money(current + amount)

    def add_later(self, user, amount):
        """Payments reach the balance only after a while, as on the real portal."""
        timer = threading.Timer(self.apply_delay, self.add_to_balance, (user, amount))
        timer.daemon = True
        timer.start()

    def take_pin(self, pin):
        """The nominal of an unused known PIN (the PIN is then used up), else None."""
        with self.lock:
            if pin in self.used_pins or pin not in self.pins:
                return None
            nominal = parse_money(self.pins[pin])
            if nominal is None:
                return None
            self.used_pins.add(pin)
            return nominal

    # Test hooks -------------------------------------------------------------
    def set_page(self, user, body, content_type):
        with self.lock:
            self.page_overrides[user] = (body, content_type)

    def clear_page(self, user):
        with self.lock:
            self.page_overrides.pop(user, None)

    def page_override(self, user):
        with self.lock:
            return self.page_overrides.get(user)

    def take_counted(self, table, path):
        """One use of a counted hook for path; returns its entry or None."""
        with self.lock:
            entry = table.get(path)
            if entry is None:
                return None
            remaining = entry[-1] if isinstance(entry, list) else entry
            if remaining > 0:
                remaining -= 1
                if remaining == 0:
                    del table[path]
                elif isinstance(entry, list):
                    entry[-1] = remaining
                else:
                    table[path] = remaining
            return entry

    def snapshot(self):
        with self.lock:
            return {
                "accounts": {login: {"balance": a["balance"]} for login, a in self.accounts.items()},
                "used_pins": sorted(self.used_pins),
                "sessions": len(self.sessions),
            }


# ---------------------------------------------------------------------------
# Pages. All of them are windows-1251, named only in the meta tag, as on the portal.

def page(title, body_lines):
    lines = [
        '<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN">',
        "<html>",
        "<head>",
        '<meta http-equiv="Content-Type" content="text/html; charset=windows-1251">',
        "<title>%s</title>" % title,
        "</head>",
        '<body bgcolor="#ffffff">',
        '<table width="100%" border="0">',
        '<tr><td><h3>ТиваНет: Личный кабинет абонента</h3></td></tr>',
        "</table>",
    ] + body_lines + [
        "<hr>",
        "<small>Служба поддержки: 8 (39422) 0-00-00</small>",
        "</body>",
        "</html>",
        "",
    ]
    return "\n".join(lines).encode(PAGE_CHARSET, errors="replace")


def login_page(message=""):
    body = [
        '<form method="post" action="main.html">',
        '<input type="hidden" name="Lang" value="2">',
        "<table>",
    ]
    if message:
        body.append('<tr><td colspan="2"><font color="red">%s</font></td></tr>' % message)
    body += [
        '<tr><td>Логин:</td><td><input type="text" name="oper_user"></td></tr>',
        '<tr><td>Пароль:</td><td><input type="password" name="passwd"></td></tr>',
        '<tr><td colspan="2"><input type="submit" value="Войти"></td></tr>',
        "</table>",
        "</form>",
    ]
    return page("Вход в личный кабинет", body)


def welcome_page(user):
    return page("Личный кабинет", [
        "<p>Добро пожаловать, %s.</p>" % user,
        '<p><a href="main.html">Перейти к состоянию счёта</a></p>',
    ])


def main_page(user, balance):
    today = datetime.date.today().strftime("%d.%m.%Y")
    return page("Состояние счёта", [
        '<table border="1" cellpadding="3">',
        "<tr><td>Абонент: <b>%s</b></td></tr>" % user,
        "<tr><td>Тарифный план: <b>Домашний 100</b></td></tr>",
        "<tr><td>Состояние на %s</td></tr>" % today,
        "<tr><td>Актуальный баланс: <b>%s руб.</b></td></tr>" % balance,
        "<tr><td>Статус: <b>активен</b></td></tr>",
        "</table>",
        '<p><a href="payact.html">Пополнение счёта и обещанный платёж</a></p>',
    ])


def payact_page(user, note=""):
    body = ["<p>Абонент: <b>%s</b></p>" % user]
    if note:
        body.append("<p>%s</p>" % note)
    body += [
        '<form method="post" action="payact.html">',
        '<input type="hidden" name="live" value="formexpay">',
        'Пин-код карты: <input type="text" name="expay" maxlength="16">',
        '<input type="submit" value="Активировать">',
        "</form>",
        '<form method="post" action="payact.html">',
        '<input type="hidden" name="live" value="claimpay">',
        'Обещанный платёж: <select name="clpay">',
        '<option>2</option><option>4</option><option>6</option><option>8</option><option>10</option>',
        "</select>",
        '<input type="submit" value="Получить">',
        "</form>",
    ]
    return page("Платежи", body)


# ---------------------------------------------------------------------------
# HTTP handlers

def read_body(handler):
    length = handler.headers.get("Content-Length")
    try:
        length = int(length) if length is not None else 0
    except ValueError:
        length = 0
    return handler.rfile.read(length) if length > 0 else b""


def decode_fields(body):
    return urllib.parse.parse_qsl(body.decode("utf-8", errors="replace"), keep_blank_values=True,
                                  encoding="utf-8", errors="replace")


def request_record(handler, body, fields, plain=False):
    record = {
        "method": handler.command,
        "path": handler.path,
        "version": handler.request_version,
        "headers": [[name, value] for name, value in handler.headers.items()],
        "fields": [[name, value] for name, value in fields],
        "body": body.decode("utf-8", errors="replace"),
        "time": round(time.time(), 3),  # seconds since the epoch: when tries came, for the tests
    }
    if plain:
        record["plain"] = True
    return record


class QuietHandler(http.server.BaseHTTPRequestHandler):
    # Each answer closes its connection, as a HTTP/1.0 server does.
    protocol_version = "HTTP/1.0"
    server_version = "TivaPortal/1.0"

    def log_message(self, format, *args):
        pass

    def answer(self, status, body, content_type="text/html", extra_headers=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        for name, value in extra_headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)


class PortalHandler(QuietHandler):
    portal = None  # set on the subclass made by serve()

    def session_token(self):
        cookies = self.headers.get_all("Cookie") or []
        for header in cookies:
            for part in header.split(";"):
                name, _, value = part.strip().partition("=")
                if name == COOKIE_NAME:
                    return value
        return None

    def do_GET(self):
        path = urllib.parse.urlsplit(self.path).path
        if path.startswith(CONTROL_PREFIX):
            return self.control(path, b"")
        log_request(request_record(self, b"", []))
        self.route(path, [])

    def do_POST(self):
        body = read_body(self)
        path = urllib.parse.urlsplit(self.path).path
        if path.startswith(CONTROL_PREFIX):
            return self.control(path, body)
        fields = decode_fields(body)
        log_request(request_record(self, body, fields))
        self.route(path, fields)

    def route(self, path, fields):
        portal = self.portal
        failure = portal.take_counted(portal.failures, path)
        if failure is not None:
            return self.answer(failure[0], page("Ошибка", ["<p>Ошибка %d</p>" % failure[0]]))
        if portal.take_counted(portal.redirects, path) is not None:
            return self.answer(302, b"", extra_headers=[("Location", self.path)])
        if path in ("/", "/main.html"):
            return self.main_html(fields)
        if path == "/payact.html":
            return self.payact_html(fields)
        self.answer(404, page("Не найдено", ["<p>Страница не найдена.</p>"]))

    def main_html(self, fields):
        portal = self.portal
        form = dict(fields)
        token = self.session_token()
        if "oper_user" in form or "passwd" in form:
            new_token = portal.login(form.get("oper_user", ""), form.get("passwd", ""))
            if new_token is None:
                # A refused login also ends the session it came with.
                portal.end_session(token)
                return self.answer(200, login_page("Неверный логин или пароль."))
            cookie = "%s=%s; Path=/; HttpOnly; Secure" % (COOKIE_NAME, new_token)
            return self.answer(200, welcome_page(form.get("oper_user", "")),
                               extra_headers=[("Set-Cookie", cookie)])
        user = portal.session_login(token)
        if user is None:
            return self.answer(200, login_page())
        override = portal.page_override(user)
        if override is not None:
            return self.answer(200, override[0], override[1])
        self.answer(200, main_page(user, portal.balance_text(user)))

    def payact_html(self, fields):
        portal = self.portal
        user = portal.session_login(self.session_token())
        if user is None:
            return self.answer(200, login_page())
        form = dict(fields)
        note = ""
        operation = form.get("live")
        if operation == "formexpay":
            nominal = portal.take_pin(form.get("expay", ""))
            if nominal is None:
                note = "Карта не найдена или уже активирована."
            else:
                portal.add_later(user, nominal)
                note = "Карта принята, средства поступят в течение минуты."
        elif operation == "claimpay":
            amount = parse_money(form.get("clpay", ""))
            if amount is None or amount <= 0:
                note = "Неверная сумма обещанного платежа."
            else:
                portal.add_later(user, amount)
                note = "Обещанный платёж принят."
        self.answer(200, payact_page(user, note))

    # Test hooks -------------------------------------------------------------
    def control(self, path, body):
        """The /_control/ endpoints. They are not logged: the log shows what the program
        sent, and only that."""
        portal = self.portal
        query = dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(self.path).query,
                                            keep_blank_values=True))
        name = path[len(CONTROL_PREFIX):]
        if name == "page":
            # The raw body becomes the page; login and content type come in the query.
            user = query.get("login", "")
            content_type = query.get("content_type", "text/html")
            if user not in portal.accounts:
                return self.control_answer(404, {"error": "no such login"})
            portal.set_page(user, body, content_type)
            return self.control_answer(200, {"ok": True})
        form = dict(decode_fields(body))
        form.update(query)
        if name == "set-balance":
            if not portal.set_balance(form.get("login", ""), form.get("balance", "")):
                return self.control_answer(404, {"error": "no such login"})
        elif name == "clear-page":
            portal.clear_page(form.get("login", ""))
        elif name == "logout-all":
            portal.end_all_sessions()
        elif name in ("redirects", "fail"):
            try:
                count = int(form.get("count", "-1"))
                status = int(form.get("status", "500"))
            except ValueError:
                return self.control_answer(400, {"error": "count and status are numbers"})
            target = form.get("path", "/main.html")
            table = portal.redirects if name == "redirects" else portal.failures
            with portal.lock:
                if count == 0:
                    table.pop(target, None)
                else:
                    table[target] = count if name == "redirects" else [status, count]
        elif name == "state":
            pass
        else:
            return self.control_answer(404, {"error": "unknown control " + name})
        self.control_answer(200, portal.snapshot())

    def control_answer(self, status, obj):
        self.answer(status, json.dumps(obj, ensure_ascii=False).encode("utf-8"),
                    "application/json")


class PlainHandler(QuietHandler):
    """Read-only files over plain HTTP; every request is logged with "plain": true."""
    root = None

    def do_GET(self):
        log_request(request_record(self, b"", [], plain=True))
        relative = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path).lstrip("/")
        full = os.path.realpath(os.path.join(self.root, relative))
        root = os.path.realpath(self.root)
        if (full != root and not full.startswith(root + os.sep)) or not os.path.isfile(full):
            return self.answer(404, b"Not found\n", "text/plain")
        with open(full, "rb") as f:
            data = f.read()
        self.answer(200, data, "application/octet-stream")

    def do_HEAD(self):
        self.do_GET()

    def do_POST(self):
        body = read_body(self)
        log_request(request_record(self, body, decode_fields(body), plain=True))
        self.answer(405, b"Read-only\n", "text/plain")


class TlsServer(http.server.ThreadingHTTPServer):
    """The TLS handshake runs in the request's own thread, so a client that gives up
    during the handshake never holds up the others."""
    daemon_threads = True

    def __init__(self, address, handler, context):
        self.context = context
        super().__init__(address, handler)

    def finish_request(self, request, client_address):
        try:
            tls = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return  # the client refused our certificate or went away
        try:
            super().finish_request(tls, client_address)
        finally:
            try:
                tls.close()
            except OSError:
                pass

    def handle_error(self, request, client_address):
        pass  # a client that hangs up early is no fault of the portal


class PlainServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass


def main():
    parser = argparse.ArgumentParser(description="Loopback stand-in for the Tivanet portal.")
    parser.add_argument("--accounts", required=True, help="accounts file (JSON)")
    parser.add_argument("--state-dir", required=True, help="folder for ca.pem, the server key and ports.json")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--apply-delay", type=float, default=2.0,
                        help="seconds before a card or promised payment reaches the balance")
    parser.add_argument("--plain-root", help="folder served read-only over plain HTTP")
    parser.add_argument("--plain-port", type=int, default=0)
    parser.add_argument("--key-type", choices=("ec", "rsa"), default="ec",
                        help="key of the test CA and the server certificate")
    args = parser.parse_args()

    if args.host not in ("127.0.0.1", "localhost", "::1"):
        parser.error("the demo portal listens on loopback only")
    sys.stdout.reconfigure(encoding="utf-8")
    os.makedirs(args.state_dir, exist_ok=True)
    try:
        portal = Portal(args.accounts, args.apply_delay)
    except (OSError, ValueError, KeyError, TypeError) as error:
        print("demo portal: cannot read accounts file %s: %s" % (args.accounts, error),
              file=sys.stderr)
        return 2
    cert, key = make_certificates(args.state_dir, args.key_type)

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(cert, key)

    handler = type("BoundPortalHandler", (PortalHandler,), {"portal": portal})
    if ":" in args.host:
        TlsServer.address_family = socket.AF_INET6
    server = TlsServer((args.host, args.port), handler, context)
    ports = {"https": server.server_address[1], "plain": None}

    plain_server = None
    if args.plain_root:
        plain_handler = type("BoundPlainHandler", (PlainHandler,), {"root": args.plain_root})
        plain_server = PlainServer(("127.0.0.1", args.plain_port), plain_handler)
        ports["plain"] = plain_server.server_address[1]
        threading.Thread(target=plain_server.serve_forever, daemon=True).start()

    with open(os.path.join(args.state_dir, "ports.json"), "w") as f:
        json.dump(ports, f)
    if plain_server is not None:
        emit("PLAIN %d" % ports["plain"])
    emit("READY %d" % ports["https"])
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
