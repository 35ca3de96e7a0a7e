"""The cloud-rendering phones send what the client's stream profile asks, not their own rate and size: a grid of
previews asks one picture a second at a small width; a later "res_mode" changes it while the stream runs."""
import base64
import json
import threading

import pytest

from orvo_emulator.velk_stream_profile import res_mode_change, stream_bitrate, stream_shape
from test_vorn_edge import Gst, Offerer, wait_for


class TimedOfferer(Offerer):
    """Also keeps the time stamp and size of every decoded picture, and opens the "ack" channel."""

    def __init__(self, kinds):
        super().__init__(kinds)
        self.stamps = []   # (pts, width, height)
        self.ack = None
        self.ack_open = threading.Event()

    def make_offer(self):
        offer = super().make_offer()
        self.ack = self.webrtc.emit("create-data-channel", "ack", None)
        self.ack.connect("on-open", lambda _c: self.ack_open.set())
        return offer

    def send_ack(self, seq, data):
        self.ack.emit("send-string", json.dumps({"seq": seq, "data": data}))

    def _count(self, pad, info, index):
        caps = pad.get_current_caps()
        structure = caps.get_structure(0) if caps else None
        size = (structure.get_value("width"), structure.get_value("height")) if structure else (0, 0)
        with self.lock:
            self.stamps.append((info.get_buffer().pts,) + size)
        return super()._count(pad, info, index)

    def sized(self, size):
        """The time stamps of the pictures decoded at that size."""
        with self.lock:
            return [pts for pts, *shown in self.stamps if tuple(shown) == size]


def mean_gap(stamps):
    """The pictures' spacing after the first, in seconds: a picture held up by
    a busy machine comes late and the next one sooner, which leaves the mean as
    it was (the median of a few gaps does not)."""
    rest = stamps[1:]
    return (rest[-1] - rest[0]) / Gst.SECOND / (len(rest) - 1) if len(rest) > 1 else 0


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


@pytest.mark.parametrize("profile, size, kbps", [
    ({}, (320, 240), 400),
    ({}, (720, 1280), 2500),
    ({"min_bitrate": 60, "max_bitrate": 200}, (288, 216), 200),
    ({"min_bitrate": 1000, "max_bitrate": 2000}, (320, 240), 1000),
    ({"min_bitrate": 1000, "max_bitrate": 4000}, (720, 1280), 2500),
    ({"min_bitrate": 4000, "max_bitrate": 2000}, (320, 240), 400),
    ({"max_bitrate": 200}, (320, 240), 400),
])
def test_the_encoder_bitrate_keeps_inside_the_asked_range(profile, size, kbps):
    assert stream_bitrate(profile, *size) == kbps, f"profile {profile} at {size} should encode at {kbps} kbit/s"


@pytest.mark.parametrize("data, change", [
    ({"type": "res_mode", "res": ""}, {}),
    ({"type": "res_mode", "res": "", "fps": 30, "min_bitrate": 1000, "max_bitrate": 2000, "unit": "Kbps",
      "video_width": 720, "video_height": 0},
     {"fps": 30, "min_bitrate": 1000, "max_bitrate": 2000, "video_width": 720, "video_height": 0}),
    ({"type": "res_mode", "fps": "30"}, None),
    ({"type": "res_mode", "fps": 0}, None),
    ({"type": "res_mode", "fps": 61}, None),
    ({"type": "res_mode", "fps": True}, None),
    ({"type": "res_mode", "video_width": -1, "video_height": 720}, None),
    ({"type": "res_mode", "video_width": 99999, "video_height": 720}, None),
    ({"type": "res_mode", "min_bitrate": 4000, "max_bitrate": 2000}, None),
    ({"type": "res_mode", "max_bitrate": 2000}, None),
    ("res_mode", None),
])
def test_a_res_mode_sets_only_the_fields_it_names_and_refuses_values_out_of_range(data, change):
    got, problem = res_mode_change(data)
    assert got == change, f"res_mode {data!r} should set {change}, it set {got} ({problem})"
    assert (problem is None) == (change is not None), f"res_mode {data!r}: refusal {problem!r}"


def _access(emulator, peer, profile):
    record = {"type": "offer", "sdp": peer.make_offer(), "sdkType": "Android", "streamProfile": profile}
    body = {"RequestID": "r-profile", "TokenInfos": [{"Token": "tok", "AndroidInstanceId": "i1"}],
            "ClientSessions": [base64.b64encode(json.dumps(record).encode()).decode()]}
    reply = emulator.request("velk", "POST", "/streams/play", body=body,
                             headers={"Authorization": "Bearer tok", "Content-Type": "application/json"},
                             timeout=20).json()
    assert reply["Code"] == 0, f"the access should succeed, it answered {reply}"
    peer.apply_answer(json.loads(base64.b64decode(reply["ServerSessions"][0]))["sdp"])


def test_a_multi_stream_access_streams_at_the_profile_rate_and_width(emulator):
    peer = TimedOfferer(("video",))
    try:
        _access(emulator, peer, {"video_width": 288, "video_height": 0, "fps": 1, "max_bitrate": 200,
                                 "min_bitrate": 60, "unit": "Kbps"})
        assert wait_for(lambda: len(peer.stamps) >= 6, 40), \
            f"six pictures should arrive at one a second, {len(peer.stamps)} did"
        with peer.lock:
            (_, width, height) = peer.frames[0]
        assert (width, height) == (288, 216), f"the phone should send 288x216 for width 288, it sent {width}x{height}"
        gaps = mean_gap(peer.sized((288, 216)))
        assert gaps > 0.5, f"pictures should come about a second apart, they came {gaps} s apart"
    finally:
        peer.stop()
    answered = emulator.journal(kind="velk", service="media")
    assert any(e.get("video") == {"width": 288, "height": 216, "fps": 1} for e in answered), \
        f"the journal should name the sent video 288x216 at 1 fps, it holds {answered}"


def test_a_later_res_mode_changes_the_running_stream_and_a_bad_one_is_ignored(emulator):
    peer = TimedOfferer(("video",))
    try:
        _access(emulator, peer, {"video_width": 288, "video_height": 0, "fps": 10})
        assert peer.ack_open.wait(20), "the ack channel should open"
        assert wait_for(lambda: len(peer.sized((288, 216))) >= 5, 20), \
            f"pictures should arrive at 288x216 first, these did: {peer.stamps[-5:]}"
        # The box is wider than the picture: the height decides, the width follows the picture.
        peer.send_ack(1, {"type": "res_mode", "res": "", "fps": 2, "min_bitrate": 60, "max_bitrate": 100,
                          "unit": "Kbps", "video_width": 400, "video_height": 120})
        assert wait_for(lambda: len(peer.sized((160, 120))) >= 4, 20), \
            f"pictures should go on at 160x120 after the res_mode, the last ones were {peer.stamps[-5:]}"
        gap = mean_gap(peer.sized((160, 120)))
        assert gap > 0.35, f"pictures should come about half a second apart at 2 fps, they came {gap} s apart"

        peer.send_ack(2, {"type": "res_mode", "fps": "fast"})
        peer.send_ack(3, {"type": "res_mode", "video_width": 99999, "video_height": 120})
        peer.send_ack(4, "res_mode")
        ignored = lambda: [e for e in emulator.journal(kind="velk", service="media")  # noqa: E731
                           if e.get("what") == "resMode" and e.get("ignored")]
        assert wait_for(lambda: len(ignored()) >= 2, 10), f"two bad res_modes should be logged, these were: {ignored()}"
        shown = len(peer.sized((160, 120)))
        assert wait_for(lambda: len(peer.sized((160, 120))) >= shown + 2, 10), \
            f"the stream should go on at 160x120 after the bad res_modes, the last pictures were {peer.stamps[-3:]}"
    finally:
        peer.stop()
    changed = [e for e in emulator.journal(kind="velk", service="media") if e.get("what") == "resMode" and e.get("video")]
    assert [(e["video"], e["bitrate"]) for e in changed] == [({"width": 160, "height": 120, "fps": 2}, 100)], \
        f"the journal should name one change to 160x120 at 2 fps and 100 kbit/s, it holds {changed}"
