"""Simulated phones: one phone-media process per phone, driven over JSON lines on its stdin/stdout.

Commands to phone-media:  {"cmd": "offer"} | {"cmd": "remote", "type": "offer"|"answer", "sdp": ...}
  | {"cmd": "candidate", "mlineIndex": n, "candidate": line} | {"cmd": "send", "text": ..., "binary": false}
  | {"cmd": "closeChannel"} (closes the phone's own channel) | {"cmd": "video", "on": bool} | {"cmd": "stop"}
  | {"cmd": "start"} (a phone-media on standby plays and makes its channel, as one started without it does)
Events from phone-media:  {"event": "standby"} | {"event": "ready"} | {"event": "sdp", "type", "sdp"} | {"event": "candidate", "mlineIndex", "mid",
  "candidate"} | {"event": "message", "label", "text", "binary"} | {"event": "state", "name", "value"}
  | {"event": "channel", "label", "state"} | {"event": "error", "text"} | {"event": "log", "text"}
  | {"event": "track", "kind", "encoding", "msid", "frames"} (media the peer sends: at 1, 30 and 300 frames)
A room's phone-media ends when the last client leaves the room; a phone's next session takes the spare
started on standby beside it (PhoneSpares), as a real phone is running before anyone asks for its picture.
Options (a device's "phoneMedia"): tiers, width, height, captureStamp (on unless false: the checkable marks of
phone-media/CaptureStamp.h), fps, light (no sound, one encoder
thread), videoOnDemand (no pictures until an eventSdk "openVideo" with isOpen true arrives on a channel).
"""
import asyncio
import json
import logging
import os

from .child_process import end_child

log = logging.getLogger("emulator.phones")


def compact(value):
    """Compact JSON text with the trailing line feed the SDK's writer puts after every text."""
    return json.dumps(value, separators=(",", ":"), sort_keys=True, ensure_ascii=False) + "\n"


def phone_message(key, data):
    return compact({"data": data if isinstance(data, str) else compact(data), "key": key})


def adb_output(command, pad_code):
    """A plausible shell answer for the ADB-over-message command of the phone window."""
    cmd = command.strip()
    if cmd.startswith("echo "):
        return cmd[5:]
    if cmd == "getprop ro.product.model":
        return "Emulated " + pad_code
    if cmd.startswith("getprop"):
        return ""
    if cmd in ("pwd", "cd"):
        return "/"
    return "ok"


class PhoneAnswers:
    """The phone's answers to the control requests that expect one (ADB, navigation bar, video injection).

    reply(text) sends a phone message to the client; command(cmd) reaches the phone's media, if any.
    room: answers in the form of a stream-type-1 room (ADB output under the key "inputAdb")."""

    def __init__(self, pad_code, journal, reply, command, room=False):
        self.pad_code = pad_code
        self.journal = journal
        self.reply = reply
        self.command = command
        self.room = room
        self.navigation_bar = "off"

    def _settings_command(self, cmd):
        """The navigation-bar switch the phone window reads and writes; None for other commands."""
        prefix = "cmd settings2 "
        if not cmd.startswith(prefix + "get global navigationbar_switch") and \
                not cmd.startswith(prefix + "put global navigationbar_switch"):
            return None
        parts = cmd.split()
        if parts[2] == "put" and len(parts) > 5:
            self.navigation_bar = parts[5]
            self.journal.record("settings", "phone", padCode=self.pad_code, key="navigationbar_switch",
                                value=self.navigation_bar)
            self.command({"cmd": "navigationBar", "on": self.navigation_bar == "on"})
            return "ok"
        return self.navigation_bar

    def answer(self, text):
        try:
            outer = json.loads(text)
            if not isinstance(outer, dict) or outer.get("touchType") != "eventSdk":
                return
            inner = json.loads(outer.get("content", ""))
        except (ValueError, TypeError):
            return
        if not isinstance(inner, dict):
            return
        kind = inner.get("type")
        if kind == "openVideo":
            self.command({"cmd": "video", "on": bool(inner.get("isOpen"))})
        elif kind == "inputAdb":
            result = self._settings_command(str(inner.get("content", "")).strip())
            if result is None:
                result = adb_output(str(inner.get("content", "")), self.pad_code)
            if self.room:
                self.reply(phone_message("inputAdb", {"content": result}))
            else:
                self.reply(phone_message("callBack", {"data": result, "type": "inputAdbResult"}))
        elif kind in ("startVideoInjection", "stopVideoInjection"):
            self.reply(phone_message("callBack", {
                "data": compact({"code": 0, "content": "", "isSuccess": True}), "type": kind}))
        elif kind == "injectionVideoStats":
            self.reply(phone_message("callBack", {
                "data": compact({"path": inner.get("path", "/sdcard/inject.mp4")}), "type": kind}))


async def spawn(args):
    env = dict(os.environ)
    env.setdefault("ORVO_ICE_LOCAL_ADDRESSES", "127.0.0.1")
    return await asyncio.create_subprocess_exec(
        *args, stdin=asyncio.subprocess.PIPE, stdout=asyncio.subprocess.PIPE, env=env)


class PhoneSpares:
    """phone-media processes on standby ("--standby": built, their DTLS key made), one per set of arguments
    and at most LIMIT in all, the oldest ended first: a real phone is running before its session is asked
    for, so the next session of a phone takes its spare and offers at once instead of starting up."""
    LIMIT = 4

    def __init__(self):
        self.spares = {}     # arguments -> (process, task that reads it up to "standby")

    def prepare(self, args):
        key = tuple(args)
        if key in self.spares:
            return
        while len(self.spares) >= self.LIMIT:
            oldest = next(iter(self.spares))
            self._end(*self.spares.pop(oldest))
        self.spares[key] = (None, asyncio.get_running_loop().create_task(self._standby(key)))

    async def _standby(self, key):
        process = await spawn(list(key) + ["--standby"])
        self.spares[key] = (process, asyncio.current_task())
        while True:
            line = await process.stdout.readline()
            if not line:
                return False
            try:
                event = json.loads(line)
            except ValueError:
                continue
            if event.get("event") == "standby":
                return True

    def take(self, args):
        """The spare of these arguments when it is on standby (None otherwise: it goes on starting)."""
        process, waiting = self.spares.get(tuple(args), (None, None))
        if process is None or not waiting.done() or waiting.cancelled() or not waiting.result() \
                or process.returncode is not None:
            return None
        del self.spares[tuple(args)]
        return process

    def _end(self, process, waiting):
        waiting.cancel()
        if process is not None and process.returncode is None:
            process.kill()

    async def close_all(self):
        spares, self.spares = self.spares, {}
        for process, waiting in spares.values():
            self._end(process, waiting)
            if process is not None:
                await process.wait()


class PhoneMedia:
    def __init__(self, binary, pad_code, journal, options, on_signal, on_event, spares=None):
        self.binary = binary
        self.spares = spares         # PhoneSpares: a phone-media on standby for these arguments, if any
        self.pad_code = pad_code
        self.journal = journal
        self.options = options
        self.on_signal = on_signal   # (key, value_dict) to send to the peer over signalling
        self.on_event = on_event     # every event, for the control API
        self.process = None
        self.reader = None
        self.offers_sent = 0
        self.remote_offer_key = "offer"
        self.events = []
        self.connection_state = "new"
        self.answers = PhoneAnswers(pad_code, journal, self.send_text, self.command)

    def arguments(self):
        args = [self.binary, "--pad-code", self.pad_code]
        if self.options.get("tiers"):
            args += ["--tiers", str(self.options["tiers"])]
        if self.options.get("width"):
            args += ["--width", str(self.options["width"]), "--height", str(self.options.get("height", 1280))]
        if self.options.get("captureStamp", True) is not False:
            args += ["--capture-stamp"]
        if self.options.get("audio") is False:
            args += ["--no-audio"]
        if self.options.get("dataChannel") is False:
            args += ["--no-data-channel"]
        if self.options.get("fps"):
            args += ["--fps", str(self.options["fps"])]
        if self.options.get("light"):
            # many small phones: no sound, one encoder thread each
            args += ["--no-audio", "--encoder-threads", "1"]
        if self.options.get("videoOnDemand"):
            args += ["--video-off"]
        if self.options.get("receiveOnly"):
            args += ["--receive-only"]
        return args

    async def start(self):
        args = self.arguments()
        self.process = self.spares.take(args) if self.spares is not None else None
        if self.process is not None:
            self.command({"cmd": "start"})
        else:
            self.process = await spawn(args)
        self.reader = asyncio.get_running_loop().create_task(self._read())
        # The many light phones of a preview get none: a phone window's next session finds its phone running.
        if self.spares is not None and not self.options.get("light"):
            self.spares.prepare(args)

    async def stop(self):
        if self.process is None:
            return
        await end_child(self.process, self.reader, lambda: self.command({"cmd": "stop"}), 3)
        self.process = None

    def command(self, cmd):
        if self.process is None or self.process.stdin is None or self.process.returncode is not None:
            return False
        self.process.stdin.write((json.dumps(cmd) + "\n").encode())
        return True

    def send_text(self, text):
        return self.command({"cmd": "send", "text": text})

    # signalling from the peer
    def handle_signal(self, key, value):
        if key in ("answer", "re_answer"):
            self.command({"cmd": "remote", "type": "answer", "sdp": value.get("sdp", "")})
        elif key in ("offer", "re_offer"):
            self.remote_offer_key = key
            self.command({"cmd": "remote", "type": "offer", "sdp": value.get("sdp", "")})
        elif key == "ice_candidate":
            # the SDK puts the line index under "id" on its way out
            self.command({"cmd": "candidate", "mlineIndex": int(value.get("id", 0)),
                          "candidate": value.get("candidate", "")})

    async def _read(self):
        while True:
            line = await self.process.stdout.readline()
            if not line:
                self.on_event(self, {"event": "exit"})
                return
            try:
                event = json.loads(line)
            except ValueError:
                continue
            self.events.append(event)
            self._dispatch(event)
            self.on_event(self, event)

    def _dispatch(self, event):
        kind = event.get("event")
        if kind == "sdp":
            if event.get("type") == "offer":
                key = "offer" if self.offers_sent == 0 else "re_offer"
                self.offers_sent += 1
            else:
                key = "re_answer" if self.remote_offer_key == "re_offer" else "answer"
            self.on_signal(key, {"sdp": event.get("sdp", "")})
        elif kind == "candidate":
            # incoming candidates of the SDK carry the stream id under "id", the index under "label"
            self.on_signal("ice_candidate", {"candidate": event.get("candidate", ""),
                                             "id": event.get("mid", ""), "label": event.get("mlineIndex", 0)})
        elif kind == "state" and event.get("name") == "connection":
            self.connection_state = event.get("value", "")
        elif kind == "message":
            self.journal.record("datachannel", "phone", padCode=self.pad_code, label=event.get("label"),
                                text=event.get("text"), binary=event.get("binary", False))
            self.answers.answer(event.get("text", ""))
