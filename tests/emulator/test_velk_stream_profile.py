"""The cloud-rendering phones send what the client's stream profile asks, not their own rate and size: a grid of
previews asks one picture a second at a small width."""
import base64
import json

import pytest

from orvo_emulator.velk_answerer import stream_shape
from test_vorn_edge import Gst, Offerer, wait_for


class TimedOfferer(Offerer):
    """Also keeps the time stamp of every decoded picture."""

    def __init__(self, kinds):
        super().__init__(kinds)
        self.stamps = []

    def _count(self, pad, info, index):
        buffer = info.get_buffer()
        with self.lock:
            self.stamps.append(buffer.pts)
        return super()._count(pad, info, index)


@pytest.mark.parametrize("profile, shape", [
    ({}, (320, 240, 30)),
    ({"video_width": 288, "video_height": 0, "fps": 1}, (288, 216, 1)),
    ({"video_width": 0, "video_height": 120, "fps": 5}, (160, 120, 5)),
    ({"video_width": 288, "video_height": 120}, (160, 120, 30)),
    ({"video_width": 1080, "video_height": 1920, "fps": 60}, (320, 240, 30)),
    ({"video_width": -1, "fps": True}, (320, 240, 30)),
])
def test_the_sent_shape_fits_the_asked_box_and_rate_but_never_exceeds_the_phone(profile, shape):
    assert stream_shape(profile, (320, 240), 30) == shape, \
        f"profile {profile} on a 320x240 phone at 30 fps should send {shape}"


def test_a_multi_stream_access_streams_at_the_profile_rate_and_width(emulator):
    peer = TimedOfferer(("video",))
    try:
        record = {"type": "offer", "sdp": peer.make_offer(), "sdkType": "Android",
                  "streamProfile": {"video_width": 288, "video_height": 0, "fps": 1, "max_bitrate": 200,
                                    "min_bitrate": 60, "unit": "Kbps"}}
        body = {"RequestID": "r-profile", "TokenInfos": [{"Token": "tok", "AndroidInstanceId": "i1"}],
                "ClientSessions": [base64.b64encode(json.dumps(record).encode()).decode()]}
        reply = emulator.request("velk", "POST", "/streams/play", body=body,
                                 headers={"Authorization": "Bearer tok", "Content-Type": "application/json"},
                                 timeout=20).json()
        assert reply["Code"] == 0, f"the access should succeed, it answered {reply}"
        peer.apply_answer(json.loads(base64.b64decode(reply["ServerSessions"][0]))["sdp"])
        assert wait_for(lambda: len(peer.stamps) >= 4, 30), \
            f"four pictures should arrive at one a second, {len(peer.stamps)} did"
        with peer.lock:
            stamps, (_, width, height) = list(peer.stamps), peer.frames[0]
        assert (width, height) == (288, 216), f"the phone should send 288x216 for width 288, it sent {width}x{height}"
        gaps = sorted((b - a) / Gst.SECOND for a, b in zip(stamps[1:], stamps[2:]))
        assert gaps[len(gaps) // 2] > 0.5, f"pictures should come about a second apart, the gaps were {gaps} s"
    finally:
        peer.stop()
    answered = emulator.journal(kind="velk", service="media")
    assert any(e.get("video") == {"width": 288, "height": 216, "fps": 1} for e in answered), \
        f"the journal should name the sent video 288x216 at 1 fps, it holds {answered}"
