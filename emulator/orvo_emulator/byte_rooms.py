"""Stream-type-1 room service: ws://<signalling>/bytertc/room, one JSON text frame per message.

Client frames: {"type": "join", "room", "uid", "token"} | {"type": "leave"} | {"type": "updateToken", "token"}
  | {"type": "roomMessage", "id", "message"} | {"type": "userMessage", "id", "to", "message"}
  | {"type": "publish"|"unpublish", "media"} | {"type": "subscribe"|"unsubscribe", "uid", "media"}
  | {"type": "answer", "to", "sdp"} | {"type": "candidate", "to", "mlineIndex", "candidate"}
  | {"type": "publishOffer", "sdp"} | {"type": "publishCandidate", "mlineIndex", "candidate"}
Server frames: {"type": "roomState", "room", "uid", "state"} (0 joined, else the refusal)
  | {"type": "userJoined"|"userLeft", "uid"} | {"type": "userPublished", "uid", "media"}
  | {"type": "roomMessage"|"userMessage", "uid", "message"} | {"type": "sendResult", "scope", "id", "error"}
  | {"type": "tokenWillExpire"} | {"type": "networkQuality", "rtt", "lost"}
  | {"type": "sdp", "uid", "sdpType", "sdp"} | {"type": "candidate", "uid", "mlineIndex", "candidate"}
  | {"type": "publishAnswer", "sdp"} | {"type": "publishCandidate", "mlineIndex", "candidate"}
The phone of a room is the member whose user id is the device code; it is present from the start.
A client that subscribes to the phone's video gets a phone-media of its own (the device's "phoneMedia"
options, media only): it offers over this socket, the client answers; unsubscribing or leaving ends it
(journal kind "phone", event "stopped"). Messages to the phone get its answers (ADB, injection).
A reboot or reset of the device makes the phone leave ("userLeft") and, after "rebootDownMs", join and
publish again; the clients subscribe anew.
The device option byteRoom "framesAfterJoin" (texts) is sent as it is right after a client's accepted join, as a
hostile room service might (journal kind "byteRoom", event "hostileFrame", bytes, one per text).
What a client publishes (its camera and microphone) goes to a receive-only phone-media of the phone,
which answers the client's publishOffer; its "track" events are journalled with "uplink": true.
A group room (group_rooms.py) has instead the agents of its member pads: each is a member under its device
code, journals every message it receives as kind "follower" (padCode, room, scope, from, data), and sends
what the control API tells it: POST /byteRooms/{room}/agents/{pad}/send {"to": uid, "message": text}.
POST /byteRooms {"room", "token", "agents"} opens such a room directly; the shared batch token opens the
account's room this way (sdk_batch_share.py).
"""
import asyncio
import json

from aiohttp import web, WSMsgType

from .phones import PhoneAnswers, PhoneMedia, compact, phone_message

STATE_BAD_TOKEN = -1000
STATE_NO_ROOM = -1004


class ByteRoom:
    def __init__(self, code, token, pad_code, options, media_options, agents=None):
        self.code = code
        self.token = token
        # Every token issued for the room stays good: a batch token request opens the same room again
        # while a phone window may still be joining with the token it was given.
        self.tokens = {token}
        self.pad_code = pad_code
        self.options = options
        self.media_options = media_options
        self.clients = {}   # uid -> WebSocketResponse
        self.media = {}     # subscriber uid -> PhoneMedia sending to it
        self.uplinks = {}   # publisher uid -> PhoneMedia receiving from it
        self.agents = list(agents or [])


class ByteRooms:
    def __init__(self, journal, phone_media_binary=None):
        self.journal = journal
        self.binary = phone_media_binary
        self.rooms = {}
        self.down = {}      # padCode -> Event of a rebooting phone (shared, see service)
        self.relay = None   # media_relay.MediaRelay: rewrites the candidates both ways while it runs
        self.spares = None  # phones.PhoneSpares (shared, see service)

    def open(self, code, token, pad_code, options, media_options=None, agents=None):
        room = self.rooms.get(code)
        if room is None:
            self.rooms[code] = ByteRoom(code, token, pad_code, options or {}, media_options or {}, agents)
        else:
            room.token = token
            room.tokens.add(token)
            room.options = options or {}
            room.media_options = media_options or {}

    def open_group(self, code, token, agents):
        """A group room, or one more token and agents for it: every batch request names the room again."""
        room = self.rooms.get(code)
        if room is None:
            self.rooms[code] = ByteRoom(code, token, None, {}, {}, agents)
            return
        room.token = token
        room.tokens.add(token)
        room.agents.extend(a for a in agents if a not in room.agents)

    async def drop(self, pad):
        """The device reboots: its phone leaves its rooms and its media ends; returns the rooms to rejoin."""
        rooms = [r for r in self.rooms.values() if r.pad_code == pad]
        for room in rooms:
            for uid in list(room.media):
                await self.stop_media(room, uid)
            for ws in list(room.clients.values()):
                await send_frame(ws, {"type": "userLeft", "uid": pad})
        return rooms

    async def rejoin(self, rooms):
        for room in rooms:
            for ws in list(room.clients.values()):
                await _phone_greets(ws, room, rejoin=True)

    async def rewritten(self, side, key, text):
        """A description or candidate as the other side must see it (None: left out)."""
        if self.relay is None:
            return text
        if key == "sdp":
            return await self.relay.rewrite_sdp(side, text)
        return await self.relay.rewrite_candidate(side, text) if text else text

    async def start_media(self, room, uid, ws, media):
        await self.stop_media(room, uid)
        loop = asyncio.get_running_loop()
        last_sent = None

        async def send_in_order(before, frame, key):
            # A candidate's rewrite must not overtake the offer's.
            if before is not None:
                await asyncio.gather(before, return_exceptions=True)
            frame[key] = await self.rewritten("phone", key, frame[key])
            if frame[key] is not None:
                await send_frame(ws, frame)

        def on_signal(key, value):
            nonlocal last_sent
            if key in ("offer", "re_offer"):
                frame, field = {"type": "sdp", "uid": room.pad_code, "sdpType": "offer", "sdp": value.get("sdp", "")}, "sdp"
            elif key == "ice_candidate":
                frame = {"type": "candidate", "uid": room.pad_code, "mlineIndex": value.get("label", 0),
                         "candidate": value.get("candidate", "")}
                field = "candidate"
            else:
                return
            last_sent = loop.create_task(send_in_order(last_sent, frame, field))

        def on_event(phone, event):
            self.journal.record("phone", "phone", padCode=room.pad_code, userId=uid, event=event)

        options = dict(room.media_options, dataChannel=False)
        if not media & 1:
            options["audio"] = False
        phone = PhoneMedia(self.binary, room.pad_code, self.journal, options, on_signal, on_event, self.spares)
        room.media[uid] = phone
        await phone.start()
        phone.command({"cmd": "offer"})

    async def stop_media(self, room, uid):
        phone = room.media.pop(uid, None)
        if phone is None:
            return
        await phone.stop()
        self.journal.record("phone", "phone", padCode=room.pad_code, userId=uid, event={"event": "stopped"})

    async def start_uplink(self, room, uid, ws, sdp):
        """The phone's receiving side for what uid publishes: it answers the publisher's offer."""
        await self.stop_uplink(room, uid)
        loop = asyncio.get_running_loop()

        def on_signal(key, value):
            if key == "answer":
                frame = {"type": "publishAnswer", "sdp": value.get("sdp", "")}
            elif key == "ice_candidate":
                frame = {"type": "publishCandidate", "mlineIndex": value.get("label", 0),
                         "candidate": value.get("candidate", "")}
            else:
                return
            loop.create_task(send_frame(ws, frame))

        def on_event(phone, event):
            self.journal.record("phone", "phone", padCode=room.pad_code, userId=uid, uplink=True, event=event)

        phone = PhoneMedia(self.binary, room.pad_code, self.journal, {"receiveOnly": True}, on_signal, on_event)
        room.uplinks[uid] = phone
        await phone.start()
        phone.handle_signal("offer", {"sdp": sdp})

    async def stop_uplink(self, room, uid):
        phone = room.uplinks.pop(uid, None)
        if phone is not None:
            await phone.stop()

    async def close_all(self):
        for room in self.rooms.values():
            for ws in list(room.clients.values()):
                await ws.close()
            for uid in list(room.media):
                await self.stop_media(room, uid)
            for uid in list(room.uplinks):
                await self.stop_uplink(room, uid)


async def send_frame(ws, frame):
    if not ws.closed:
        await ws.send_str(json.dumps(frame, separators=(",", ":")))


async def json_frames(ws):
    """The JSON object frames a socket receives, in order; anything else is skipped."""
    async for msg in ws:
        if msg.type != WSMsgType.TEXT:
            continue
        try:
            frame = json.loads(msg.data)
        except ValueError:
            continue
        if isinstance(frame, dict):
            yield frame


async def _phone_greets(ws, room, rejoin=False):
    await send_frame(ws, {"type": "userJoined", "uid": room.pad_code})
    width, height = room.options.get("width", 720), room.options.get("height", 1280)
    screen = {"width": width, "height": height, "isVertical": height >= width}
    await send_frame(ws, {"type": "roomMessage", "uid": room.pad_code,
                     "message": phone_message("refreshUiType", compact(screen))})
    await send_frame(ws, {"type": "userPublished", "uid": room.pad_code, "media": 3})
    await send_frame(ws, {"type": "networkQuality", "rtt": room.options.get("rtt", 12),
                     "lost": room.options.get("lost", 0.0)})
    expire = room.options.get("tokenWillExpireMs")
    if expire and not rejoin:
        await asyncio.sleep(expire / 1000.0)
        await send_frame(ws, {"type": "tokenWillExpire"})


def _media(frame):
    media = frame.get("media")
    return media if isinstance(media, int) else 3


def _phone_answers(room, uid, ws, journal):
    """The phone's answers go to the asking client as user messages from the phone."""
    loop = asyncio.get_running_loop()

    def reply(text):
        loop.create_task(send_frame(ws, {"type": "userMessage", "uid": room.pad_code, "message": text}))
        return True

    def command(cmd):
        phone = room.media.get(uid)
        return phone.command(cmd) if phone is not None else False

    return PhoneAnswers(room.pad_code, journal, reply, command, room=True)


async def room_socket(request):
    rooms = request.app["byteRooms"]
    journal = request.app["journal"]
    ws = web.WebSocketResponse(heartbeat=None)
    await ws.prepare(request)
    room, uid, greeter, answers = None, None, None, None
    try:
        async for frame in json_frames(ws):
            kind = frame.get("type")
            # Message texts are journalled as they are: the tests read them back.
            journal.record("byteRoom", "bytertc", event=kind, padCode=room.pad_code if room else None,
                           userId=uid, frame=frame)
            if kind == "join" and room is None:
                code, uid = str(frame.get("room", "")), str(frame.get("uid", ""))
                candidate = rooms.rooms.get(code)
                state = 0
                if candidate is None:
                    state = STATE_NO_ROOM
                elif frame.get("token") not in candidate.tokens:
                    state = STATE_BAD_TOKEN
                await send_frame(ws, {"type": "roomState", "room": code, "uid": uid, "state": state})
                if state != 0:
                    uid = None
                    continue
                room = candidate
                for hostile in room.options.get("framesAfterJoin") or []:
                    await ws.send_str(str(hostile))
                    journal.record("byteRoom", "bytertc", event="hostileFrame", padCode=room.pad_code, userId=uid,
                                   bytes=len(str(hostile)))
                for other in room.clients.values():
                    await send_frame(other, {"type": "userJoined", "uid": uid})
                room.clients[uid] = ws
                if room.agents:
                    for agent in room.agents:
                        await send_frame(ws, {"type": "userJoined", "uid": agent})
                else:
                    greeter = asyncio.get_running_loop().create_task(_phone_greets(ws, room))
                answers = _phone_answers(room, uid, ws, journal)
            elif room is None:
                continue
            elif kind == "leave":
                break
            elif kind == "updateToken":
                room.token = frame.get("token")
                room.tokens.add(room.token)
            elif kind in ("roomMessage", "userMessage"):
                scope = "room" if kind == "roomMessage" else "user"
                targets = [u for u in room.clients if u != uid] if scope == "room" else [frame.get("to")]
                agents = room.agents if scope == "room" else [a for a in room.agents if a == frame.get("to")]
                for agent in agents:
                    journal.record("follower", "bytertc", padCode=agent, room=room.code, scope=scope, **{"from": uid},
                                   data=frame.get("message"))
                for target in targets:
                    if target in room.clients and target != uid:
                        await send_frame(room.clients[target], {"type": kind, "uid": uid, "message": frame.get("message")})
                await send_frame(ws, {"type": "sendResult", "scope": scope, "id": frame.get("id"), "error": 0})
                if scope == "user" and frame.get("to") == room.pad_code:
                    answers.answer(str(frame.get("message") or ""))
            elif kind == "subscribe" and frame.get("uid") == room.pad_code and _media(frame) & 2 and rooms.binary:
                if room.pad_code not in rooms.down:
                    await rooms.start_media(room, uid, ws, _media(frame))
            elif kind == "unsubscribe" and frame.get("uid") == room.pad_code:
                await rooms.stop_media(room, uid)
            elif kind in ("answer", "candidate") and frame.get("to") == room.pad_code and uid in room.media:
                phone = room.media[uid]
                if kind == "answer":
                    sdp = await rooms.rewritten("client", "sdp", str(frame.get("sdp", "")))
                    phone.handle_signal("answer", {"sdp": sdp})
                else:
                    candidate = await rooms.rewritten("client", "candidate", str(frame.get("candidate", "")))
                    if candidate is not None:
                        phone.handle_signal("ice_candidate", {"id": frame.get("mlineIndex", 0), "candidate": candidate})
            elif kind == "publishOffer" and rooms.binary:
                await rooms.start_uplink(room, uid, ws, str(frame.get("sdp", "")))
            elif kind == "publishCandidate" and uid in room.uplinks:
                room.uplinks[uid].handle_signal("ice_candidate", {"id": frame.get("mlineIndex", 0),
                                                                  "candidate": str(frame.get("candidate", ""))})
    finally:
        if greeter is not None:
            greeter.cancel()
        if room is not None:
            await rooms.stop_media(room, uid)
            await rooms.stop_uplink(room, uid)
        if room is not None and room.clients.get(uid) is ws:
            del room.clients[uid]
            for other in room.clients.values():
                await send_frame(other, {"type": "userLeft", "uid": uid})
    return ws


async def agent_send(request):
    """A group room's agent sends a user message to one member."""
    room = request.app["byteRooms"].rooms.get(request.match_info["room"])
    pad = request.match_info["pad"]
    if room is None or pad not in room.agents:
        return web.json_response({"error": "no such agent"}, status=404)
    body = await request.json()
    ws = room.clients.get(str(body.get("to", "")))
    if ws is None:
        return web.json_response({"sent": False})
    await send_frame(ws, {"type": "userMessage", "uid": pad, "message": body.get("message", "")})
    return web.json_response({"sent": True})


async def group_room_open(request):
    body = await request.json()
    request.app["byteRooms"].open(str(body["room"]), str(body["token"]), None, {}, agents=body.get("agents", []))
    return web.json_response({"opened": True})


def routes():
    return [("GET", "/bytertc/room", room_socket)]


def control_routes():
    return [("POST", "/byteRooms", group_room_open), ("POST", "/byteRooms/{room}/agents/{pad}/send", agent_send)]
