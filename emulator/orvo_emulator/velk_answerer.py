"""The cloud-rendering server's media side: answers a client's offer on webrtcbin.

Run as `python3 -m orvo_emulator.velk_answerer`; JSON lines on stdin and stdout.
  in:  {"cmd": "answer", "session", "offer", "instances": [...], "group": [...], "profile": {...}}
                                                                    -> {"event": "answer", "session", "sdp"}
       {"cmd": "send", "session", "label", "text"}                  pushes a text on an open channel
       {"cmd": "configure", "udpTransCode": int | null}             null: port requests stay unanswered
       {"cmd": "configure", "videoCodec": "H264" | "H265"}          the codec of later sessions' video
       {"cmd": "configure", "switchMode": "ok" | "refuse" | "none" | "late" | "nonarray" | "badtypes" | "random",
        "rtpDrop": 0..1, "videoOff": bool, "videoSize": "WxH", "fps": int, "pattern": "ball" | "snow" | "smpte"}   switch answers and later sessions' media
       {"cmd": "configure", "iceFail": bool}                         later answers carry ICE credentials nobody holds
       {"cmd": "configure", "ackDelayMs": int}                       "ack" envelopes are answered that much later
       {"cmd": "script", "session", "steps": [{"label", "text", "delayMs"}]} pushes texts in order
       {"cmd": "closeChannel", "session", "label"}, {"cmd": "close", "session"}, {"cmd": "stop"}
  out: {"event": "answer" | "error" | "state" | "channel" | "message" | "follower" | "closed", "session", ...}
Each instance gets one H.264 (or, when configured and offered, H.265) stream (a test picture on the
instance's own background colour with its id drawn in) under an SSRC that the answer labels with the
instance id, at no more than the "fps" and "video_width" x "video_height" of the client's stream profile
(the answer event names the "video" sent); an offered Opus m-line gets a tone. A later "res_mode" in an "ack"
envelope changes the streams its user list names (all without one) the same way, while they run, and sets the
encoder's bitrate inside its range ("resMode" events name what is sent, or why a message was ignored). A "multi_streaming_request" on
"cloud_device" redraws each opened SSRC with its new instance from the next key frame and is answered by the
switch mode (a "late" answer comes after 11 s). What the client sends (camera, microphone) is counted: "media"
events with medium and packets. The client opens the channels; every message is reported (one with typed or pasted text by its type, size
and sequence number only), "ack"
envelopes are answered per instance and custom channels echo what they get.
A group session (its "group" names the instances of a group access) follows "set_master" and
"set_sync_list" on "cloud_device": what the master sends on "km" and on the broadcast channel is copied to
every other instance of the sync list that belongs to the group, reported as one "follower" event each
(padCode, label, text).
"""
import functools
import json
import random
import re
import sys
import threading
import traceback
import zlib

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstWebRTC", "1.0")
gi.require_version("GstSdp", "1.0")
gi.require_version("GstVideo", "1.0")
from gi.repository import GLib, Gst, GstSdp, GstVideo, GstWebRTC  # noqa: E402

from . import picture_stamp  # noqa: E402
from .loopback_webrtcbin import make_loopback_webrtcbin  # noqa: E402
from .velk_answer_sdp import (foreign_ice_credentials, h264_caps_profile, label_ssrcs,  # noqa: E402
                              offered_h264_payload, offered_payload, splice_candidates)
from .velk_stream_profile import res_mode_change, stream_bitrate, stream_shape  # noqa: E402

_OUT_LOCK = threading.Lock()
from .gst_states import (BUS_DROP as _BUS_DROP, CHANNEL_OPEN as _CHANNEL_OPEN,  # noqa: E402
                         GATHERING_COMPLETE as _GATHERING_COMPLETE, PROBE_BUFFER as _PROBE_BUFFER,
                         PROBE_OK as _PROBE_OK, SRC as _SRC)
# Messages logged by size only: they may carry tokens or typed text.
_PRIVATE_TYPES = ("join", "paste", "input_text")


def emit(event, **fields):
    fields["event"] = event
    with _OUT_LOCK:
        try:
            sys.stdout.write(json.dumps(fields, separators=(",", ":")) + "\n")
            sys.stdout.flush()
        except (OSError, ValueError):
            pass  # the service has gone; the stop that follows ends the process


def guarded(method):
    """A session callback GStreamer runs (often on its own threads): a fault in it is logged and ends the
    session with an error instead of leaving the offer unanswered."""
    @functools.wraps(method)
    def run(self, *args):
        try:
            return method(self, *args)
        except Exception as error:  # noqa: BLE001 - any fault ends this session, the answerer goes on
            sys.stderr.write("velk session %s: %s failed\n%s" % (self.id, method.__name__, traceback.format_exc()))
            GLib.idle_add(self._fail, "%s: %s" % (method.__name__, error))
            return None
    return run


# Each instance's picture has its own background, so a client can tell whose picture a frame shows:
# the colour of the byte sum of the instance id, in this order (tests compute the same).
BACKGROUNDS = (0xFFC00000, 0xFF00A000, 0xFF0000C0, 0xFFC0C000, 0xFF00C0C0, 0xFFC000C0)


def background_of(instance):
    return BACKGROUNDS[sum(instance.encode()) % len(BACKGROUNDS)]


def _raw_caps(width, height, fps):
    return f"video/x-raw,width={width},height={height},framerate={fps}/1"


class Settings:
    udp_trans_code = 0   # None: no answer
    video_codec = "H264"
    switch_mode = "ok"
    rtp_drop = 0.0
    video_off = False
    video_size = (320, 240)
    fps = 30
    pattern = "ball"
    ice_fail = False
    ack_delay_ms = 0


SWITCH_MODES = ("ok", "refuse", "none", "late", "nonarray", "badtypes")
LATE_ANSWER_MS = 11000


class Session:
    def __init__(self, session_id, offer, instances, group=(), profile=None):
        self.id = session_id
        # The phone's own screen and rate: what later sessions are configured to does not change this one.
        self.screen = (Settings.video_size, Settings.fps)
        self.shape = stream_shape(profile, *self.screen)
        self.offer = offer
        self.instances = instances
        self.group = list(group)
        self.master = self.group[0] if self.group else None
        self.sync_list = []
        self.candidates = []
        self.channels = {}
        self.answer = None
        self.sent_answer = False
        self.answer_lock = threading.Lock()
        self.connected = False
        self.closed = False
        self.pipeline = Gst.Pipeline.new("velk-" + session_id)
        self.webrtc = make_loopback_webrtcbin(self.pipeline)
        self.webrtc.connect("on-ice-candidate", self._on_candidate)
        self.webrtc.connect("on-data-channel", self._on_data_channel)
        self.webrtc.connect("notify::connection-state", self._on_state)
        self.webrtc.connect("notify::ice-gathering-state", self._on_gathering)
        bus = self.pipeline.get_bus()
        bus.set_sync_handler(lambda *_: _BUS_DROP)
        pt, level = offered_h264_payload(offer)
        h265 = offered_payload(offer, "H265") if Settings.video_codec == "H265" else None
        self.codec = "H265" if h265 is not None else "H264"
        self.ssrcs = []
        self.received = {}
        self.webrtc.connect("pad-added", self._on_incoming)
        self.overlays = {}
        self.pictures = {}
        self.encoders = {}
        self.shapers = {}
        self.profiles = {}   # ssrc -> the stream profile that stream follows
        self.showing = {}    # ssrc -> the instance it shows now
        self.random = random.Random(zlib.crc32(session_id.encode()))
        for index, instance in enumerate(instances):
            ssrc = zlib.crc32(f"{session_id}/{instance}".encode()) & 0x7FFFFFFF or 1
            self.ssrcs.append((ssrc, instance))
            self.profiles[ssrc] = dict(profile) if isinstance(profile, dict) else {}
            self.showing[ssrc] = instance
            self._add_video(index, instance, h265 if h265 is not None else pt, level, ssrc)
        opus = offered_payload(offer, "opus")
        if opus is not None and "m=audio" in offer:
            self._add_audio(len(instances), opus)

    def _add_video(self, index, instance, pt, profile, ssrc):
        text = instance.replace("&", "&amp;").replace("<", "&lt;")
        width, height, fps = self.shape
        bitrate = stream_bitrate(self.profiles[ssrc], width, height)
        # Pictures of many instances spread over one frame interval, as separate servers send them.
        offset = index * 1_000_000_000 // (fps * max(len(self.instances), 1))
        if self.codec == "H265":
            encoded = (f"x265enc name=enc tune=zerolatency speed-preset=ultrafast key-int-max={fps} bitrate={bitrate} ! "
                       "video/x-h265,profile=main ! "
                       f"rtph265pay config-interval=-1 pt={pt} ssrc={ssrc} ! ")
            named = ""
        else:
            # One slice a picture, as the phones send: the receiver's byte-stream depayloader hands
            # sliced pictures out slice by slice. One thread: frame threads hold a picture back each.
            encoded = (f"x264enc name=enc tune=zerolatency sliced-threads=false threads=1 speed-preset=ultrafast "
                       f"key-int-max={fps} bitrate={bitrate} ! "
                       f"video/x-h264,profile={h264_caps_profile(profile)} ! "
                       f"rtph264pay config-interval=-1 aggregate-mode=zero-latency pt={pt} ssrc={ssrc} ! ")
            # The offered profile is named: decoders read the real one from the stream.
            named = (f"capssetter caps=\"application/x-rtp,profile-level-id=(string){profile},"
                     f"profile=(string){h264_caps_profile(profile)}\" ! ")
        description = (
            f"videotestsrc name=src is-live=true timestamp-offset={offset} pattern={Settings.pattern} "
            f"background-color={background_of(instance)} ! "
            f"capsfilter name=shape caps=\"{_raw_caps(width, height, fps)}\" ! "
            f"textoverlay name=text wait-text=false text=\"{text}\" font-desc=\"Sans 20\" valignment=center halignment=center ! "
            f"videoconvert ! video/x-raw,format=I420 ! {picture_stamp.element(instance)}{encoded}"
            f"identity drop-probability={Settings.rtp_drop} ! valve drop={'true' if Settings.video_off else 'false'} ! "
            f"{named}"
            f"capsfilter name=out caps=\"application/x-rtp,media=video,encoding-name={self.codec},payload={pt},"
            "clock-rate=90000\"")
        # Only the output is ghosted: a ghosted text pad would make the overlay wait for text.
        source = Gst.parse_bin_from_description(description, False)
        source.add_pad(Gst.GhostPad.new("src", source.get_by_name("out").get_static_pad("src")))
        source.set_name(f"instance{index}")
        self.overlays[ssrc] = source.get_by_name("text")
        self.pictures[ssrc] = source.get_by_name("src")
        self.encoders[ssrc] = source.get_by_name("enc")
        self.shapers[ssrc] = source.get_by_name("shape")
        self.pipeline.add(source)
        # With caps the transceiver knows its kind and codec before the offer is applied, so the
        # offer's video m-line is given to it instead of to a new receive-only one.
        if self.codec == "H265":
            caps = Gst.Caps.from_string(f"application/x-rtp,media=video,encoding-name=H265,payload={pt},"
                                        "clock-rate=90000")
        else:
            # webrtcbin reads a Baseline offer as profile=baseline, which a profile-level-id would not
            # match; a constrained one matches either form.
            named = "" if h264_caps_profile(profile) == "baseline" else f",profile-level-id=(string){profile}"
            caps = Gst.Caps.from_string(
                f"application/x-rtp,media=video,encoding-name=H264,payload={pt},clock-rate=90000,"
                f"packetization-mode=(string)1{named}")
        template = self.webrtc.get_pad_template("sink_%u")
        pad = self.webrtc.request_pad(template, f"sink_{index}", caps)
        # As a media server does: the client's NACKs are answered from the offered rtx payload type.
        pad.get_property("transceiver").set_property("do-nack", True)
        source.get_static_pad("src").link(pad)

    def _add_audio(self, index, pt):
        ssrc = zlib.crc32(f"{self.id}/audio".encode()) & 0x7FFFFFFF or 1
        description = (
            "audiotestsrc is-live=true wave=sine freq=440 volume=0.2 ! audioconvert ! audioresample ! "
            f"opusenc ! rtpopuspay pt={pt} ssrc={ssrc} ! "
            f"capsfilter name=out caps=\"application/x-rtp,media=audio,encoding-name=OPUS,payload={pt},"
            "clock-rate=48000\"")
        source = Gst.parse_bin_from_description(description, False)
        source.add_pad(Gst.GhostPad.new("src", source.get_by_name("out").get_static_pad("src")))
        source.set_name("audio")
        self.pipeline.add(source)
        caps = Gst.Caps.from_string(f"application/x-rtp,media=audio,encoding-name=OPUS,payload={pt},"
                                    "clock-rate=48000")
        pad = self.webrtc.request_pad(self.webrtc.get_pad_template("sink_%u"), f"sink_{index}", caps)
        source.get_static_pad("src").link(pad)

    @guarded
    def _on_incoming(self, _, pad):
        """The client's camera or microphone: its RTP packets are counted, then dropped."""
        if pad.get_direction() != _SRC:
            return
        caps = pad.get_current_caps() or pad.query_caps(None)
        media = caps.get_structure(0).get_string("media") if caps and caps.get_size() else None
        kind = media or "unknown"
        sink = Gst.ElementFactory.make("fakesink")
        sink.set_property("sync", False)
        sink.set_property("async", False)
        self.pipeline.add(sink)
        sink.sync_state_with_parent()
        pad.link(sink.get_static_pad("sink"))

        def count(_pad, _info):
            packets = self.received.get(kind, 0) + 1
            self.received[kind] = packets
            if packets in (1, 50) or packets % 500 == 0:
                emit("media", session=self.id, medium=kind, packets=packets)
            return _PROBE_OK

        pad.add_probe(_PROBE_BUFFER, count)

    def start(self):
        self.pipeline.set_state(Gst.State.PLAYING)
        ok, sdp = GstSdp.SDPMessage.new_from_text(self.offer)
        if ok != GstSdp.SDPResult.OK or sdp.medias_len() == 0:
            self._fail("offer not parsable")
            return
        offer = GstWebRTC.WebRTCSessionDescription.new(GstWebRTC.WebRTCSDPType.OFFER, sdp)
        self.webrtc.emit("set-remote-description", offer,
                         Gst.Promise.new_with_change_func(self._on_remote_set, None))

    @guarded
    def _on_remote_set(self, promise, _):
        reply = promise.get_reply()
        if reply is not None and reply.has_field("error"):
            GLib.idle_add(self._fail, "offer refused")
            return
        self.webrtc.emit("create-answer", None, Gst.Promise.new_with_change_func(self._on_answer, None))

    @guarded
    def _on_answer(self, promise, _):
        reply = promise.get_reply()
        answer = reply.get_value("answer") if reply is not None and reply.has_field("answer") else None
        if answer is None:
            GLib.idle_add(self._fail, "no answer made")
            return
        self.answer = label_ssrcs(answer.sdp.as_text().replace("\r\n", "\n").replace("\n", "\r\n"),
                                  self.ssrcs)
        self.webrtc.emit("set-local-description", answer, Gst.Promise.new())
        self._maybe_send_answer()

    @guarded
    def _on_candidate(self, _, mline, candidate):
        self.candidates.append((mline, candidate))

    @guarded
    def _on_gathering(self, *_):
        self._maybe_send_answer()

    def _maybe_send_answer(self):
        state = self.webrtc.get_property("ice-gathering-state")
        with self.answer_lock:
            if self.answer is None or self.sent_answer or state != _GATHERING_COMPLETE:
                return
            sdp = splice_candidates(self.answer, list(self.candidates))
            if Settings.ice_fail:
                sdp = foreign_ice_credentials(sdp)
            self.sent_answer = True  # only once the answer is made: a fault before it is still reported
        width, height, fps = self.shape
        emit("answer", session=self.id, sdp=sdp, ssrcs={str(s): i for s, i in self.ssrcs},
             video={"width": width, "height": height, "fps": fps})

    def _fail(self, message):
        with self.answer_lock:
            report, self.sent_answer = not self.sent_answer, True
        if report:
            emit("error", session=self.id, message=message)
        close_session(self.id)
        return False

    @guarded
    def _on_state(self, *_):
        state = self.webrtc.get_property("connection-state").value_nick
        emit("state", session=self.id, state=state)
        if state == "connected":
            self.connected = True
        if state in ("failed", "closed") or (self.connected and state == "disconnected"):
            GLib.idle_add(close_session, self.id)

    @guarded
    def _on_data_channel(self, _, channel):
        label = channel.get_property("label")
        self.channels[label] = channel
        opened = []

        def on_open(*_):
            if not opened:
                opened.append(True)
                emit("channel", session=self.id, label=label, state="open")

        channel.connect("on-open", on_open)
        channel.connect("on-close", lambda ch: self._on_channel_close(label))
        channel.connect("on-message-string", lambda ch, text: self._on_message(label, text.encode(), False))
        channel.connect("on-message-data",
                        lambda ch, data: self._on_message(label, data.get_data() or b"", True))
        if channel.get_property("ready-state") == _CHANNEL_OPEN:
            on_open()

    @guarded
    def _on_channel_close(self, label):
        emit("channel", session=self.id, label=label, state="closed")
        if label == "ack":
            # The client closes its default channels when it ends the session.
            GLib.idle_add(close_session, self.id)

    @guarded
    def _on_message(self, label, data, binary):
        text = data.decode("utf-8", "replace")
        try:
            message = json.loads(text)
        except ValueError:
            message = None
        private = isinstance(message, dict) and (
            message.get("type") in _PRIVATE_TYPES or
            (isinstance(message.get("data"), dict) and message["data"].get("type") in _PRIVATE_TYPES))
        # A private text is journalled by its type, size and sequence number only.
        shown = {"text": text}
        if private:
            inner = message["data"] if isinstance(message.get("data"), dict) else message
            shown = {"type": inner.get("type")}
            if isinstance(message.get("seq"), int):
                shown["seq"] = message["seq"]
        emit("message", session=self.id, label=label, size=len(data), **shown)
        if self.group and (label == "km" or label.startswith("cs_android_broadcast")):
            self._copy_to_followers(label, None if private else text)
        if label.startswith("cs_"):
            self.send(label, data, binary)
        elif label == "cloud_device" and isinstance(message, dict) and message.get("type") == "multi_streaming_request":
            self._switch(message)
        elif label == "cloud_device" and isinstance(message, dict) and self.group:
            self._steer_group(message)
        elif label == "ack" and isinstance(message, dict) and isinstance(message.get("seq"), int):
            self._answer_ack(message)

    def _steer_group(self, message):
        data = message.get("data") if isinstance(message.get("data"), dict) else {}
        if message.get("type") == "set_master" and message.get("user") in self.group and data.get("status") == "on":
            self.master = message["user"]
        elif message.get("type") == "set_sync_list" and isinstance(data.get("user_list"), list):
            self.sync_list = [u for u in data["user_list"] if u in self.group]
        else:
            return
        emit("group", session=self.id, master=self.master, syncList=self.sync_list)

    def _copy_to_followers(self, label, text):
        for instance in self.sync_list:
            if instance != self.master:
                emit("follower", session=self.id, padCode=instance, label=label,
                     **({} if text is None else {"text": text}))

    def _answer_ack(self, envelope):
        data = envelope.get("data") if isinstance(envelope.get("data"), dict) else {}
        if data.get("type") == "res_mode":
            self._change_profile(data, envelope.get("user_list"))
        if data.get("type") == "udp_trans":
            if Settings.udp_trans_code is None:
                return
            replies = [{"code": Settings.udp_trans_code}]
        else:
            replies = [{"code": 0}]
        users = envelope.get("user_list") if isinstance(envelope.get("user_list"), list) else self.instances[:1]
        answers = [json.dumps({"seq": envelope["seq"], "data": reply, "user": user}, separators=(",", ":")).encode()
                   for user in users for reply in replies]

        def answer():
            for text in answers:
                self.send("ack", text, False)
            return False

        if Settings.ack_delay_ms > 0:
            GLib.timeout_add(Settings.ack_delay_ms, answer)
        else:
            answer()

    def _change_profile(self, data, users):
        """A later level change: the streams it names (all without a user list) follow it as they would
        have followed it at access, the running pipeline renegotiating its caps from the next picture."""
        change, problem = res_mode_change(data)
        if problem is not None:
            sys.stderr.write("velk session %s: res_mode ignored: %s\n" % (self.id, problem))
            emit("resMode", session=self.id, ignored=problem)
            return
        for ssrc, _ in self.ssrcs:
            if isinstance(users, list) and self.showing[ssrc] not in users:
                continue
            self.profiles[ssrc].update(change)
            width, height, fps = stream_shape(self.profiles[ssrc], *self.screen)
            bitrate = stream_bitrate(self.profiles[ssrc], width, height)
            # The source renegotiates to the new caps; the encoder starts again with a key frame.
            self.shapers[ssrc].set_property("caps", Gst.Caps.from_string(_raw_caps(width, height, fps)))
            self.encoders[ssrc].set_property("bitrate", bitrate)
            emit("resMode", session=self.id, instance=self.showing[ssrc],
                 video={"width": width, "height": height, "fps": fps}, bitrate=bitrate)

    def _switch(self, request):
        """Redraws the opened SSRCs and answers by the switch mode."""
        items = request.get("data") if isinstance(request.get("data"), list) else []
        mode = Settings.switch_mode
        if mode == "random":
            mode = self.random.choice(SWITCH_MODES)
        entries = []
        for item in items:
            if not isinstance(item, dict):
                continue
            ssrc, user, status = item.get("ssrc"), str(item.get("user", "")), item.get("status")
            if status == "open" and mode != "refuse" and ssrc in self.overlays:
                self.overlays[ssrc].set_property("text", user)
                self.showing[ssrc] = user
                self.pictures[ssrc].set_property("background-color", background_of(user))
                # The new picture starts with a key frame.
                self.encoders[ssrc].get_static_pad("src").send_event(
                    GstVideo.video_event_new_upstream_force_key_unit(Gst.CLOCK_TIME_NONE, True, 0))
            if mode == "refuse" and status == "open":
                entries.append({"ssrc": ssrc, "status": "close", "message": "instance offline"})
            else:
                entries.append({"ssrc": ssrc, "status": status, "user": user})
        emit("switch", session=self.id, seq=request.get("seq"), mode=mode, count=len(entries))
        if mode == "none":
            return
        data = entries
        if mode == "nonarray":
            data = {"entries": entries}
        elif mode == "badtypes":
            data = [{"ssrc": str(e["ssrc"]), "status": 1} for e in entries]
        answer = json.dumps({"type": "multi_streaming_request", "seq": request.get("seq"), "data": data},
                            separators=(",", ":")).encode()
        if mode == "late":
            GLib.timeout_add(LATE_ANSWER_MS, lambda: self.send("cloud_device", answer, False) and False)
        else:
            self.send("cloud_device", answer, False)

    def run_script(self, steps):
        """Sends each step's text on its channel, delayMs after the previous one."""
        at = 0
        for step in steps if isinstance(steps, list) else []:
            if not isinstance(step, dict):
                continue
            delay = step.get("delayMs")
            at += delay if isinstance(delay, int) and delay > 0 else 0
            label, text = str(step.get("label", "")), str(step.get("text", "")).encode()
            GLib.timeout_add(at, lambda l=label, t=text: self.send(l, t, False) and False)

    def send(self, label, data, binary):
        """Text or binary; the cloud side sends its JSON as text."""
        channel = self.channels.get(label)
        if channel is None or channel.get_property("ready-state") != _CHANNEL_OPEN:
            return False
        if binary:
            channel.emit("send-data", GLib.Bytes.new(data))
        else:
            channel.emit("send-string", data.decode("utf-8", "replace"))
        return True

    def close(self):
        if self.closed:
            return
        self.closed = True
        self.pipeline.set_state(Gst.State.NULL)
        emit("closed", session=self.id)


_sessions = {}


def close_session(session_id):
    session = _sessions.pop(session_id, None)
    if session is not None:
        session.close()
    return False


def handle(command, loop):
    cmd = command.get("cmd")
    session_id = str(command.get("session", ""))
    if cmd == "answer":
        close_session(session_id)
        try:
            group = command.get("group") if isinstance(command.get("group"), list) else []
            session = Session(session_id, str(command.get("offer", "")),
                              [str(i) for i in command.get("instances", [])] or ["instance"], [str(i) for i in group],
                              command.get("profile"))
        except (GLib.Error, TypeError) as error:
            emit("error", session=session_id, message=str(error))
            return False
        _sessions[session_id] = session
        session.start()
    elif cmd == "send":
        session = _sessions.get(session_id)
        ok = session is not None and session.send(str(command.get("label", "")),
                                                  str(command.get("text", "")).encode(), False)
        emit("sent", session=session_id, ok=ok)
    elif cmd == "closeChannel":
        session = _sessions.get(session_id)
        channel = session.channels.get(str(command.get("label", ""))) if session else None
        if channel is not None:
            channel.emit("close")
        if channel is not None and channel.get_property("label") == "ack":
            # Also when the client is gone already and the close is never acknowledged.
            GLib.idle_add(close_session, session_id)
    elif cmd == "script":
        session = _sessions.get(session_id)
        if session is not None:
            session.run_script(command.get("steps"))
    elif cmd == "configure":
        if "udpTransCode" in command:
            code = command["udpTransCode"]
            Settings.udp_trans_code = code if isinstance(code, int) else None
        if command.get("videoCodec") in ("H264", "H265"):
            Settings.video_codec = command["videoCodec"]
        if command.get("switchMode") in SWITCH_MODES + ("random",):
            Settings.switch_mode = command["switchMode"]
        drop = command.get("rtpDrop")
        if isinstance(drop, (int, float)) and not isinstance(drop, bool) and 0 <= drop <= 1:
            Settings.rtp_drop = float(drop)
        if isinstance(command.get("videoOff"), bool):
            Settings.video_off = command["videoOff"]
        size = re.fullmatch(r"(\d{2,4})x(\d{2,4})", str(command.get("videoSize", "")))
        if size:
            Settings.video_size = (int(size.group(1)), int(size.group(2)))
        delay = command.get("ackDelayMs")
        if isinstance(delay, int) and not isinstance(delay, bool) and 0 <= delay <= 60000:
            Settings.ack_delay_ms = delay
        if isinstance(command.get("iceFail"), bool):
            Settings.ice_fail = command["iceFail"]
        if command.get("pattern") in ("ball", "snow", "smpte"):
            Settings.pattern = command["pattern"]
        fps = command.get("fps")
        if isinstance(fps, int) and not isinstance(fps, bool) and 1 <= fps <= 60:
            Settings.fps = fps
        emit("configured", session=session_id)
    elif cmd == "close":
        close_session(session_id)
    elif cmd == "stop":
        for sid in list(_sessions):
            close_session(sid)
        loop.quit()
    return False


def main():
    Gst.init(None)
    loop = GLib.MainLoop()

    def read():
        for line in sys.stdin:
            try:
                command = json.loads(line)
            except ValueError:
                continue
            if isinstance(command, dict):
                GLib.idle_add(handle, command, loop)
        GLib.idle_add(handle, {"cmd": "stop"}, loop)

    threading.Thread(target=read, daemon=True).start()
    emit("ready")
    loop.run()


if __name__ == "__main__":
    main()
