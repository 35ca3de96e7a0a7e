"""The data room of a Vorn event-sync group, as the media edge plays it.

A group's own leg joins the data room (any Vorn room that is no phone's) and sends there the group
selection {"kind": "groupSelection", "revision", "members"} with every heartbeat. The room answers with
its roster {"kind": "groupRoster", "revision", "ready"}: the selected members the SDK host admitted to
a group (`vorn_group.py`). Group input {"kind": "groupInput", "revision", "payload"} under the current
revision reaches every ready member, which journals it as kind "follower" (service "vorn", padCode,
room, data); heartbeats are not journalled. A selection under a "target:" revision (input for one pad)
gets no roster.
"""
import json


def _compact(value):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False)


class DataRooms:
    def __init__(self, groups, journal):
        self.groups = groups
        self.journal = journal
        self.selection = {}  # room -> (revision, ready members)

    def _admitted(self, pad):
        return any(pad in pads for pads in self.groups.members.values())

    def answer(self, room, text):
        """The room's answer to a frame its leg sent, or None."""
        try:
            frame = json.loads(text)
        except ValueError:
            return None
        if not isinstance(frame, dict) or room is None:
            return None
        kind = frame.get("kind")
        revision = frame.get("revision")
        if kind == "groupSelection" and isinstance(revision, str) and isinstance(frame.get("members"), list):
            ready = sorted(m for m in frame["members"] if isinstance(m, str) and self._admitted(m))
            self.selection[room] = (revision, ready)
            if revision.startswith("target:"):
                return None
            return _compact({"kind": "groupRoster", "from": "", "revision": revision, "ready": ready})
        if kind == "groupInput":
            current = self.selection.get(room)
            payload = frame.get("payload")
            data = payload if isinstance(payload, str) else _compact(payload)
            if current is not None and current[0] == revision and "groupHeartbeat" not in data:
                for pad in current[1]:
                    self.journal.record("follower", "vorn", padCode=pad, room=room, data=data)
        return None
