#!/usr/bin/python3
"""Loopback HTTP(S) server for the HTTP client tests.

Prints "READY <port>" once it listens on 127.0.0.1, then one line per request it reads:
"REQ <connection number> <server name from SNI or -> <TLS version or -> <base64 of the raw
request bytes>".

It parses requests itself (not http.server) so that the logged bytes are exactly what the
client sent, header order and spelling included.

Paths:
  /echo                          200, the raw request as an application/octet-stream body
  /status?code=N                 answer N with its usual reason phrase
  /redirect?code=N[&to=L][&cookie=C]
                                 answer N with Location L (left out without "to") and
                                 Set-Cookie C
  /chain?left=K                  302 to /chain?left=K-1 until K is 0, then 200 "done"
  /setcookie?cookie=C            200 "ok" with Set-Cookie C
  /bytes?hex=H[&ct=T]            200 with body bytes H (hex) and Content-Type T
  /size?n=N                      200 with N bytes "x"
  /endless[?code=N]              answer N (default 200) whose body never ends
  /stall?phase=head|body         never answers / sends 10 of 100 announced bytes, then waits
Hostile answers:
  /drip[?every=S]                200 announcing 1000000 bytes, then one byte every S seconds
                                 (default 1) for ever: never silent long enough for a read
                                 time-out
  /endless-headers               a status line, then header lines that never end
  /fake-status[?line=L]          500 whose first header line is L (default
                                 "HTTP/1.1 200 OK: x"), then a body "failure page"
  /cut-headers?after=N           the first N bytes of "HTTP/1.1 200 OK", a Content-Type and a
                                 Content-Length header and the body "hello", then the
                                 connection closes
  /interim                       "100 Continue", then 200 "after interim"
"""

import argparse
import base64
import http
import socket
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse

STALL_SECONDS = 60

print_lock = threading.Lock()
connection_counter = 0


def log(line):
    with print_lock:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


def reason_for(code):
    try:
        return http.HTTPStatus(code).phrase
    except ValueError:
        return "Other"


def answer(sock, code, headers=(), body=b"", content_length=True):
    lines = ["HTTP/1.1 %d %s" % (code, reason_for(code))]
    lines += ["%s: %s" % pair for pair in headers]
    if content_length:
        lines.append("Content-Length: %d" % len(body))
    sock.sendall(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1") + body)


def read_request(sock, buffered):
    """Returns (raw request bytes, leftover bytes) or (None, b"") when the peer closed."""
    data = buffered
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(65536)
        if not chunk:
            return None, b""
        data += chunk
    head, rest = data.split(b"\r\n\r\n", 1)
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip())
    while len(rest) < length:
        chunk = sock.recv(65536)
        if not chunk:
            break
        rest += chunk
    return head + b"\r\n\r\n" + rest[:length], rest[length:]


def serve_request(sock, raw):
    """Answers one request; returns False when the connection must close afterwards."""
    request_line = raw.split(b"\r\n", 1)[0].decode("latin-1")
    method, target, version = request_line.split(" ", 2)
    url = urllib.parse.urlsplit(target)
    query = {k: v[-1] for k, v in urllib.parse.parse_qs(url.query, keep_blank_values=True).items()}
    path = url.path

    if path == "/echo":
        answer(sock, 200, [("Content-Type", "application/octet-stream")], raw)
    elif path == "/status":
        answer(sock, int(query["code"]), [("Content-Type", "text/plain")], b"failure page")
    elif path == "/redirect":
        headers = []
        if "to" in query:
            headers.append(("Location", query["to"]))
        if "cookie" in query:
            headers.append(("Set-Cookie", query["cookie"]))
        answer(sock, int(query["code"]), headers, b"moved")
    elif path == "/chain":
        left = int(query["left"])
        if left > 0:
            answer(sock, 302, [("Location", "/chain?left=%d" % (left - 1))], b"next")
        else:
            answer(sock, 200, [("Content-Type", "text/plain")], b"done")
    elif path == "/setcookie":
        answer(sock, 200, [("Set-Cookie", query["cookie"])], b"ok")
    elif path == "/bytes":
        headers = [("Content-Type", query["ct"])] if "ct" in query else []
        answer(sock, 200, headers, bytes.fromhex(query["hex"]))
    elif path == "/size":
        answer(sock, 200, [], b"x" * int(query["n"]))
    elif path == "/endless":
        answer(sock, int(query.get("code", "200")), [("Connection", "close")],
               content_length=False)
        chunk = b"y" * 16384
        try:
            while True:
                sock.sendall(chunk)
        except OSError:
            pass
        return False
    elif path == "/drip":
        every = float(query.get("every", "1"))
        try:
            sock.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"
                         b"Content-Length: 1000000\r\n\r\n")
            while True:
                sock.sendall(b"d")
                time.sleep(every)
        except OSError:
            pass
        return False
    elif path == "/endless-headers":
        try:
            sock.sendall(b"HTTP/1.1 200 OK\r\n")
            number = 0
            while True:
                number += 1
                sock.sendall(b"X-Filler-%d: %s\r\n" % (number, b"h" * 1000))
        except OSError:
            pass
        return False
    elif path == "/fake-status":
        line = query.get("line", "HTTP/1.1 200 OK: x")
        body = b"failure page"
        sock.sendall(("HTTP/1.1 500 Internal Server Error\r\n%s\r\nContent-Type: text/plain\r\n"
                      "Content-Length: %d\r\n\r\n" % (line, len(body))).encode("latin-1") + body)
    elif path == "/cut-headers":
        whole = (b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\n"
                 b"hello")
        sock.sendall(whole[:int(query["after"])])
        return False
    elif path == "/interim":
        body = b"after interim"
        sock.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
        answer(sock, 200, [("Content-Type", "text/plain")], body)
    elif path == "/stall":
        if query.get("phase") == "body":
            sock.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + b"z" * 10)
        time.sleep(STALL_SECONDS)
        return False
    else:
        answer(sock, 404, [], b"no such path")
    return version == "HTTP/1.1"


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        global connection_counter
        with print_lock:
            connection_counter += 1
            number = connection_counter
        sock = self.request
        if self.server.options.stall_handshake:
            time.sleep(STALL_SECONDS)
            return
        if self.server.tls_context is not None:
            try:
                sock = self.server.tls_context.wrap_socket(sock, server_side=True)
            except (ssl.SSLError, OSError) as error:
                log("TLSFAIL %d %s" % (number, error))
                return
        buffered = b""
        try:
            while True:
                raw, buffered = read_request(sock, buffered)
                if raw is None:
                    return
                server_name = getattr(sock, "sni_name", None) or "-"
                version = sock.version() if isinstance(sock, ssl.SSLSocket) else "-"
                log("REQ %d %s %s %s" % (number, server_name, version,
                                         base64.b64encode(raw).decode("ascii")))
                if not serve_request(sock, raw):
                    return
        except OSError:
            pass


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tls", choices=["none", "1.2", "1.3"], default="1.2",
                        help="plain http, TLS 1.2 and up, or TLS 1.3 only")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--stall-handshake", action="store_true",
                        help="accept connections and never say a word")
    options = parser.parse_args()

    server = Server(("127.0.0.1", 0), Handler)
    server.options = options
    server.tls_context = None
    if options.tls != "none":
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.minimum_version = (ssl.TLSVersion.TLSv1_3 if options.tls == "1.3"
                                   else ssl.TLSVersion.TLSv1_2)
        context.load_cert_chain(options.cert, options.key)

        def remember_server_name(ssl_socket, name, _context):
            ssl_socket.sni_name = name
        context.sni_callback = remember_server_name
        server.tls_context = context
    log("READY %d" % server.server_address[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
