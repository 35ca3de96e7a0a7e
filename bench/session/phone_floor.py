#!/usr/bin/python3
"""The floor of one phone stream: a bare webrtcbin receiving what an emulator phone sends, and decoding it.

    bench/session/phone_floor.py [--phone-media PATH] [--pad-code EMU0001]

Starts a phone-media as the emulator starts a peer-to-peer phone (the same binary and options: 720x1280 at 30,
constrained baseline in slices, sound, a data channel), answers its offer with a webrtcbin of its own and decodes
the media in plain elements (video: rtph264depay ! avdec_h264 ! fakesink; sound: rtpopusdepay ! opusdec !
fakesink), with no layer of ours in the path. Its CPU is what any receiver of that stream pays. Prints one JSON
line a second, {"video": pictures decoded, "audio": sound buffers decoded}, until its input closes or it is ended.
Run with Debian's interpreter (python3-gi); gathers on 127.0.0.1 only.
"""
import argparse
import json
import os
import subprocess
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path[:0] = [os.path.join(ROOT, "emulator")]

import gi  # noqa: E402

gi.require_version("Gst", "1.0")
gi.require_version("GstSdp", "1.0")
gi.require_version("GstWebRTC", "1.0")
from gi.repository import GLib, Gst, GstSdp, GstWebRTC  # noqa: E402

from orvo_emulator import loopback_webrtcbin  # noqa: E402
from orvo_emulator.__main__ import _default_phone_media  # noqa: E402

DECODERS = {"H264": "rtph264depay ! avdec_h264", "OPUS": "rtpopusdepay ! opusdec"}


def phone_media_command(binary, pad_code):
    """phone-media as the emulator runs a peer-to-peer phone with no options in the fixture (see phones.py)."""
    return [binary, "--pad-code", pad_code, "--capture-stamp"]


class Floor:
    def __init__(self, binary, pad_code):
        Gst.init(None)
        self.counts = {"video": 0, "audio": 0}
        self.pipeline = Gst.Pipeline.new("floor")
        self.webrtc = loopback_webrtcbin.make_loopback_webrtcbin(self.pipeline)
        self.webrtc.set_property("latency", 20)
        self.webrtc.connect("on-ice-candidate", self._on_candidate)
        self.webrtc.connect("pad-added", self._on_pad)
        self.pipeline.set_state(Gst.State.PLAYING)
        env = dict(os.environ, ORVO_ICE_LOCAL_ADDRESSES="127.0.0.1")
        self.phone = subprocess.Popen(phone_media_command(binary, pad_code), stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, text=True)
        self.lock = threading.Lock()
        threading.Thread(target=self._read_phone, daemon=True).start()
        self._tell({"cmd": "offer"})

    def _tell(self, command):
        with self.lock:
            try:
                self.phone.stdin.write(json.dumps(command) + "\n")
                self.phone.stdin.flush()
            except (BrokenPipeError, ValueError):
                pass

    def _read_phone(self):
        for line in self.phone.stdout:
            try:
                event = json.loads(line)
            except ValueError:
                continue
            if event.get("event") == "sdp" and event.get("type") == "offer":
                GLib.idle_add(self._answer, event["sdp"])
            elif event.get("event") == "candidate" and event.get("candidate"):
                GLib.idle_add(self._add_candidate, int(event.get("mlineIndex", 0)), event["candidate"])

    def _add_candidate(self, mline, line):
        self.webrtc.emit("add-ice-candidate", mline, line)
        return False

    def _answer(self, text):
        ok, sdp = GstSdp.SDPMessage.new_from_text(text)
        if ok != GstSdp.SDPResult.OK:
            print(json.dumps({"error": "the offer does not parse"}), flush=True)
            return False
        offer = GstWebRTC.WebRTCSessionDescription.new(GstWebRTC.WebRTCSDPType.OFFER, sdp)
        promise = Gst.Promise.new()
        self.webrtc.emit("set-remote-description", offer, promise)
        promise.wait()
        promise = Gst.Promise.new()
        self.webrtc.emit("create-answer", None, promise)
        promise.wait()
        reply = promise.get_reply()
        answer = reply.get_value("answer") if reply is not None else None
        if answer is None:
            print(json.dumps({"error": "no answer: %s" % (reply.to_string() if reply else None)}), flush=True)
            return False
        self.webrtc.emit("set-local-description", answer, Gst.Promise.new())
        self._tell({"cmd": "remote", "type": "answer", "sdp": answer.sdp.as_text()})
        return False

    def _on_candidate(self, _webrtc, mline, line):
        self._tell({"cmd": "candidate", "mlineIndex": mline, "candidate": line})

    def _on_pad(self, _webrtc, pad):
        if pad.get_direction() != Gst.PadDirection.SRC:
            return
        caps = pad.get_current_caps() or pad.query_caps(None)
        encoding = caps.get_structure(0).get_string("encoding-name") or ""
        if encoding.upper() not in DECODERS:
            sink = Gst.ElementFactory.make("fakesink")
            self.pipeline.add(sink)
            sink.sync_state_with_parent()
            pad.link(sink.get_static_pad("sink"))
            return
        kind = "video" if encoding.upper() == "H264" else "audio"
        bin_ = Gst.parse_bin_from_description(DECODERS[encoding.upper()] + " ! fakesink name=sink sync=false", True)
        self.pipeline.add(bin_)
        sink = bin_.get_by_name("sink").get_static_pad("sink")
        sink.add_probe(Gst.PadProbeType.BUFFER, self._count, kind)
        bin_.sync_state_with_parent()
        pad.link(bin_.get_static_pad("sink"))

    def _count(self, _pad, _info, kind):
        self.counts[kind] += 1
        return Gst.PadProbeReturn.OK

    def report(self):
        print(json.dumps(self.counts), flush=True)
        return True

    def stop(self):
        self._tell({"cmd": "stop"})
        try:
            self.phone.wait(5)
        except subprocess.TimeoutExpired:
            self.phone.kill()
            self.phone.wait()
        self.pipeline.set_state(Gst.State.NULL)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--phone-media", default=_default_phone_media())
    parser.add_argument("--pad-code", default="EMU0001")
    args = parser.parse_args()
    floor = Floor(args.phone_media, args.pad_code)
    loop = GLib.MainLoop()
    GLib.timeout_add(1000, floor.report)
    # Ends when the input closes (the benchmark that started it went away).
    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_HUP | GLib.IO_IN | GLib.IO_ERR, lambda *_: loop.quit() or False)
    try:
        loop.run()
    finally:
        floor.stop()


if __name__ == "__main__":
    main()
