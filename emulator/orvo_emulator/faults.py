"""Faults injected per service, path and device.

A fault is a JSON object:
  service   "api" | "web" | "sdk" | "event" | "velk" | "signalling" (absent: any)
  path      exact request path (absent: any)
  pathPrefix  request paths that start with this (absent: any)
  padCode   only requests that name this device (query, JSON body, or the signalling room)
  times     how many requests it hits (absent: until cleared)
  delayMs   wait before answering (alone: then answer normally)
  gate      hold the answer until the control API opens this gate (`POST /faults/gates/{name}`);
            clearing the faults opens every gate
  action    "noAnswer" | "status" | "code" | "malformed" | "drop" | "redirect" | "body"
  status    HTTP status for "status" / "redirect" / "body" (default 500 / 302 / 200)
  code, msg envelope code and message for "code"
  body      reply text for "status" and "body"
  location  target of "redirect"
"""
import asyncio
import itertools
import threading

_ACTIONS = {None, "noAnswer", "status", "code", "malformed", "drop", "redirect", "body"}


class FaultTable:
    def __init__(self):
        self._lock = threading.Lock()
        self._faults = {}
        self._ids = itertools.count(1)
        self._gates = {}  # name -> asyncio.Event, touched on the event loop only

    def add(self, spec):
        if not isinstance(spec, dict) or spec.get("action") not in _ACTIONS:
            raise ValueError("unknown fault action")
        if spec.get("action") is None and "delayMs" not in spec and "gate" not in spec:
            raise ValueError("a fault needs an action, delayMs or a gate")
        if "gate" in spec and not isinstance(spec["gate"], str):
            raise ValueError("a gate is named by a string")
        with self._lock:
            fault_id = next(self._ids)
            self._faults[fault_id] = dict(spec, id=fault_id, hits=0)
            return fault_id

    def list(self):
        with self._lock:
            return [dict(f) for f in self._faults.values()]

    def remove(self, fault_id):
        with self._lock:
            return self._faults.pop(fault_id, None) is not None

    def clear(self):
        with self._lock:
            self._faults.clear()
        for gate in self._gates.values():
            gate.set()
        self._gates.clear()

    async def pass_gate(self, name):
        """Waits until the gate is opened (at once when it already was)."""
        await self._gates.setdefault(name, asyncio.Event()).wait()

    def open_gate(self, name):
        self._gates.setdefault(name, asyncio.Event()).set()

    def take(self, service, path, pad_codes):
        """Returns the first matching fault (counting the hit), or None."""
        with self._lock:
            for fault_id, f in list(self._faults.items()):
                if f.get("service") not in (None, service):
                    continue
                if f.get("path") not in (None, path):
                    continue
                if f.get("pathPrefix") is not None and not path.startswith(f["pathPrefix"]):
                    continue
                if f.get("padCode") is not None and f["padCode"] not in pad_codes:
                    continue
                f["hits"] += 1
                if f.get("times") is not None and f["hits"] >= f["times"]:
                    del self._faults[fault_id]
                return dict(f)
        return None
