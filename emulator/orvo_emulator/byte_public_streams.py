"""Stream-type-1 public streams: ws://<signalling>/bytertc/public, one socket per played stream.

Client frames: {"type": "play", "stream": padCode} | {"type": "answer", "sdp"}
  | {"type": "candidate", "mlineIndex", "candidate"}
Server frames: {"type": "playResult", "stream", "code"} (0 playing, 1300 nobody publishes it)
  | {"type": "sdp", "sdpType": "offer", "sdp"} | {"type": "candidate", "mlineIndex", "candidate"}
A known, running stream-type-1 phone publishes its public stream, the stream id being its device code: each
player gets a phone-media of its own (light, video only) that offers over the socket; the picture is the
device's "publicStream" options, else the level the last batch token request asked for the phone (the grid
asks its own), else 288x512 at 5 fps. Journal kind "publicStream": event "play" (padCode, code, and the
picture's width, height and fps when it plays) and "stopped" when the socket ends.
"""
import asyncio

from aiohttp import web

from . import sdk_batch, sdk_host
from .byte_rooms import json_frames, send_frame
from .phones import PhoneMedia

NO_PUBLISHER = 1300
# The small-stream level the phones push their public streams at (288x512, 5 fps).
PUBLIC_LEVEL = {"resolution": 9, "frameRate": 6}


class PublicStreams:
    def __init__(self, journal, phone_media_binary=None):
        self.journal = journal
        self.binary = phone_media_binary
        self.playing = set()   # PhoneMedia of every socket
        self.levels = {}       # device code: the level its last batch token request asked

    async def close_all(self):
        for phone in list(self.playing):
            await phone.stop()
        self.playing.clear()


def _publisher(state, pad):
    device = state.device(pad)
    if device is None or int(device.get("streamType", 2)) != 1:
        return None
    if device["status"] != 1 or device["cvmStatus"] not in sdk_host.RUNNING:
        return None
    return device


async def public_socket(request):
    streams = request.app["publicStreams"]
    journal = request.app["journal"]
    ws = web.WebSocketResponse(heartbeat=None)
    await ws.prepare(request)
    loop = asyncio.get_running_loop()
    phone, pad = None, None

    def on_signal(key, value):
        if key in ("offer", "re_offer"):
            frame = {"type": "sdp", "sdpType": "offer", "sdp": value.get("sdp", "")}
        elif key == "ice_candidate":
            frame = {"type": "candidate", "mlineIndex": value.get("label", 0), "candidate": value.get("candidate", "")}
        else:
            return
        loop.create_task(send_frame(ws, frame))

    try:
        async for frame in json_frames(ws):
            kind = frame.get("type")
            if kind == "play" and phone is None:
                pad = str(frame.get("stream", ""))
                device = _publisher(request.app["state"], pad) if streams.binary else None
                code = 0 if device is not None else NO_PUBLISHER
                if device is None:
                    journal.record("publicStream", "bytertc", event="play", padCode=pad, code=code)
                    await send_frame(ws, {"type": "playResult", "stream": pad, "code": code})
                    continue
                level = streams.levels.get(pad, PUBLIC_LEVEL)
                options = device.get("publicStream") or sdk_batch.preview_media(device.get("phoneMedia"), level)
                options = dict(options, dataChannel=False, audio=False, light=True)
                journal.record("publicStream", "bytertc", event="play", padCode=pad, code=code,
                               width=options.get("width"), height=options.get("height"), fps=options.get("fps"))
                await send_frame(ws, {"type": "playResult", "stream": pad, "code": code})
                options.pop("videoOnDemand", None)
                phone = PhoneMedia(streams.binary, pad, journal, options, on_signal, lambda *_: None)
                streams.playing.add(phone)
                await phone.start()
                phone.command({"cmd": "offer"})
            elif phone is None:
                continue
            elif kind == "answer":
                phone.handle_signal("answer", {"sdp": str(frame.get("sdp", ""))})
            elif kind == "candidate":
                phone.handle_signal("ice_candidate", {"id": frame.get("mlineIndex", 0),
                                                      "candidate": str(frame.get("candidate", ""))})
    finally:
        if phone is not None:
            streams.playing.discard(phone)
            await phone.stop()
            journal.record("publicStream", "bytertc", event="stopped", padCode=pad)
    return ws


def routes():
    return [("GET", "/bytertc/public", public_socket)]
