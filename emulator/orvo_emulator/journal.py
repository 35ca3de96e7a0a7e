"""Everything the emulator received, in order, in memory and as JSON lines in a file."""
import json
import threading
import time


class Journal:
    def __init__(self, path):
        self._path = path
        self._lock = threading.Lock()
        self._entries = []
        self._seq = 0
        open(path, "a", encoding="utf-8").close()

    def record(self, kind, service, **fields):
        with self._lock:
            self._seq += 1
            entry = {"seq": self._seq, "time": time.time(), "kind": kind, "service": service}
            entry.update(fields)
            self._entries.append(entry)
            with open(self._path, "a", encoding="utf-8") as f:
                f.write(json.dumps(entry, ensure_ascii=False) + "\n")
            return entry

    def entries(self, kind=None, service=None, path=None, pad_code=None, since=0, event=None):
        with self._lock:
            selected = list(self._entries)
        def keep(e):
            return (e["seq"] > since
                    and (kind is None or e["kind"] == kind)
                    and (service is None or e["service"] == service)
                    and (path is None or e.get("path") == path)
                    and (pad_code is None or e.get("padCode") == pad_code)
                    and (event is None or e.get("event") == event))
        return [e for e in selected if keep(e)]

    def clear(self):
        with self._lock:
            self._entries.clear()
            with open(self._path, "w", encoding="utf-8"):
                pass
