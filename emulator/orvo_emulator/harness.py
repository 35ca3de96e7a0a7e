"""Starts and stops the emulator for tests, and talks to it (stdlib only, so any test can use it)."""
import http.client
import json
import os
import signal
import ssl
import subprocess
import tempfile
import urllib.parse
import urllib.request

RUN = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "run")


class Reply:
    def __init__(self, status, body, headers):
        self.status = status
        self.body = body
        self.headers = headers

    def json(self):
        return json.loads(self.body)


class EmulatorProcess:
    def __init__(self, state_dir=None, fixture=None, env=None):
        self._own_dir = None
        if state_dir is None:
            self._own_dir = tempfile.TemporaryDirectory(prefix="orvo-emulator-")
            state_dir = self._own_dir.name
        self.state_dir = state_dir
        self.fixture = fixture
        self.env = env
        self.process = None
        self.addresses = None

    def start(self, timeout=20):
        args = [RUN, "--state", self.state_dir, "--exit-with-stdin"]
        if self.fixture:
            args += ["--fixture", self.fixture]
        env = dict(os.environ, **(self.env or {}))
        self.process = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, text=True)
        line = self.process.stdout.readline()
        if not line:
            self.process.wait(timeout)
            raise RuntimeError("emulator did not start")
        self.addresses = json.loads(line)
        self._tls = ssl.create_default_context(cafile=self.addresses["caFile"])
        return self.addresses

    def stop(self, timeout=10):
        if self.process is not None and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self.process is not None:
            for stream in (self.process.stdin, self.process.stdout):
                if stream:
                    stream.close()
        self.process = None
        if self._own_dir is not None:
            self._own_dir.cleanup()
            self._own_dir = None

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()

    # requests
    def url(self, service, path, plain=False):
        return self.addresses[service + ("Http" if plain else "")] + path

    def request(self, service, method, path, body=None, headers=None, plain=False, timeout=10, raw=None):
        """One request; header names go out exactly as given. Redirects are not followed."""
        data = raw if raw is not None else (json.dumps(body).encode() if body is not None else None)
        parts = urllib.parse.urlsplit(self.url(service, path, plain))
        if parts.scheme == "https":
            conn = http.client.HTTPSConnection(parts.hostname, parts.port, timeout=timeout, context=self._tls)
        else:
            conn = http.client.HTTPConnection(parts.hostname, parts.port, timeout=timeout)
        all_headers = {"Content-Type": "application/json"} if body is not None else {}
        all_headers.update(headers or {})
        try:
            conn.request(method, parts.path + ("?" + parts.query if parts.query else ""), body=data,
                         headers=all_headers)
            r = conn.getresponse()
            return Reply(r.status, r.read(), dict(r.getheaders()))
        finally:
            conn.close()

    def api(self, method, path, body=None, token=None, **kw):
        headers = {"pcVersion": "100", "clientType": "pc", "channel": "mac", "supplierType": "0",
                   "terminalType": "win", "Accept-Language": "zh_CN", "userId": "", "token": token or ""}
        headers.update(kw.pop("headers", {}))
        return self.request("api", method, path, body, headers, **kw)

    # control API
    def control(self, method, path, body=None):
        req = urllib.request.Request(self.addresses["control"] + path, method=method,
                                     data=json.dumps(body).encode() if body is not None else None,
                                     headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(req, timeout=10) as r:
            return json.loads(r.read())

    def journal(self, **filters):
        query = "&".join(f"{k}={urllib.request.quote(str(v))}" for k, v in filters.items())
        return self.control("GET", "/journal" + ("?" + query if query else ""))

    def clear_journal(self):
        return self.control("DELETE", "/journal")

    def add_fault(self, **spec):
        return self.control("POST", "/faults", spec)["ids"][0]

    def clear_faults(self):
        return self.control("DELETE", "/faults")
