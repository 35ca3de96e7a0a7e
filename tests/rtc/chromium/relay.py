"""Serves the peer page on 127.0.0.1, runs headless Chromium on it and relays
JSON lines between this process's stdin/stdout and the page's WebSocket.

    /usr/bin/python3 relay.py --chromium PATH

Prints {"event": "ready"} once the page is connected, then every message of the
page as one line. Lines on stdin go to the page; {"cmd": "stop"} or the end of
stdin stops Chromium and exits.
"""
import argparse
import asyncio
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile

from aiohttp import web, WSMsgType

HERE = os.path.dirname(os.path.abspath(__file__))
PAGE_FILES = {"/": ("page.html", "text/html"), "/page.js": ("page.js", "application/javascript"),
              # the marks the emulator's browser phone draws too
              "/picture_stamp.js": ("../../../emulator/orvo_emulator/picture_stamp.js", "application/javascript")}


def emit(event):
    sys.stdout.write(json.dumps(event) + "\n")
    sys.stdout.flush()


def chromium_arguments(binary, profile, url):
    arguments = [
        binary, "--headless=new", "--disable-gpu", "--no-first-run",
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        "--use-fake-device-for-media-stream=fps=30", "--use-fake-ui-for-media-stream",
        "--allow-loopback-in-peer-connection",
        "--disable-features=WebRtcHideLocalIpsWithMdns",
        # The session bus of the tests has a keyring that would prompt.
        "--password-store=basic",
        "--user-data-dir=" + profile,
    ]
    # Chromium's sandbox refuses to run as root; a normal user keeps it.
    if os.geteuid() == 0:
        arguments.append("--no-sandbox")
    return arguments + [url]


class Relay:
    def __init__(self):
        self.socket = None
        self.pending = []
        self.done = asyncio.Event()

    async def page_file(self, request):
        name, content_type = PAGE_FILES[request.path]
        with open(os.path.join(HERE, name), "rb") as source:
            return web.Response(body=source.read(), content_type=content_type)

    async def websocket(self, request):
        socket = web.WebSocketResponse(max_msg_size=0)
        await socket.prepare(request)
        if self.socket is not None:
            await socket.close()
            return socket
        self.socket = socket
        for line in self.pending:
            await socket.send_str(line)
        self.pending.clear()
        emit({"event": "ready"})
        async for message in socket:
            if message.type == WSMsgType.TEXT:
                sys.stdout.write(message.data.replace("\n", " ") + "\n")
                sys.stdout.flush()
        emit({"event": "page-closed"})
        self.done.set()
        return socket

    async def to_page(self, line):
        if self.socket is None:
            self.pending.append(line)
        else:
            await self.socket.send_str(line)

    async def read_commands(self):
        loop = asyncio.get_running_loop()
        reader = asyncio.StreamReader(limit=16 * 1024 * 1024)
        await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
        while True:
            line = await reader.readline()
            if not line:
                break
            text = line.decode("utf-8").strip()
            if not text:
                continue
            try:
                if json.loads(text).get("cmd") == "stop":
                    break
            except ValueError:
                continue
            await self.to_page(text)
        self.done.set()


async def watch(process, relay):
    code = await asyncio.get_running_loop().run_in_executor(None, process.wait)
    emit({"event": "chromium-exit", "code": code})
    relay.done.set()


def stop_chromium(process):
    # Chromium's helpers share its process group: the whole group goes.
    if process.poll() is None:
        os.killpg(process.pid, signal.SIGTERM)
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            pass
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    process.wait()


async def main(args):
    relay = Relay()
    app = web.Application()
    for path in PAGE_FILES:
        app.router.add_get(path, relay.page_file)
    app.router.add_get("/ws", relay.websocket)
    runner = web.AppRunner(app)
    await runner.setup()
    site = web.TCPSite(runner, "127.0.0.1", 0)
    await site.start()
    port = site._server.sockets[0].getsockname()[1]
    profile = tempfile.mkdtemp(prefix="rtc-chromium-")
    output = None if os.environ.get("RTC_TEST_LOG") else subprocess.DEVNULL
    process = subprocess.Popen(chromium_arguments(args.chromium, profile, "http://127.0.0.1:%d/" % port),
                               stdin=subprocess.DEVNULL, stdout=output, stderr=output,
                               start_new_session=True)
    commands = asyncio.ensure_future(relay.read_commands())
    watcher = asyncio.ensure_future(watch(process, relay))
    try:
        await relay.done.wait()
    finally:
        commands.cancel()
        stop_chromium(process)
        await watcher
        await runner.cleanup()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--chromium", required=True)
    asyncio.run(main(parser.parse_args()))
