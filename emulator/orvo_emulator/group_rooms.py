"""Event-sync groups: the group token request and the peer-to-peer group room.

POST /rtc/open/room/sdk/share/applyToken2 (SDK host, header "token" = session token), body
{"pads": [{"padCode", "videoStream"}], "userId", "uuid", "expire", ...}. The group's stream type is the
fixture setting "groupStreamType", else the one of its first pad. Reply data: "streamType", "roomToken",
"roomCode", "appId" and, for type 2, "signalServer" (host:port of the signalling WebSocket; AES-encrypted
under the first pad when the setting "groupSignalEncrypted" is true).

Type 2: the group room is ws://<signalling>/<roomToken>. A client frame {"event": "broadcastMsg", "data": m}
reaches every member pad: a pad's agent that connected as ws://<signalling>/<roomToken>?padCode=<pad> gets
{"data": m, "event": "broadcastMsg"}; the agent of every other member is simulated here and journals what it
receives as kind "follower" (padCode, data, room). Client frames are journalled as kind "ws", service
"signalling", event "message".
Type 1: a ByteRTC room "group-<hex>" (byte_rooms.py) whose members are simulated agents; see there.
"""
import json
import secrets

from aiohttp import web, WSMsgType

from . import aes_text, envelope
from .rest_common import json_body
from .sdk_host import RUNNING


class GroupRoom:
    def __init__(self, token, pads):
        self.token = token
        self.pads = list(dict.fromkeys(pads))
        self.agents = {}   # padCode -> WebSocketResponse of an agent that connected itself
        self.senders = []  # the WebSocketResponses of group control


class GroupRooms:
    def __init__(self, journal):
        self.journal = journal
        self.rooms = {}

    def open(self, pads):
        token = "grt" + secrets.token_hex(16)
        self.rooms[token] = GroupRoom(token, pads)
        return token

    async def close_all(self):
        for room in self.rooms.values():
            for ws in list(room.agents.values()) + list(room.senders):
                await ws.close()


async def apply_token2(request):
    state = request.app["state"]
    user_id = state.session_tokens.get(request.headers.get("token", ""))
    if user_id is None:
        return envelope.token_expired()
    body = await json_body(request)
    entries = body.get("pads") if isinstance(body.get("pads"), list) else []
    pads = [str(e.get("padCode", "")) for e in entries if isinstance(e, dict)]
    own = {d["padCode"]: d for d in state.devices_of(user_id)}
    if not pads or any(p not in own for p in pads):
        return envelope.fail(2030, "云机不存在或无权限")
    if any(own[p]["status"] != 1 or own[p]["cvmStatus"] not in RUNNING for p in pads):
        return envelope.fail(2031, "云机未运行")
    stream_type = int(state.setting("groupStreamType", own[pads[0]].get("streamType", 2)))
    data = {"streamType": stream_type, "appId": state.setting("rtcAppId", "emu-app"), "videoCodec": "h264",
            "reportSdkLog": False}
    if stream_type == 2:
        data["roomToken"] = request.app["groupRooms"].open(pads)
        data["roomCode"] = ""
        address = request.app["addresses"]["signalling"]
        data["signalServer"] = aes_text.encrypt(address, pads[0]) if state.setting("groupSignalEncrypted") else address
    elif stream_type == 1:
        data["roomCode"] = "group-" + secrets.token_hex(6)
        data["roomToken"] = "grt" + secrets.token_hex(16)
        request.app["byteRooms"].open(data["roomCode"], data["roomToken"], None, {}, agents=pads)
    else:
        data["roomCode"] = "group-" + secrets.token_hex(6)
        data["roomToken"] = "grt" + secrets.token_hex(16)
    return envelope.reply(data)


def _compact(value):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False)


async def _broadcast(rooms, room, data):
    frame = _compact({"data": data, "event": "broadcastMsg"})
    # Agents that connected themselves first: they measure arrival times.
    for pad in room.pads:
        ws = room.agents.get(pad)
        if ws is not None and not ws.closed:
            await ws.send_str(frame)
    for pad in room.pads:
        if pad not in room.agents:
            rooms.journal.record("follower", "signalling", padCode=pad, room=room.token, data=data)


async def group_socket(request, room):
    rooms = request.app["groupRooms"]
    journal = rooms.journal
    pad = request.query.get("padCode")
    if pad is not None and pad not in room.pads:
        return web.Response(status=403, text="not a member")
    ws = web.WebSocketResponse(heartbeat=None)
    await ws.prepare(request)
    journal.record("ws", "signalling", event="connect", path=request.path, padCode=pad, group=True)
    if pad is not None:
        room.agents[pad] = ws
    else:
        room.senders.append(ws)
    try:
        async for msg in ws:
            if msg.type != WSMsgType.TEXT or pad is not None:
                continue
            journal.record("ws", "signalling", event="message", path=request.path, group=True, text=msg.data)
            try:
                frame = json.loads(msg.data)
            except ValueError:
                continue
            if isinstance(frame, dict) and frame.get("event") == "broadcastMsg" and isinstance(frame.get("data"), str):
                await _broadcast(rooms, room, frame["data"])
    finally:
        if pad is not None and room.agents.get(pad) is ws:
            del room.agents[pad]
        elif ws in room.senders:
            room.senders.remove(ws)
        journal.record("ws", "signalling", event="close", path=request.path, padCode=pad, group=True)
    return ws


def routes():
    return [("POST", "/rtc/open/room/sdk/share/applyToken2", apply_token2)]
