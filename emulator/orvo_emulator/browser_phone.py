"""A second kind of simulated phone: a page in headless Chromium (Google's WebRTC stack, as on the
real phones). It takes the room's phone seat when the device's "phoneMedia" has {"engine": "browser"}.

The page (GET /browser-phone/<padCode> on the signalling port) opens /browser-phone/<padCode>/socket
and speaks the same JSON commands and events as phone-media (see phones.py): it offers a 720x1280
canvas with the phones' marks (picture_stamp.js; the fake camera when "captureStamp" is false), its fake
microphone and a "phone" channel, answers re-offers, echoes what arrives on the channels
the peer opens and reports the tracks it receives.
"""
import asyncio
import json
import os
import shutil
import signal
import tempfile
import time

from aiohttp import web, WSMsgType

from .phones import PhoneMedia

_PAGE = os.path.join(os.path.dirname(__file__), "browser_phone.html")
_STAMP = os.path.join(os.path.dirname(__file__), "picture_stamp.js")


def chromium_binary():
    return os.environ.get("ORVO_CHROMIUM") or shutil.which("chromium") or "/usr/bin/chromium"


class BrowserPhone(PhoneMedia):
    """PhoneMedia's commands and events, carried by the page's socket instead of a pipe."""

    def __init__(self, browsers, pad_code, journal, options, on_signal, on_event):
        super().__init__(None, pad_code, journal, options, on_signal, on_event)
        self.browsers = browsers
        self.socket = None
        self.connected = None
        self.profile = None

    async def start(self):
        self.connected = asyncio.get_running_loop().create_future()
        self.browsers.waiting[self.pad_code] = self
        self.profile = tempfile.mkdtemp(prefix="orvo-chromium-")
        url = f"http://{self.browsers.address}/browser-phone/{self.pad_code}"
        args = [chromium_binary(), "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                f"--user-data-dir={self.profile}", "--use-fake-device-for-media-stream=fps=30",
                "--use-fake-ui-for-media-stream", "--allow-loopback-in-peer-connection",
                "--disable-features=WebRtcHideLocalIpsWithMdns", "--password-store=basic", url]
        self.process = await asyncio.create_subprocess_exec(
            *args, stdin=asyncio.subprocess.DEVNULL, stdout=asyncio.subprocess.DEVNULL,
            stderr=asyncio.subprocess.DEVNULL, start_new_session=True)
        await asyncio.wait_for(asyncio.shield(self.connected), 60)

    async def stop(self):
        if self.process is None:
            return
        self.command({"cmd": "stop"})
        if self.process.returncode is None:
            try:
                os.killpg(self.process.pid, signal.SIGTERM)
                await asyncio.wait_for(self.process.wait(), 10)
            except (ProcessLookupError, asyncio.TimeoutError):
                try:
                    os.killpg(self.process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                await self.process.wait()
        if self.socket is not None and not self.socket.closed:
            await self.socket.close()
        self.browsers.waiting.pop(self.pad_code, None)
        shutil.rmtree(self.profile, ignore_errors=True)
        self.process = None

    def command(self, cmd):
        if self.socket is None or self.socket.closed:
            return False
        asyncio.get_running_loop().create_task(self.socket.send_str(json.dumps(cmd)))
        return True

    def attach(self, ws):
        self.socket = ws
        # The marks as phone-media draws them (captureStamp), the time row on the steady clock of the machine.
        self.command({"cmd": "stamp", "on": self.options.get("captureStamp", True) is not False,
                      "clock": time.monotonic_ns() // 1000 % 2**32})
        if not self.connected.done():
            self.connected.set_result(True)

    def receive(self, event):
        self.events.append(event)
        self._dispatch(event)
        self.on_event(self, event)


class Browsers:
    """Browser phones waiting for their page to connect, by device code."""

    def __init__(self):
        self.waiting = {}
        self.address = ""


async def page(request):
    with open(_PAGE, encoding="utf-8") as f:
        return web.Response(text=f.read(), content_type="text/html")


async def stamp_script(request):
    with open(_STAMP, encoding="utf-8") as f:
        return web.Response(text=f.read(), content_type="application/javascript")


async def socket(request):
    phone = request.app["browsers"].waiting.get(request.match_info["pad"])
    if phone is None:
        return web.Response(status=404, text="no browser phone waits for this device")
    ws = web.WebSocketResponse(heartbeat=None, max_msg_size=16 * 1024 * 1024)
    await ws.prepare(request)
    phone.attach(ws)
    async for msg in ws:
        if msg.type != WSMsgType.TEXT:
            continue
        try:
            event = json.loads(msg.data)
        except ValueError:
            continue
        if isinstance(event, dict):
            phone.receive(event)
    return ws


def routes():
    return [("GET", "/browser-phone-stamp.js", stamp_script), ("GET", "/browser-phone/{pad}", page),
            ("GET", "/browser-phone/{pad}/socket", socket)]
