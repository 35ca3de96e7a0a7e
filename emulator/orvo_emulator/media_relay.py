"""A lossy, delaying relay between the clients and the emulator's phones, for tests (off unless asked for).

Control API: `PUT /relay` {"to": "client"|"phone"|"both", "loss": percent, "delayMs", "burst"} starts the
relay (tools/lossy_link.py) when it is not running and shapes the datagrams towards that side; `GET /relay`
answers {"running", "client": {"forwarded", "dropped", "retransmissions"}, "phone": {...}}, retransmissions being
the RTP packets forwarded on a payload type that a description passed through names rtx; `DELETE /relay` ends it.
While it runs, every UDP candidate on 127.0.0.1 that a client and a phone give each other (in the Vorn and
cloud-rendering offers and answers, and in the stream-type-1 room's descriptions and candidates) is
rewritten to the relay port standing for it, and other candidates are left out, so all media passes the relay.
The client is the relay's side "a", the phone its side "b".
"""
import asyncio
import json
import os
import re

from aiohttp import web

from .child_process import end_child

SIDES = {"client": "a", "phone": "b", "both": "both"}
REPLY_TIMEOUT_S = 10


class MediaRelay:
    def __init__(self):
        self.process = None
        self.reader = None
        self._seq = 0
        self._waiting = {}
        self._starting = None
        self.rtx_types = set()  # payload types the descriptions name rtx

    @property
    def running(self):
        return self.process is not None and self.process.returncode is None

    async def start(self):
        if self.running:
            return
        if self._starting is None:
            self._starting = asyncio.get_running_loop().create_task(self._spawn())
        try:
            await self._starting
        finally:
            self._starting = None

    async def _spawn(self):
        root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        script = os.path.join(root, "tools", "lossy_link.py")
        self.process = await asyncio.create_subprocess_exec(
            "/usr/bin/python3", script, stdin=asyncio.subprocess.PIPE, stdout=asyncio.subprocess.PIPE)
        ready = await asyncio.wait_for(self.process.stdout.readline(), REPLY_TIMEOUT_S)
        if json.loads(ready or b"{}").get("event") != "ready":
            raise OSError("the relay did not start")
        self.reader = asyncio.get_running_loop().create_task(self._read())

    async def _read(self):
        while True:
            line = await self.process.stdout.readline()
            if not line:
                break
            try:
                event = json.loads(line)
            except ValueError:
                continue
            future = self._waiting.pop(event.get("seq"), None)
            if future is not None and not future.done():
                future.set_result(event)
        for future in self._waiting.values():
            if not future.done():
                future.set_result({"ok": False})
        self._waiting.clear()

    async def request(self, command):
        if not self.running:
            return {"ok": False}
        self._seq += 1
        future = asyncio.get_running_loop().create_future()
        self._waiting[self._seq] = future
        self.process.stdin.write((json.dumps(dict(command, seq=self._seq)) + "\n").encode())
        try:
            return await asyncio.wait_for(future, REPLY_TIMEOUT_S)
        except asyncio.TimeoutError:
            self._waiting.pop(self._seq, None)
            return {"ok": False}

    async def rewrite_candidate(self, side, candidate):
        """The candidate ("candidate:..." or "a=candidate:...") as the other side must see it, or None when it
        would pass by the relay. Unchanged while the relay is off."""
        if not self.running:
            return candidate
        prefix = "a=" if candidate.startswith("a=") else ""
        fields = candidate[len(prefix):].split()
        if len(fields) < 8 or fields[2].lower() != "udp" or fields[4] != "127.0.0.1" or not fields[5].isdigit():
            return None
        reply = await self.request({"cmd": "endpoint", "side": SIDES[side], "port": int(fields[5])})
        if not reply.get("ok"):
            return None
        fields[5] = str(reply["port"])
        return prefix + " ".join(fields)

    async def rewrite_sdp(self, side, sdp):
        if not self.running or not sdp:
            return sdp
        crlf = "\r\n" in sdp
        self.rtx_types.update(int(pt) for pt in re.findall(r"a=rtpmap:(\d+) rtx/", sdp))
        out = []
        for line in sdp.replace("\r\n", "\n").split("\n"):
            if line.startswith("a=candidate:"):
                line = await self.rewrite_candidate(side, line)
                if line is None:
                    continue
            out.append(line)
        return ("\r\n" if crlf else "\n").join(out)

    async def stop(self):
        if self.process is None:
            return
        process, self.process = self.process, None
        self.rtx_types.clear()
        await end_child(process, self.reader, lambda: process.stdin.write(b'{"cmd": "stop"}\n'), 3)
        self.reader = None


async def relay_put(request):
    relay = request.app["relay"]
    body = await request.json()
    to = body.get("to", "both")
    if to not in SIDES:
        return web.json_response({"error": "to is client, phone or both"}, status=400)
    await relay.start()
    shape = {k: body[k] for k in ("loss", "delayMs", "burst") if k in body}
    reply = await relay.request(dict(shape, cmd="shape", to=SIDES[to]))
    return web.json_response({"running": relay.running, "ok": bool(reply.get("ok"))})


async def relay_get(request):
    relay = request.app["relay"]
    reply = await relay.request({"cmd": "counts"}) if relay.running else {}

    def side(counts):
        types = counts.get("payloadTypes", {})
        return {"forwarded": counts.get("forwarded", 0), "dropped": counts.get("dropped", 0),
                "retransmissions": sum(n for pt, n in types.items() if int(pt) in relay.rtx_types)}
    return web.json_response({"running": relay.running, "client": side(reply.get("a", {})),
                              "phone": side(reply.get("b", {}))})


async def relay_delete(request):
    await request.app["relay"].stop()
    return web.json_response({"running": False})


def control_routes():
    return [("PUT", "/relay", relay_put), ("GET", "/relay", relay_get), ("DELETE", "/relay", relay_delete)]
