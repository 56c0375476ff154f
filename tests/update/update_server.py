#!/usr/bin/python3
"""A stand-in update server for the self-update tests, on loopback only.

Serves the files of --root over plain HTTP. Prints "READY <port>" once it listens, then
JSON lines: {"event": "request", "path"} as soon as a request arrives (before any byte of
the answer goes out), and {"event": "answered", "path", "status", "sent", "complete"} when
it is done, where "sent" counts body bytes written and "complete" tells whether the whole
body went out.

--endless PATH answers that URL path with a body that has no announced length and goes
on until the client hangs up (or --endless-cap bytes have gone out, so that a client
that never stops fails the test instead of hanging it). --endless-length N announces N
bytes (Content-Length) for it all the same, as a hostile server may. --endless-times N
answers only the first N requests of such a path endlessly; later ones get the file
under --root, so that the next check of the same client finds a server that behaves.
"""

import argparse
import json
import os
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import unquote, urlsplit

print_lock = threading.Lock()


def emit(record):
    with print_lock:
        sys.stdout.write(json.dumps(record) + "\n")
        sys.stdout.flush()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    root = "."
    endless = set()
    endless_cap = 64 * 1024 * 1024
    endless_length = None
    endless_left = None  # {path: answers still endless}; None: every answer
    endless_lock = threading.Lock()

    def log_message(self, *args):
        pass

    def do_GET(self):
        path = unquote(urlsplit(self.path).path)
        emit({"event": "request", "path": path})
        if path in self.endless and self.take_endless(path):
            return self.send_endless(path)
        local = os.path.realpath(os.path.join(self.root, path.lstrip("/")))
        if not local.startswith(os.path.realpath(self.root) + os.sep) or not os.path.isfile(local):
            body = b"Not found\n"
            self.send_response(404)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return emit({"event": "answered", "path": path, "status": 404, "sent": len(body), "complete": True})
        with open(local, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        emit({"event": "answered", "path": path, "status": 200, "sent": len(body), "complete": True})

    def take_endless(self, path):
        if self.endless_left is None:
            return True
        with self.endless_lock:
            left = self.endless_left.get(path, 0)
            if left <= 0:
                return False
            self.endless_left[path] = left - 1
            return True

    def send_endless(self, path):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if self.endless_length is not None:
            self.send_header("Content-Length", str(self.endless_length))
        self.end_headers()
        chunk = b"\x7fELF" + b"U" * (64 * 1024 - 4)
        sent = 0
        complete = False
        try:
            while sent < self.endless_cap:
                self.wfile.write(chunk)
                self.wfile.flush()
                sent += len(chunk)
            complete = True
        except (BrokenPipeError, ConnectionResetError):
            pass
        emit({"event": "answered", "path": path, "status": 200, "sent": sent, "complete": complete})
        self.close_connection = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--endless", action="append", default=[])
    parser.add_argument("--endless-cap", type=int, default=64 * 1024 * 1024)
    parser.add_argument("--endless-length", type=int, default=None)
    parser.add_argument("--endless-times", type=int, default=None)
    args = parser.parse_args()

    left = None if args.endless_times is None else {path: args.endless_times for path in args.endless}
    handler = type("BoundHandler", (Handler,), {
        "root": args.root, "endless": set(args.endless), "endless_cap": args.endless_cap,
        "endless_length": args.endless_length, "endless_left": left, "endless_lock": threading.Lock()})
    server = ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    emit_ready = "READY %d\n" % server.server_address[1]
    sys.stdout.write(emit_ready)
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
