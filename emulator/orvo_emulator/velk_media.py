"""Drives the cloud-rendering answerer process (velk_answerer.py) from the service's event loop.

One process serves every session; it starts with the first offer. Its events are journalled as kind
"velk" (service "media"): states, channels, and every channel message (text only when not private). What
a group's master sends for its sync list is journalled per instance as kind "follower" (service "velk",
padCode, session, label, data).
"""
import asyncio
import itertools
import json
import os
import sys

from .child_process import end_child

ANSWER_TIMEOUT_S = 15


class VelkMedia:
    def __init__(self, journal):
        self.journal = journal
        self.process = None
        self.reader = None
        self.pending = {}
        self.ready = None
        self.counter = itertools.count(1)
        self.settings = {}
        self.start_lock = asyncio.Lock()
        self.relay = None  # media_relay.MediaRelay: rewrites the candidates both ways while it runs

    async def _ensure(self):
        async with self.start_lock:
            if self.process is not None and self.process.returncode is None:
                return
            env = dict(os.environ)
            here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
            env["PYTHONPATH"] = here + (os.pathsep + env["PYTHONPATH"] if env.get("PYTHONPATH") else "")
            self.ready = asyncio.get_running_loop().create_future()
            self.process = await asyncio.create_subprocess_exec(
                sys.executable, "-m", "orvo_emulator.velk_answerer", env=env,
                stdin=asyncio.subprocess.PIPE, stdout=asyncio.subprocess.PIPE, limit=16 * 1024 * 1024)
            self.reader = asyncio.get_running_loop().create_task(self._read())
            await asyncio.wait_for(self.ready, ANSWER_TIMEOUT_S)
            if self.settings:
                self._command(dict(self.settings, cmd="configure"))

    def _command(self, command):
        if self.process is None or self.process.returncode is not None:
            return False
        self.process.stdin.write((json.dumps(command) + "\n").encode())
        return True

    async def answer(self, offer, instances, group=None, profile=None):
        """The answer SDP for an offer, or None; `group`: the instances of a group access; `profile`: the
        client's stream profile."""
        await self._ensure()
        if self.relay is not None:
            offer = await self.relay.rewrite_sdp("client", offer)
        session = "s%d" % next(self.counter)
        waiter = asyncio.get_running_loop().create_future()
        self.pending[session] = waiter
        self._command({"cmd": "answer", "session": session, "offer": offer, "instances": instances,
                       "group": group or [], "profile": profile or {}})
        try:
            event = await asyncio.wait_for(waiter, ANSWER_TIMEOUT_S)
        except asyncio.TimeoutError:
            event = {"event": "error", "message": "answer timed out"}
        finally:
            self.pending.pop(session, None)
        self.journal.record("velk", "media", session=session, instances=instances,
                            answered=event.get("event") == "answer", error=event.get("message"),
                            video=event.get("video"))
        if event.get("event") != "answer":
            return session, None
        sdp = event.get("sdp")
        return session, (await self.relay.rewrite_sdp("phone", sdp) if self.relay is not None else sdp)

    async def configure(self, settings):
        """Returns once a running answerer has taken the settings, so that what a caller does next sees them."""
        self.settings.update(settings)
        if self.process is None or self.process.returncode is not None:
            return
        key = "configure-%d" % next(self.counter)
        waiter = asyncio.get_running_loop().create_future()
        self.pending[key] = waiter
        self._command(dict(self.settings, cmd="configure", session=key))
        try:
            await asyncio.wait_for(waiter, ANSWER_TIMEOUT_S)
        except asyncio.TimeoutError:
            pass
        finally:
            self.pending.pop(key, None)

    def send(self, session, label, text):
        return self._command({"cmd": "send", "session": session, "label": label, "text": text})

    def script(self, session, steps):
        return self._command({"cmd": "script", "session": session, "steps": steps if isinstance(steps, list) else []})

    def close_channel(self, session, label):
        return self._command({"cmd": "closeChannel", "session": session, "label": label})

    async def _read(self):
        while True:
            line = await self.process.stdout.readline()
            if not line:
                break
            try:
                event = json.loads(line)
            except ValueError:
                continue
            kind = event.get("event")
            if kind == "ready" and self.ready and not self.ready.done():
                self.ready.set_result(True)
            elif kind in ("answer", "error", "configured") and event.get("session") in self.pending:
                waiter = self.pending[event["session"]]
                if not waiter.done():
                    waiter.set_result(event)
            elif kind == "follower":
                self.journal.record("follower", "velk", padCode=event.get("padCode"), session=event.get("session"),
                                    label=event.get("label"), data=event.get("text"))
            else:
                fields = {k: v for k, v in event.items() if k != "event"}
                self.journal.record("velk", "media", what=kind, **fields)
        for waiter in self.pending.values():
            if not waiter.done():
                waiter.set_result({"event": "error", "message": "answerer ended"})

    async def close(self):
        if self.process is None:
            return
        await end_child(self.process, self.reader, lambda: self._command({"cmd": "stop"}), 5)
        self.process = None
