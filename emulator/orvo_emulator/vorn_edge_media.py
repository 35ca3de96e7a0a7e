"""The Vorn media edge process: one webrtcbin answerer per session, driven over JSON lines.

Run as `/usr/bin/python3 -m orvo_emulator.vorn_edge_media`. It answers a complete offer with a complete
answer (no trickle), sends the phone's screen in three H.264 tiers ("big", "small", "weak", each half the
size of the one before) and Opus sound on the m-lines the offer receives, decodes what the offer sends
(camera, microphone) and plays the edge's side of the control channel "vorn-message" and of the weak-network
protocol (`vorn_edge_weak.py`).

Commands (stdin):  {"cmd": "offer", "session", "sdp", "padCode", "options": {"width", "height", "fps", "lossyBig"}}
  | {"cmd": "send", "session", "text"} | {"cmd": "silent", "session", "on"} | {"cmd": "kill", "session"}
  | {"cmd": "flood", "session", "text", "count"} | {"cmd": "lossy", "session", "track", "probability"}
  | {"cmd": "close", "session"} | {"cmd": "quit"}
Events (stdout):   {"event": "answer", "session", "sdp"} | {"event": "error", "session", "text"} (the session ends)
  | {"event": "message", "session", "label", "text"} | {"event": "channel", "session", "label", "state"}
  | {"event": "state", "session", "name", "value"} | {"event": "track", "session", "kind", "width", "height",
  "frames", "fps"} (what the offer sends: at 1 frame, then every second) | {"event": "closed", "session", "reason"}
A session also ends by itself, "closed" with reason "idle", when its peer has not connected within IDLE_S of
the offer or has been disconnected for that long; with reason "error" after a fault in one of its callbacks.
"""
import functools
import json
import os
import random
import signal
import sys
import threading
import time
import traceback

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstWebRTC", "1.0")
gi.require_version("GstSdp", "1.0")
from gi.repository import GLib, GObject, Gst, GstSdp, GstWebRTC  # noqa: E402

from . import picture_stamp  # noqa: E402
from .loopback_webrtcbin import gather_only_on  # noqa: E402
from .vorn_edge_weak import TYPE as WEAK_TYPE, WeakEdge  # noqa: E402

TIER_ORDER = ("big", "small", "weak")
TIER_KBPS = {"big": 2000, "small": 600, "weak": 150}
METRICS_PERIOD_S = 5
# A session whose peer has not connected, or has been gone, for this long ends: a leg that never
# comes back must not keep encoders running.
IDLE_S = float(os.environ.get("ORVO_VORN_EDGE_IDLE_S", "30"))

from .gst_states import (CHANNEL_OPEN as _CHANNEL_OPEN, CONNECTED as _CONNECTED,  # noqa: E402
                         GATHERING_COMPLETE as _GATHERING_COMPLETE, PROBE_BUFFER as _PROBE_BUFFER,
                         PROBE_OK as _PROBE_OK, SRC as _SRC)

_out_lock = threading.Lock()

# PyGObject makes a type's wrapper class on its first use; two threads that first meet one together can
# leave it without its methods for the rest of the process (each later answer then fails). The types the
# callbacks meet on GStreamer's threads are made on the main thread before any of those threads exist.
_CALLBACK_TYPES = (
    (Gst, ("Structure", "Caps", "Pad", "PadProbeInfo", "Buffer", "Promise", "Element", "Bin", "Event",
           "Message")),
    (GstWebRTC, ("WebRTCSessionDescription", "WebRTCDataChannel", "WebRTCRTPTransceiver",
                 "WebRTCPeerConnectionState", "WebRTCICEGatheringState", "WebRTCDataChannelState")),
    (GstSdp, ("SDPMessage", "SDPMedia")),
    (GObject, ("ParamSpec", "Value")),
)


def prepare():
    """What the process sets up before its first session: GStreamer and the wrappers of the callbacks' types."""
    Gst.init(None)
    for module, names in _CALLBACK_TYPES:
        for name in names:
            getattr(module, name)


def emit(event):
    with _out_lock:
        try:
            sys.stdout.write(json.dumps(event, separators=(",", ":")) + "\n")
            sys.stdout.flush()
        except OSError:
            pass  # the service has gone; the edge ends with its stdin


def guarded(fallback=None):
    """A callback of the session that GStreamer or the main loop runs: a fault in it is logged and ends the
    session with an error instead of leaving the offer unanswered."""
    def wrap(method):
        @functools.wraps(method)
        def run(self, *args):
            try:
                return method(self, *args)
            except Exception as error:  # noqa: BLE001 - any fault ends this session, the edge goes on
                sys.stderr.write("vorn edge session %s: %s failed\n%s" % (self.id, method.__name__,
                                                                        traceback.format_exc()))
                GLib.idle_add(self.fail, "%s: %s" % (method.__name__, error))
                return fallback
        return run
    return wrap


def compact(value):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False)


def ice_addresses():
    text = os.environ.get("ORVO_ICE_LOCAL_ADDRESSES") or "127.0.0.1"
    return [item.strip() for item in text.split(",") if item.strip()]


def offer_sections(sdp):
    """Per m-line: (kind, direction, {payload type: (encoding, fmtp)})."""
    sections = []
    for block in sdp.replace("\r\n", "\n").split("\nm=")[1:]:
        lines = block.split("\n")
        kind = lines[0].split(" ")[0]
        direction = "sendrecv"
        codecs = {}
        for line in lines[1:]:
            if line in ("a=sendonly", "a=recvonly", "a=inactive", "a=sendrecv"):
                direction = line[2:]
            elif line.startswith("a=rtpmap:"):
                pt, _, rest = line[9:].partition(" ")
                codecs.setdefault(int(pt), ["", ""])[0] = rest.split("/")[0]
            elif line.startswith("a=fmtp:"):
                pt, _, rest = line[7:].partition(" ")
                if pt.isdigit():
                    codecs.setdefault(int(pt), ["", ""])[1] = rest
        sections.append((kind, direction, codecs))
    return sections


def pick_payload(codecs, encoding, profile=None):
    chosen = None
    for pt, (name, fmtp) in codecs.items():
        if name.lower() != encoding.lower():
            continue
        if profile is None or ("profile-level-id=" + profile) in fmtp.lower():
            return pt
        chosen = pt if chosen is None else chosen
    return chosen


def splice_candidates(sdp, candidates):
    """Puts the gathered candidates into every m-section that is not rejected."""
    lines = sdp.replace("\r\n", "\n").rstrip("\n").split("\n")
    out, in_media, rejected = [], False, False

    def close_section():
        if in_media and not rejected:
            out.extend("a=" + c for c in candidates)
            out.append("a=end-of-candidates")

    for line in lines:
        if line.startswith("m="):
            close_section()
            in_media = True
            rejected = line.split(" ")[1] == "0"
        if line.startswith("a=candidate") or line == "a=end-of-candidates":
            continue
        out.append(line)
    close_section()
    return "\r\n".join(out) + "\r\n"


class EdgeSession:
    def __init__(self, session_id, pad_code, options, ended=lambda session: None):
        self.id = session_id
        self.ended = ended  # told once when the session ends, however it ends
        self.pad_code = pad_code or "PHONE"
        self.options = options
        self.pipeline = Gst.Pipeline.new("edge-" + session_id)
        self.webrtc = Gst.ElementFactory.make("webrtcbin", "webrtc")
        self.webrtc.set_property("bundle-policy", GstWebRTC.WebRTCBundlePolicy.MAX_BUNDLE)
        self.webrtc.set_property("latency", 50)
        self.pipeline.add(self.webrtc)
        self.valves = {}
        self.send_pads = []
        self.candidates = []
        self.channels = []
        self.control = None
        self.silent = False
        self.queued = []
        self.answered = False
        self.closed = False
        self.metrics_source = 0
        self.tracks = {}
        self.connected = False
        self.live_at = time.monotonic()  # the offer, then the last moment the peer was connected
        self.weak = WeakEdge(self, emit)

    # --- media ---------------------------------------------------------------------------------
    def _video_branch(self, tier, index, pt):
        width = int(self.options.get("width", 720))
        height = int(self.options.get("height", 1280))
        step = TIER_ORDER.index(tier)
        width, height = (width >> step) & ~1, (height >> step) & ~1
        loss = 0.2 if tier == "big" and self.options.get("lossyBig") else 0.0
        ssrc = random.getrandbits(31) + 1
        text = (
            f"videotestsrc is-live=true pattern=ball ! video/x-raw,format=I420,width={width},height={height},"
            f"framerate={int(self.options.get('fps', 30))}/1 ! valve name=valve drop=false ! videoconvert"
            f" ! video/x-raw,format=I420 ! {picture_stamp.element(self.pad_code)}"
            f"x264enc name=enc tune=zerolatency speed-preset=ultrafast key-int-max=30 sliced-threads=true threads=2"
            f" rc-lookahead=0 sync-lookahead=0 bframes=0 b-adapt=false bitrate={TIER_KBPS[tier]}"
            f" ! video/x-h264,profile=constrained-baseline,stream-format=byte-stream,alignment=au"
            f" ! rtph264pay name=pay config-interval=-1 pt={pt} ssrc={ssrc} ! identity name=net"
            f" ! capsfilter caps=\"application/x-rtp,media=video,encoding-name=H264,payload={pt}\"")
        # Preferences without the profile: the answer takes the offer's id, and x264's own
        # constraint byte (42c0.. for 42e0..) still passes the pad.
        branch = self._add_branch(text, index, tier, f"application/x-rtp,media=video,encoding-name=H264,"
                                                     f"clock-rate=90000,payload={pt}")
        self.weak.attach(tier, ssrc, branch.get_by_name("enc"), branch.get_by_name("pay"), branch.get_by_name("net"),
                         loss)

    def _audio_branch(self, index, pt):
        text = ("audiotestsrc is-live=true wave=sine volume=0.1 ! valve name=valve drop=false"
                " ! audioconvert ! audioresample ! opusenc"
                f" ! rtpopuspay pt={pt} ! capsfilter caps=\"application/x-rtp,media=audio,encoding-name=OPUS,payload={pt}\"")
        self._add_branch(text, index, "audio", None)

    def _add_branch(self, text, index, name, preferences):
        branch = Gst.parse_bin_from_description(text, True)
        branch.set_name("branch-" + name)
        self.pipeline.add(branch)
        sink = self.webrtc.request_pad_simple("sink_%d" % index)
        transceiver = sink.get_property("transceiver")
        transceiver.set_property("direction", GstWebRTC.WebRTCRTPTransceiverDirection.SENDONLY)
        if preferences:
            transceiver.set_property("codec-preferences", Gst.Caps.from_string(preferences))
            # As a media server's answer does: video keeps the offer's NACK and RTX, so the leg's
            # NACKs reach the edge as its loss reports.
            transceiver.set_property("do-nack", True)
        branch.get_static_pad("src").link(sink)
        self.send_pads.append(sink)
        self.valves[name] = branch.get_by_name("valve")
        return branch

    def _apply_manifest(self):
        """Tracks the create's manifest asked for off stop in front of their encoders (which then idle)."""
        for item in str(self.options.get("tracks") or "").split(","):
            parts = item.split(":")
            if parts[0] in self.valves and len(parts) > 2 and parts[2] == "off":
                self.set_active(parts[0], False)

    def _receive_transceiver(self, kind, codecs):
        if kind == "video":
            pt = pick_payload(codecs, "H264", "42e01f")
            caps = f"application/x-rtp,media=video,encoding-name=H264,clock-rate=90000,payload={pt}"
        else:
            pt = pick_payload(codecs, "opus")
            caps = f"application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,payload={pt}"
        if pt is None:
            return
        self.webrtc.emit("add-transceiver", GstWebRTC.WebRTCRTPTransceiverDirection.RECVONLY,
                         Gst.Caps.from_string(caps))

    def set_active(self, track, active):
        valve = self.valves.get(track)
        if valve is not None:
            valve.set_property("drop", not active)

    def is_active(self, track):
        valve = self.valves.get(track)
        return valve is not None and not valve.get_property("drop")

    @guarded()
    def _on_incoming(self, _webrtc, pad):
        if pad.get_direction() != _SRC:
            return
        emit({"event": "incoming", "session": self.id, "pad": pad.get_name()})
        decode = Gst.ElementFactory.make("decodebin")
        decode.connect("pad-added", self._on_decoded)
        self.pipeline.add(decode)
        decode.sync_state_with_parent()
        pad.link(decode.get_static_pad("sink"))

    @guarded()
    def _on_decoded(self, _decode, pad):
        caps = pad.get_current_caps() or pad.query_caps(None)
        kind = "video" if caps.to_string().startswith("video") else "audio"
        convert = Gst.ElementFactory.make("videoconvert" if kind == "video" else "audioconvert")
        sink = Gst.ElementFactory.make("fakesink")
        sink.set_property("sync", False)
        for element in (convert, sink):
            self.pipeline.add(element)
            element.sync_state_with_parent()
        convert.link(sink)
        pad.link(convert.get_static_pad("sink"))
        record = {"kind": kind, "frames": 0, "since": time.monotonic(), "window": [], "width": 0, "height": 0}
        self.tracks[kind] = record
        pad.add_probe(_PROBE_BUFFER, self._count, record)

    @guarded(_PROBE_OK)
    def _count(self, pad, _info, record):
        now = time.monotonic()
        record["frames"] += 1
        record["window"] = [t for t in record["window"] if now - t < 1.0] + [now]
        if record["kind"] == "video" and not record["width"]:
            caps = pad.get_current_caps()
            if caps:
                structure = caps.get_structure(0)
                record["width"] = structure.get_value("width")
                record["height"] = structure.get_value("height")
        if record["frames"] == 1 or now - record["since"] >= 1.0:
            record["since"] = now
            emit({"event": "track", "session": self.id, "kind": record["kind"], "frames": record["frames"],
                  "fps": len(record["window"]), "width": record["width"], "height": record["height"]})
        return _PROBE_OK

    # --- negotiation ---------------------------------------------------------------------------
    def answer(self, offer_text):
        sections = offer_sections(offer_text)
        video_recv = 0
        for index, (kind, direction, codecs) in enumerate(sections):
            if direction == "sendonly" and kind in ("video", "audio"):
                # What the offer sends (camera, microphone). Transceivers made in m-line order are
                # matched to the offer's sections in that order.
                self._receive_transceiver(kind, codecs)
                continue
            if direction not in ("recvonly", "sendrecv"):
                continue
            if kind == "video":
                pt = pick_payload(codecs, "H264", "42e01f")
                if pt is None or video_recv >= len(TIER_ORDER):
                    continue
                self._video_branch(TIER_ORDER[video_recv], index, pt)
                video_recv += 1
            elif kind == "audio":
                pt = pick_payload(codecs, "opus")
                if pt is not None:
                    self._audio_branch(index, pt)
        self.webrtc.connect("on-ice-candidate", self._on_candidate)
        self.webrtc.connect("on-data-channel", self._on_channel)
        self.webrtc.connect("pad-added", self._on_incoming)
        self.webrtc.connect("notify::ice-gathering-state", self._on_gathering)
        self.webrtc.connect("notify::connection-state", self._on_state)
        self._restrict_ice()
        self.pipeline.set_state(Gst.State.PLAYING)
        # webrtcbin links a send pad to the transport only when its caps are known by the time the
        # answer is set: wait for every branch's first caps (bounded) before taking the offer.
        self.caps_deadline = time.monotonic() + 3.0
        GLib.timeout_add(20, self._when_caps_known, offer_text)

    @guarded(False)
    def _when_caps_known(self, offer_text):
        if self.closed:
            return False
        if time.monotonic() < self.caps_deadline and not all(p.has_current_caps() for p in self.send_pads):
            return True
        self._apply_manifest()
        ok, sdp = GstSdp.SDPMessage.new_from_text(offer_text)
        if ok != GstSdp.SDPResult.OK:
            emit({"event": "error", "session": self.id, "text": "offer does not parse"})
            return False
        offer = GstWebRTC.WebRTCSessionDescription.new(GstWebRTC.WebRTCSDPType.OFFER, sdp)
        promise = Gst.Promise.new_with_change_func(self._on_remote_set, offer_text)
        self.webrtc.emit("set-remote-description", offer, promise)
        return False

    def _restrict_ice(self):
        self.agent = gather_only_on(self.webrtc, ice_addresses())
        # Checks that go unanswered fail the connection, so a leg that vanished is noticed.
        self.agent.set_property("keepalive-conncheck", True)

    @guarded()
    def _on_remote_set(self, _promise, offer_text):
        for line in offer_text.replace("\r\n", "\n").split("\n"):
            if line.startswith("a=candidate:"):
                self.webrtc.emit("add-ice-candidate", 0, line[2:])
        promise = Gst.Promise.new_with_change_func(self._on_answer_created, None)
        self.webrtc.emit("create-answer", None, promise)

    @guarded()
    def _on_answer_created(self, promise, _data):
        reply = promise.get_reply()
        answer = reply.get_value("answer") if reply is not None else None
        if answer is None:
            emit({"event": "error", "session": self.id, "text": "answer not created"})
            return
        self.local_answer = answer.sdp.as_text()
        self.webrtc.emit("set-local-description", answer, Gst.Promise.new())

    @guarded()
    def _on_candidate(self, _webrtc, _mline, candidate):
        self.candidates.append(candidate[2:] if candidate.startswith("a=") else candidate)

    @guarded()
    def _on_gathering(self, webrtc, _spec):
        if webrtc.get_property("ice-gathering-state") != _GATHERING_COMPLETE:
            return
        GLib.idle_add(self._send_answer)

    @guarded(False)
    def _send_answer(self):
        if self.answered or self.closed:
            return False
        self.answered = True
        text = getattr(self, "local_answer", "")
        emit({"event": "answer", "session": self.id, "sdp": splice_candidates(text, self.candidates)})
        return False

    @guarded()
    def _on_state(self, webrtc, _spec):
        state = webrtc.get_property("connection-state")
        if self.connected and state != _CONNECTED:
            self.live_at = time.monotonic()
        self.connected = state == _CONNECTED
        emit({"event": "state", "session": self.id, "name": "connection", "value": state.value_nick})

    def idle_for(self, now):
        """Seconds since the peer was last connected (or since the offer), 0 while it is."""
        return 0.0 if self.connected else now - self.live_at

    # --- control channel -----------------------------------------------------------------------
    @guarded()
    def _on_channel(self, _webrtc, channel):
        self.channels.append(channel)
        label = channel.get_property("label")
        channel.connect("on-open", lambda ch: GLib.idle_add(self._on_open, ch))
        channel.connect("on-close", lambda ch: emit({"event": "channel", "session": self.id,
                                                     "label": label, "state": "closed"}))
        channel.connect("on-message-string", lambda ch, text: GLib.idle_add(self._on_text, ch, text))
        if channel.get_property("ready-state") == _CHANNEL_OPEN:
            GLib.idle_add(self._on_open, channel)

    @guarded(False)
    def _on_open(self, channel):
        label = channel.get_property("label")
        emit({"event": "channel", "session": self.id, "label": label, "state": "open"})
        if label == "vorn-message" and self.control is None:
            self.control = channel
            for text in self.queued:
                self.send(text, force=True)
            self.queued = []
            self._metrics()
            self.metrics_source = GLib.timeout_add_seconds(METRICS_PERIOD_S, self._metrics)
            width = int(self.options.get("width", 720))
            height = int(self.options.get("height", 1280))
            self.send_payload("refreshUiType", {"width": width, "height": height, "isVertical": height >= width,
                                                "gestureBatch": True})
        return False

    def _metrics(self):
        if self.closed:
            return False
        self.send(compact({"kind": "roomMetrics", "publisher_present": True, "subscribers": 1}))
        return True

    def send_payload(self, key, data):
        payload = {"key": key, "data": compact(data)}
        self.send(compact({"kind": "broadcast", "from": self.pad_code, "mid": "edge-%d" % time.monotonic_ns(),
                           "ts": int(time.time() * 1000), "payload": payload}))

    def send(self, text, force=False, label="vorn-message"):
        if self.silent and not force:
            return False
        channel = self.control if label == "vorn-message" else \
            next((c for c in self.channels if c.get_property("label") == label), None)
        if channel is None or channel.get_property("ready-state") != _CHANNEL_OPEN:
            if force and label == "vorn-message":
                self.queued.append(text)  # a command that came before the edge saw the channel open
            return False
        channel.emit("send-string", text)
        return True

    @guarded(False)
    def _on_text(self, channel, text):
        emit({"event": "message", "session": self.id, "label": channel.get_property("label"), "text": text})
        try:
            frame = json.loads(text)
        except ValueError:
            return False
        if not isinstance(frame, dict):
            return False
        if frame.get("kind") == "trackState" and frame.get("dir") == "recv":
            self.set_active(str(frame.get("track", "")), bool(frame.get("active")))
        payload = frame.get("payload")
        if frame.get("kind") == "user" and frame.get("to") == "sfu" and isinstance(payload, dict) \
                and payload.get("type") == WEAK_TYPE:
            self.weak.handle(str(frame.get("from", "")), payload)
        return False

    # --- faults and end ------------------------------------------------------------------------
    def kill(self):
        """The media path dies without a goodbye: no more packets, no close of the channel."""
        self.closed = True
        if self.metrics_source:
            GLib.source_remove(self.metrics_source)
            self.metrics_source = 0
        self.pipeline.set_state(Gst.State.NULL)

    def close(self, reason=None):
        if self.ended is None:
            return False
        self.kill()
        event = {"event": "closed", "session": self.id}
        if reason:
            event["reason"] = reason
        emit(event)
        ended, self.ended = self.ended, None
        if ended is not None:
            ended(self)
        return False

    def fail(self, text):
        """Ends the session after a fault: an answer still owed is owed no longer."""
        if self.ended is None:
            return False
        emit({"event": "error", "session": self.id, "text": text})
        return self.close("error")


class Edge:
    def __init__(self, loop):
        self.loop = loop
        self.sessions = {}

    def _ended(self, session):
        if self.sessions.get(session.id) is session:
            del self.sessions[session.id]

    def end_idle(self):
        now = time.monotonic()
        for session in list(self.sessions.values()):
            idle = session.idle_for(now)
            if idle >= IDLE_S:
                sys.stderr.write("vorn edge session %s: no peer for %.0f s, ended\n" % (session.id, idle))
                session.close("idle")
        return True

    def handle(self, command):
        cmd = command.get("cmd")
        sid = str(command.get("session", ""))
        session = self.sessions.get(sid)
        if cmd == "offer":
            if session is not None:
                session.close()
            session = EdgeSession(sid, command.get("padCode", ""), command.get("options") or {}, self._ended)
            self.sessions[sid] = session
            try:
                session.answer(command.get("sdp", ""))
            except Exception as error:  # noqa: BLE001 - reported to the service, the edge goes on
                sys.stderr.write("vorn edge session %s: offer failed\n%s" % (sid, traceback.format_exc()))
                session.fail(str(error))
        elif cmd == "quit":
            for each in list(self.sessions.values()):
                each.close()
            self.sessions.clear()
            self.loop.quit()
        elif session is None:
            if cmd != "close":  # a session the edge ended itself meanwhile
                emit({"event": "error", "session": sid, "text": "no such session"})
        elif cmd == "send":
            session.send(str(command.get("text", "")), force=True)
        elif cmd == "flood":
            text = str(command.get("text", ""))
            for _ in range(int(command.get("count", 1))):
                session.send(text, force=True)
            emit({"event": "flooded", "session": sid, "count": int(command.get("count", 1))})
        elif cmd == "lossy":
            if not session.weak.set_loss(str(command.get("track", "big")), command.get("probability", 0)):
                emit({"event": "error", "session": sid, "text": "no such tier"})
        elif cmd == "silent":
            session.silent = bool(command.get("on", True))
        elif cmd == "kill":
            session.kill()
        elif cmd == "close":
            session.close()
        return False


def main():
    prepare()
    loop = GLib.MainLoop()
    edge = Edge(loop)

    def read():
        for line in sys.stdin:
            try:
                command = json.loads(line)
            except ValueError:
                continue
            if isinstance(command, dict):
                GLib.idle_add(edge.handle, command)
        GLib.idle_add(edge.handle, {"cmd": "quit"})

    threading.Thread(target=read, daemon=True).start()
    GLib.timeout_add(500, edge.end_idle)
    # Ctrl+C at the terminal reaches the whole process group: end as on "quit", without a traceback.
    for sig in (signal.SIGINT, signal.SIGTERM):
        GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, sig, edge.handle, {"cmd": "quit"})
    loop.run()


if __name__ == "__main__":
    main()
