"""A fault inside a media process's GStreamer callback ends that session with an error, instead of leaving
its offer unanswered until the service gives up on it."""
import json
import os
import queue
import subprocess
import threading
import time

import pytest

from test_vorn_edge import Offerer

EMULATOR = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "emulator")

# The answerer with its candidate splicing, which runs once gathering is complete, made to fail.
RUNNER = """
import orvo_emulator.{module} as media
def fails(*_args):
    raise RuntimeError("injected")
media.splice_candidates = fails
media.main()
"""


class MediaProcess:
    def __init__(self, module):
        env = dict(os.environ, PYTHONPATH=EMULATOR, ORVO_ICE_LOCAL_ADDRESSES="127.0.0.1")
        self.process = subprocess.Popen(["/usr/bin/python3", "-c", RUNNER.format(module=module)], env=env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        text=True)
        self.events = queue.Queue()
        self.stderr = []
        threading.Thread(target=self._read, daemon=True).start()
        self.stderr_reader = threading.Thread(target=lambda: self.stderr.extend(self.process.stderr), daemon=True)
        self.stderr_reader.start()

    def _read(self):
        for line in self.process.stdout:
            try:
                self.events.put(json.loads(line))
            except ValueError:
                pass

    def send(self, command):
        self.process.stdin.write(json.dumps(command) + "\n")
        self.process.stdin.flush()

    def events_of(self, session, until_event, limit=20.0):
        """The session's events up to the first `until_event` (or all within the limit)."""
        seen = []
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            try:
                event = self.events.get(timeout=0.2)
            except queue.Empty:
                continue
            if event.get("session") == session:
                seen.append(event["event"])
                if event["event"] == until_event:
                    break
        return seen

    def stop(self):
        self.process.stdin.close()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.stderr_reader.join(10)


@pytest.mark.parametrize("module, kinds, offer_command", [
    ("vorn_edge_media", ("audio", "video", "video", "video"), lambda offer: {"cmd": "offer", "session": "f1", "sdp": offer, "padCode": "EMU0004",
                                       "options": {"width": 64, "height": 128, "fps": 5}}),
    ("velk_answerer", ("video",), lambda offer: {"cmd": "answer", "session": "f1", "offer": offer, "instances": ["i1"]}),
])
def test_a_fault_in_a_callback_ends_the_session_with_an_error(module, kinds, offer_command):
    peer = Offerer(kinds)
    media = MediaProcess(module)
    try:
        media.send(offer_command(peer.make_offer()))
        seen = media.events_of("f1", "closed")
        assert "error" in seen and seen[-1:] == ["closed"], \
            f"{module} should report the fault and end the session, its events were {seen}"
        assert "answer" not in seen, f"{module} answered despite the fault: {seen}"
    finally:
        media.stop()
        peer.stop()
    assert any("injected" in line for line in media.stderr), \
        f"{module} should log the fault, its stderr was {''.join(media.stderr)[-2000:]}"
