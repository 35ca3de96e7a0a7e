"""The cloud-rendering answerer's H.264 encoder sends each picture as it is made: frame threads would hold
back one picture per thread, delaying the first picture of a session and every one after it."""
import time

import gi

gi.require_version("Gst", "1.0")
from gi.repository import Gst  # noqa: E402

from orvo_emulator import velk_answerer  # noqa: E402
from test_vorn_edge import Offerer  # noqa: E402

Gst.init(None)


def latency_at(pad):
    query = Gst.Query.new_latency()
    assert pad.query(query), "the latency query was not answered at %s" % pad.get_name()
    _live, minimum, _maximum = query.parse_latency()
    return minimum


def test_encoder_holds_no_picture_back():
    peer = Offerer(("video",))
    session = velk_answerer.Session("d1", peer.make_offer(), ["EMU0003"])
    try:
        session.start()
        encoder = next(iter(session.encoders.values()))
        deadline = time.monotonic() + 20
        while not encoder.get_static_pad("src").has_current_caps() and time.monotonic() < deadline:
            time.sleep(0.05)
        assert encoder.get_static_pad("src").has_current_caps(), "the encoder never started"
        held = latency_at(encoder.get_static_pad("src")) - latency_at(encoder.get_static_pad("sink").get_peer())
        assert held == 0, "the encoder holds %.0f ms of pictures back" % (held / Gst.MSECOND)
    finally:
        session.pipeline.set_state(Gst.State.NULL)
        peer.stop()
