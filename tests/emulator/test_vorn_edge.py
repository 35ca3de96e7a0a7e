"""The Vorn media edge against a webrtcbin offerer shaped like the SDK's leg (complete offer, no trickle)."""
import json
import threading
import time

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstWebRTC", "1.0")
gi.require_version("GstSdp", "1.0")
gi.require_version("Nice", "0.1")
from gi.repository import GLib, Gst, GstSdp, GstWebRTC, Nice  # noqa: E402
from orvo_emulator.harness import EmulatorProcess  # noqa: E402

Gst.init(None)
_KEEP_ALIVE = []
RECV = GstWebRTC.WebRTCRTPTransceiverDirection.RECVONLY


def wait_for(condition, limit=20.0):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.05)
    return condition()


class Offerer:
    """audio, big, small, weak receive-only m-lines and "vorn-message", like a leg that does not publish
    (or the receive-only m-lines `kinds` names)."""

    def __init__(self, kinds=("audio", "video", "video", "video")):
        self.kinds = kinds
        self.lock = threading.Lock()
        self.frames = {}       # m-line index -> (frames, width, height)
        self.messages = []
        self.open = threading.Event()
        self.offer = None
        self.context = GLib.MainContext.new()
        self.loop = GLib.MainLoop.new(self.context, False)
        self.pipeline = Gst.Pipeline.new("offerer")
        self.webrtc = Gst.ElementFactory.make("webrtcbin", "webrtc")
        self.webrtc.set_property("bundle-policy", GstWebRTC.WebRTCBundlePolicy.MAX_BUNDLE)
        self.pipeline.add(self.webrtc)
        ice = self.webrtc.get_property("ice-agent")
        agent = ice.get_property("agent")
        _KEEP_ALIVE.extend([ice, agent])
        address = Nice.Address()
        address.set_from_string("127.0.0.1")
        agent.add_local_address(address)
        self.candidates = []
        self.gathered = threading.Event()
        self.webrtc.connect("on-ice-candidate", lambda _w, _m, c: self.candidates.append(c))
        self.webrtc.connect("notify::ice-gathering-state", self._on_gathering)
        self.webrtc.connect("pad-added", self._on_pad)
        self.thread = threading.Thread(target=self.loop.run, daemon=True)

    def _caps(self, kind):
        if kind == "audio":
            return Gst.Caps.from_string("application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,payload=111")
        return Gst.Caps.from_string("application/x-rtp,media=video,encoding-name=H264,clock-rate=90000,payload=98,"
                                    "packetization-mode=(string)1,profile-level-id=(string)42e01f")

    def make_offer(self):
        for kind in self.kinds:
            self.webrtc.emit("add-transceiver", RECV, self._caps(kind))
        self.pipeline.set_state(Gst.State.PLAYING)
        self.thread.start()
        self.channel = self.webrtc.emit("create-data-channel", "vorn-message", None)
        self.channel.connect("on-open", lambda _c: self.open.set())
        self.channel.connect("on-message-string", self._on_text)
        promise = Gst.Promise.new_with_change_func(self._on_offer, None)
        self.webrtc.emit("create-offer", None, promise)
        assert self.gathered.wait(10)
        # the candidates go at the end of the first section, as a non-trickling offer carries them
        candidates = ["a=" + c if not c.startswith("a=") else c for c in self.candidates]
        out, sections = [], 0
        for line in self.local.sdp.as_text().replace("\r\n", "\n").rstrip("\n").split("\n"):
            if line.startswith("m="):
                sections += 1
                if sections == 2:
                    out.extend(candidates)
            out.append(line)
        if sections < 2:
            out.extend(candidates)
        self.offer = "\r\n".join(out) + "\r\n"
        return self.offer

    def _on_offer(self, promise, _):
        self.reply = promise.get_reply()  # holds the description it gives
        self.local = self.reply.get_value("offer")
        self.webrtc.emit("set-local-description", self.local, Gst.Promise.new())

    def _on_gathering(self, webrtc, _spec):
        if webrtc.get_property("ice-gathering-state") == GstWebRTC.WebRTCICEGatheringState.COMPLETE:
            self.gathered.set()

    def apply_answer(self, text):
        ok, sdp = GstSdp.SDPMessage.new_from_text(text)
        answer = GstWebRTC.WebRTCSessionDescription.new(GstWebRTC.WebRTCSDPType.ANSWER, sdp)
        self.webrtc.emit("set-remote-description", answer, Gst.Promise.new())

    def _on_text(self, _channel, text):
        with self.lock:
            self.messages.append(text)

    def _on_pad(self, _webrtc, pad):
        if pad.get_direction() != Gst.PadDirection.SRC:
            return
        index = int(pad.get_name().rsplit("_", 1)[1])
        decode = Gst.ElementFactory.make("decodebin")
        self.pipeline.add(decode)
        decode.sync_state_with_parent()
        decode.connect("pad-added", lambda _d, p: self._on_decoded(p, index))
        pad.link(decode.get_static_pad("sink"))

    def _on_decoded(self, pad, index):
        sink = Gst.ElementFactory.make("fakesink")
        sink.set_property("sync", False)
        self.pipeline.add(sink)
        sink.sync_state_with_parent()
        pad.link(sink.get_static_pad("sink"))
        pad.add_probe(Gst.PadProbeType.BUFFER, self._count, index)

    def _count(self, pad, _info, index):
        caps = pad.get_current_caps()
        structure = caps.get_structure(0) if caps else None
        with self.lock:
            frames, width, height = self.frames.get(index, (0, 0, 0))
            if structure is not None and structure.has_field("width"):
                width, height = structure.get_value("width"), structure.get_value("height")
            self.frames[index] = (frames + 1, width, height)
        return Gst.PadProbeReturn.OK

    def send(self, text):
        self.channel.emit("send-string", text)

    def stop(self):
        self.pipeline.set_state(Gst.State.NULL)
        self.loop.quit()
        if self.thread.is_alive():
            self.thread.join(5)


def create(emulator, offer, room="EMU0004"):
    return emulator.request("vorn", "POST", f"/session/{room}/user-1?tracks=big:recv", raw=offer.encode(),
                            headers={"Authorization": "Bearer vt-1", "Content-Type": "application/sdp"}, timeout=20)


def edge_events(emulator, event):
    return [e for e in emulator.journal(kind="vornEdge") if e.get("event") == event]


def test_edge_answers_streams_three_tiers_and_talks_on_the_control_channel(emulator):
    peer = Offerer()
    try:
        reply = create(emulator, peer.make_offer())
        assert reply.status == 201, reply.body
        answer = reply.body.decode()
        assert "a=candidate" in answer and answer.count("m=video") == 3
        peer.apply_answer(answer)
        assert peer.open.wait(15)
        # the three tiers, each half the size of the one before, and sound
        assert wait_for(lambda: all(peer.frames.get(i, (0,))[0] > 10 for i in (0, 1, 2, 3)))
        sizes = {i: peer.frames[i][1:] for i in (1, 2, 3)}
        assert sizes == {1: (720, 1280), 2: (360, 640), 3: (180, 320)}
        assert wait_for(lambda: any("refreshUiType" in m for m in peer.messages))
        assert wait_for(lambda: any("roomMetrics" in m for m in peer.messages))
        peer.send(json.dumps({"kind": "heartbeat", "ts": 1}))
        assert wait_for(lambda: any('"heartbeat"' in e.get("text", "") for e in edge_events(emulator, "message")))
        # a trackState turns a tier's valve off: its frames stop
        peer.send(json.dumps({"kind": "trackState", "dir": "recv", "track": "small", "active": False}))
        assert wait_for(lambda: any('"small"' in e.get("text", "") for e in edge_events(emulator, "message")))

        def stalled():
            before = peer.frames[2][0]
            time.sleep(0.5)
            return peer.frames[2][0] == before

        assert wait_for(stalled)
    finally:
        peer.stop()


def test_edge_commands_reach_the_rooms_latest_session(emulator):
    peer = Offerer()
    try:
        reply = create(emulator, peer.make_offer())
        assert reply.status == 201
        peer.apply_answer(reply.body.decode())
        assert peer.open.wait(15)
        frame = json.dumps({"kind": "banned", "reason": "test"})
        assert emulator.control("POST", "/vorn/edge/EMU0004", {"cmd": "send", "text": frame})["ok"]
        assert wait_for(lambda: frame in peer.messages)
        emulator.control("POST", "/vorn/edge/EMU0004", {"cmd": "silent", "on": True})
        with peer.lock:
            count = len(peer.messages)
        emulator.control("POST", "/vorn/edge/EMU0004", {"cmd": "kill"})

        def frozen():
            before = peer.frames.get(1, (0,))[0]
            time.sleep(0.5)
            return peer.frames.get(1, (0,))[0] == before

        assert wait_for(frozen)
        assert len(peer.messages) <= count + 1
    finally:
        peer.stop()


def test_a_session_whose_peer_never_connects_ends_and_a_connected_one_stays():
    with EmulatorProcess(env={"ORVO_VORN_EDGE_IDLE_S": "6"}) as emulator:
        present, absent, unreachable = Offerer(), Offerer(), Offerer()
        try:
            reply = create(emulator, present.make_offer(), room="EMU0004")
            assert reply.status == 201, reply.body
            kept = reply.headers["X-RTC-Session-Id"]
            present.apply_answer(reply.body.decode())
            assert present.open.wait(15)
            reply = create(emulator, absent.make_offer(), room="EMU0005")
            assert reply.status == 201, reply.body
            abandoned = reply.headers["X-RTC-Session-Id"]  # its answer is never applied
            # answered and applied, but the two sides never reach each other
            emulator.control("PUT", "/vorn/scenario", {"unreachable": True})
            reply = create(emulator, unreachable.make_offer(), room="EMU0006")
            emulator.control("DELETE", "/vorn/scenario")
            assert reply.status == 201, reply.body
            stranded = reply.headers["X-RTC-Session-Id"]
            answer = reply.body.decode()
            ports = {line.split(" ")[5] for line in answer.splitlines() if line.startswith("a=candidate:")}
            assert ports == {"9"}, f"the answer's candidates should all point at the dead port, not {ports}"
            unreachable.apply_answer(answer)

            def held():
                return {s for m in emulator.control("GET", "/vorn/edge") for s in m["sessions"]}

            assert stranded in held(), f"the edge should hold the unreachable session {stranded}: {held()}"
            assert wait_for(lambda: not {abandoned, stranded} & held(), 30), \
                f"the edge still holds {abandoned} or {stranded}, whose peers never came: {held()}"
            assert abandoned not in emulator.control("GET", "/vorn/sessions"), "the service still lists it"
            for session in (abandoned, stranded):
                closed = [e for e in edge_events(emulator, "closed") if e.get("session") == session]
                assert [e.get("reason") for e in closed] == ["idle"], f"the end of {session} was journalled as {closed}"
            assert not unreachable.open.is_set(), "the unreachable peer's channel opened"
            assert kept in held() and kept in emulator.control("GET", "/vorn/sessions"), \
                f"the connected session {kept} should stay, the edge holds {held()}"
        finally:
            present.stop()
            absent.stop()
            unreachable.stop()
