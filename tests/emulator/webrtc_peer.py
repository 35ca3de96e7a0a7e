"""A program-side WebRTC peer for the signalling tests, on webrtcbin through Python's GObject bindings.

It plays the SDK's peer-to-peer session: answers the phone's offer, opens "chat", trickles candidates.
Its GLib main loop runs on its own thread; results are collected under a lock.
"""
import json
import threading

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstWebRTC", "1.0")
gi.require_version("GstSdp", "1.0")
from gi.repository import GLib, Gst, GstSdp, GstWebRTC  # noqa: E402

from orvo_emulator.loopback_webrtcbin import make_loopback_webrtcbin  # noqa: E402

Gst.init(None)


def compact(value):
    return json.dumps(value, separators=(",", ":"), sort_keys=True) + "\n"


class WebRtcPeer:
    def __init__(self, send_signal):
        self.send_signal = send_signal   # (key, value dict); called from GLib threads
        self.lock = threading.Lock()
        self.messages = []
        self.states = []
        self.chat_open = threading.Event()
        self.got_video = threading.Event()
        self.context = GLib.MainContext.new()
        self.loop = GLib.MainLoop.new(self.context, False)
        self.pipeline = Gst.Pipeline.new("peer")
        self.webrtc = make_loopback_webrtcbin(self.pipeline)
        self.webrtc.connect("on-ice-candidate", self._on_candidate)
        self.webrtc.connect("on-data-channel", self._on_data_channel)
        self.webrtc.connect("pad-added", self._on_pad)
        self.webrtc.connect("notify::connection-state", self._on_state)
        self.chat = None
        self.thread = threading.Thread(target=self.loop.run, daemon=True)

    def start(self):
        self.pipeline.set_state(Gst.State.PLAYING)
        self.thread.start()

    def stop(self):
        self.pipeline.set_state(Gst.State.NULL)
        self.loop.quit()
        self.thread.join(5)

    def connection_state(self):
        return self.webrtc.get_property("connection-state").value_nick

    # signalling from the phone
    def on_signal(self, key, value):
        if key in ("offer", "re_offer"):
            self._apply_offer(value["sdp"])
        elif key in ("answer", "re_answer"):
            self._set_remote(GstWebRTC.WebRTCSDPType.ANSWER, value["sdp"], None)
        elif key == "ice_candidate":
            # incoming: stream id under "id", line index under "label"
            self.webrtc.emit("add-ice-candidate", int(value["label"]), value["candidate"])

    def _set_remote(self, kind, text, on_done):
        ok, sdp = GstSdp.SDPMessage.new_from_text(text)
        description = GstWebRTC.WebRTCSessionDescription.new(kind, sdp)
        promise = Gst.Promise.new_with_change_func(on_done, None) if on_done else Gst.Promise.new()
        self.webrtc.emit("set-remote-description", description, promise)

    def _apply_offer(self, text):
        if self.chat is None:
            self.chat = self.webrtc.emit("create-data-channel", "chat", None)
            self.chat.connect("on-open", lambda ch: self.chat_open.set())
        self._set_remote(GstWebRTC.WebRTCSDPType.OFFER, text, self._on_remote_set)

    def _on_remote_set(self, promise, _):
        promise = Gst.Promise.new_with_change_func(self._on_created, "answer")
        self.webrtc.emit("create-answer", None, promise)

    def renegotiate(self):
        """Sends a new offer as the SDK does after adding a local track ("re_offer")."""
        promise = Gst.Promise.new_with_change_func(self._on_created, "offer")
        self.webrtc.emit("create-offer", None, promise)

    def _on_created(self, promise, kind):
        reply = promise.get_reply()  # keeps the description it holds alive while it is used
        description = reply.get_value(kind)
        text = description.sdp.as_text()
        self.webrtc.emit("set-local-description", description, Gst.Promise.new())
        self.send_signal("answer" if kind == "answer" else "re_offer", {"sdp": text})

    def _on_candidate(self, _, mline, candidate):
        # outgoing: line index under "id", stream id under "label"
        self.send_signal("ice_candidate", {"candidate": candidate, "id": mline, "label": ""})

    def _on_data_channel(self, _, channel):
        channel.connect("on-message-string", lambda ch, text: self._record(ch, text))

    def _record(self, channel, text):
        with self.lock:
            self.messages.append((channel.get_property("label"), text))

    def _on_pad(self, _, pad):
        if pad.get_direction() != Gst.PadDirection.SRC:
            return
        sink = Gst.ElementFactory.make("fakesink")
        sink.set_property("async", False)
        self.pipeline.add(sink)
        sink.sync_state_with_parent()
        pad.link(sink.get_static_pad("sink"))
        pad.add_probe(Gst.PadProbeType.BUFFER, self._on_media)

    def _on_media(self, pad, info):
        caps = pad.get_current_caps()
        if caps is not None and "video" in caps.to_string():
            self.got_video.set()
            return Gst.PadProbeReturn.REMOVE
        return Gst.PadProbeReturn.OK

    def _on_state(self, *_):
        with self.lock:
            self.states.append(self.connection_state())

    def send_chat(self, text):
        self.chat.emit("send-string", text)
