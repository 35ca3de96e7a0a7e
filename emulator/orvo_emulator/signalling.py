"""Peer-to-peer signalling WebSocket: ws://<host:port>/<roomToken>.

Server frames: {"event": "ownJoinRoom"|"otherUserJoinRoom"|"userExitRoom"|"specifiedMsg", "data": <JSON text>}.
Client frames: {"data": <payload text>, "event": "specifiedMsg", "targetUserIds": [...]}, payload
{"key": "offer"|"answer"|"re_offer"|"re_answer"|"ice_candidate", "value": <JSON text>}.
The phone of the room is a phone-media process, or a page in headless Chromium when the device's
"phoneMedia" has {"engine": "browser"} (browser_phone.py); other members are relayed to each other.
A reboot or reset of the device stops its phones ("userExitRoom" of the phone); after the fixture's
"rebootDownMs" the phone joins again ("otherUserJoinRoom") and sends a fresh offer.
The "phoneMedia" options "offerSdp" and "reOfferSdp" (texts) go out instead of the phone's own offer or re-offers,
as a hostile phone might (journal kind "phone", event {"event": "hostileSdp", "key", "bytes"}); control
`POST /phones/{pad}/reoffer` has the phone offer again.
"""
import asyncio
import json
import secrets

from aiohttp import web, WSMsgType

from . import group_rooms
from .browser_phone import BrowserPhone, Browsers, routes as browser_phone_routes
from .phones import PhoneMedia, compact


class Room:
    def __init__(self, token, pad_code, options):
        self.token = token
        self.pad_code = pad_code
        self.options = options
        self.phone_user_id = "phone_" + pad_code
        self.clients = {}      # userId -> WebSocketResponse, in join order
        self.phone = None
        self.peer_user_id = None


class Rooms:
    def __init__(self, journal, phone_media_binary):
        self.journal = journal
        self.binary = phone_media_binary
        self.rooms = {}
        self.browsers = Browsers()
        self.down = {}      # padCode -> Event set when the rebooting phone is back (shared, see service)
        self.spares = None  # phones.PhoneSpares (shared, see service)

    async def drop(self, pad):
        """The device reboots: its phones leave their rooms; returns the rooms to rejoin."""
        rooms = [r for r in self.rooms.values() if r.pad_code == pad and r.phone is not None]
        for room in rooms:
            await room.phone.stop()
            room.phone = None
            for ws in list(room.clients.values()):
                await _send(ws, "userExitRoom", {"user": {"userId": room.phone_user_id}})
        return rooms

    async def rejoin(self, rooms):
        for room in rooms:
            if room.clients and room.phone is None:
                for ws in list(room.clients.values()):
                    await _send(ws, "otherUserJoinRoom", {"user": {"userId": room.phone_user_id}})
                await _start_phone(self, room)

    async def wait_up(self, pad):
        event = self.down.get(pad)
        if event is not None:
            await event.wait()

    def open(self, token, pad_code, options):
        self.rooms[token] = Room(token, pad_code, options or {})

    def phones(self):
        return {r.pad_code: r.phone for r in self.rooms.values() if r.phone is not None}

    def phone(self, pad_code):
        for room in reversed(list(self.rooms.values())):
            if room.pad_code == pad_code and room.phone is not None:
                return room.phone
        return None

    async def close_all(self):
        for room in self.rooms.values():
            for ws in list(room.clients.values()):
                await ws.close()
            if room.phone is not None:
                await room.phone.stop()


async def _send(ws, event, data):
    if not ws.closed:
        await ws.send_str(json.dumps({"event": event, "data": compact(data)}, separators=(",", ":")))


async def _start_phone(rooms, room):
    if room.phone is not None:
        await room.phone.stop()
    loop = asyncio.get_running_loop()

    def on_signal(key, value):
        ws = room.clients.get(room.peer_user_id)
        hostile = room.options.get({"offer": "offerSdp", "re_offer": "reOfferSdp"}.get(key, ""))
        if isinstance(hostile, str) and ws is not None:
            value = {"sdp": hostile}
            rooms.journal.record("phone", "phone", padCode=room.pad_code,
                                 event={"event": "hostileSdp", "key": key, "bytes": len(hostile)})
        if ws is not None:
            loop.create_task(_send(ws, "specifiedMsg", {"key": key, "value": compact(value)}))

    def on_event(phone, event):
        rooms.journal.record("phone", "phone", padCode=room.pad_code, event=event)

    if room.options.get("engine") == "browser":
        room.phone = BrowserPhone(rooms.browsers, room.pad_code, rooms.journal, room.options, on_signal, on_event)
    else:
        room.phone = PhoneMedia(rooms.binary, room.pad_code, rooms.journal, room.options, on_signal, on_event,
                                rooms.spares)
    await room.phone.start()
    room.phone.command({"cmd": "offer"})


async def _relay(rooms, room, sender, text):
    try:
        frame = json.loads(text)
        payload = json.loads(frame.get("data", ""))
        key = payload.get("key", "")
        value = json.loads(payload.get("value", "") or "{}")
    except (ValueError, TypeError, AttributeError):
        return
    if frame.get("event") != "specifiedMsg" or not isinstance(value, dict):
        return
    for target in frame.get("targetUserIds") or []:
        if target == room.phone_user_id and room.phone is not None:
            room.phone.handle_signal(key, value)
        elif target in room.clients and target != sender:
            await _send(room.clients[target], "specifiedMsg", {"key": key, "value": payload.get("value", "")})


async def room_socket(request):
    rooms = request.app["rooms"]
    journal = request.app["journal"]
    token = request.match_info["token"]
    group = request.app["groupRooms"].rooms.get(token)
    if group is not None:
        return await group_rooms.group_socket(request, group)
    room = rooms.rooms.get(token)
    journal.record("ws", "signalling", event="connect", path=request.path, padCode=room.pad_code if room else None,
                   headers=dict(request.headers))
    fault = request.app["faults"].take("signalling", request.path, {room.pad_code} if room else set())
    if room is None:
        return web.Response(status=404, text="room not found")
    ws = web.WebSocketResponse(heartbeat=None)
    await ws.prepare(request)
    if fault is not None:
        if fault.get("delayMs"):
            await asyncio.sleep(fault["delayMs"] / 1000.0)
        if fault.get("action") == "drop":
            await ws.close()
            return ws
        if fault.get("action") == "noAnswer":
            await asyncio.sleep(24 * 3600)
    user_id = "pc_" + secrets.token_hex(4)
    members = [{"userId": room.phone_user_id}] + [{"userId": u} for u in room.clients]
    for other in room.clients.values():
        await _send(other, "otherUserJoinRoom", {"user": {"userId": user_id}})
    room.clients[user_id] = ws
    room.peer_user_id = user_id
    await _send(ws, "ownJoinRoom", {"users": members})
    if room.options.get("autoStart", True):
        await rooms.wait_up(room.pad_code)
        if room.phone is None and user_id in room.clients:
            await _start_phone(rooms, room)
    try:
        async for msg in ws:
            if msg.type != WSMsgType.TEXT:
                continue
            journal.record("ws", "signalling", event="message", path=request.path, padCode=room.pad_code,
                           userId=user_id, text=msg.data)
            drop = request.app["faults"].take("signalling", "message", {room.pad_code})
            if drop is not None and drop.get("action") == "drop":
                await ws.close()
                break
            await _relay(rooms, room, user_id, msg.data)
    finally:
        room.clients.pop(user_id, None)
        journal.record("ws", "signalling", event="close", path=request.path, padCode=room.pad_code, userId=user_id)
        for other in room.clients.values():
            await _send(other, "userExitRoom", {"user": {"userId": user_id}})
        # The simulated phone of a room nobody is in any more ends; its events stay readable.
        if not room.clients and room.phone is not None:
            await room.phone.stop()
    return ws


def routes():
    return browser_phone_routes() + [("GET", "/{token}", room_socket)]
