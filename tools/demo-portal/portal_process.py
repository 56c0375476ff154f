"""The demo portal as a child process of a test: started on loopback, its request log read
as it comes (one JSON line per request), its /_control/ endpoints called, stopped."""

import json
import os
import ssl
import subprocess
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))


class PortalStartError(RuntimeError):
    pass


def collect_json_lines(stream, log):
    """Appends to log the JSON objects among the lines that have come on the (non-blocking)
    stream since the last call; other lines are passed over."""
    while True:
        try:
            line = stream.readline()
        except (IOError, TypeError):
            line = ""
        if not line:
            return log
        line = line.strip()
        if line.startswith("{"):
            log.append(json.loads(line))


class PortalProcess:
    """demo_portal.py with the bundled accounts. host names the portal in its addresses
    ("localhost" where a client matches no IP address in a certificate); plain_root, when
    given, is served over plain HTTP (the update server); extra_args go to the portal."""

    def __init__(self, state_dir, host="127.0.0.1", plain_root=None, extra_args=()):
        command = ["/usr/bin/python3", os.path.join(HERE, "demo_portal.py"),
                   "--accounts", os.path.join(HERE, "demo-accounts.json"), "--state-dir", state_dir,
                   "--host", host]
        if plain_root:
            command += ["--plain-root", plain_root]
        command += list(extra_args)
        self.host = host
        self.plain_root = plain_root
        self.log = []
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                        encoding="utf-8")
        self.plain_port = int(self._announced("PLAIN", "its plain server")) if plain_root else None
        self.port = int(self._announced("READY", "it"))
        self.ca_path = os.path.join(state_dir, "ca.pem")
        os.set_blocking(self.process.stdout.fileno(), False)

    def _announced(self, word, what):
        line = self.process.stdout.readline()
        if not line.startswith(word + " "):
            self.stop()
            raise PortalStartError("the demo portal did not start %s: %r %s"
                                   % (what, line, self.process.stderr.read()))
        return line.split()[1]

    @property
    def base_url(self):
        return "https://%s:%d" % (self.host, self.port)

    @property
    def update_url(self):
        return "http://%s:%d" % (self.host, self.plain_port)

    def requests(self):
        """Every request logged so far."""
        return list(collect_json_lines(self.process.stdout, self.log))

    def control(self, name, **fields):
        """Calls a /_control/ endpoint (state, set-balance, ...) and returns its JSON answer."""
        context = ssl.create_default_context(cafile=self.ca_path)
        body = urllib.parse.urlencode(fields).encode("utf-8")
        with urllib.request.urlopen(self.base_url + "/_control/" + name, body, context=context,
                                    timeout=10) as answer:
            return json.loads(answer.read().decode("utf-8"))

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait(10)
