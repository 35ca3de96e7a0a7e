"""Vorn HTTP signalling: session create and teardown, batched creates, token refresh.

Scenarios (control API `PUT /vorn/scenario`, merged into the current one):
  admission   {"status", "body", "retryAfter", "times"} answers session creates with a
              rejection (`times` absent: every create)
  batch       "ok" | "plain" (uncompressed reply) | "bomb" (a reply that inflates past 64 MiB)
              | "reversed" (results in reverse order)
  batchReply  a JSON value sent gzipped as the batch reply instead of the real results
  reportAck   "immediate" (the default) | "never": whether the media edge answers a leg's statistics
              report ("__rtc_report_seq" in a broadcast frame) with an "rtcReportAck" frame (`report_ack`)
  answerSdp   a text the session creates answer with instead of the media edge's answer (journal kind
              "hostile", what "answer")
  stun        "ok" (the default) | "silent": the edge's STUN responder (`vorn_stun.py`, address
              "vornStun") answers binding requests or stays silent
  unreachable true: the media edge answers and holds the session, but the leg and the edge never reach
              each other (the offer's candidates are kept from the edge, the answer's point at a dead port)
  delete_delay_ms  n: a session delete is carried out at once but answered only n ms later
`DELETE /vorn/scenario` restores the defaults; `GET /vorn/sessions` lists live sessions;
`GET /vorn/edge` the media edge's processes ({"pid", "sessions"} each);
`GET /vorn/reports` the statistics reports seen and acknowledged, each with the session that carried
it; `GET /vorn/stun` the verified binding requests.

A create whose offer is a real SDP is answered by the media edge (`vorn_edge.py`), which then streams the
room's phone; the device option `vornEdge` ({"width", "height", "lossyBig"}) shapes it. `POST
/vorn/edge/{room}` sends a command to the room's latest edge session: {"cmd": "kill"} (media dies without a
goodbye), {"cmd": "silent", "on": true} (the control channel stops talking), {"cmd": "send", "text": frame},
{"cmd": "flood", "text": frame, "count": n} (the same frame n times; journalled "flooded" when sent),
{"cmd": "lossy", "track": "big", "probability": p} (the network to the leg drops that share of the tier's packets).
A room that is no phone's can be an event-sync group's data room (`vorn_data_room.py`).
"""
import asyncio
import gzip
import itertools
import json
import secrets
import threading
import zlib
from urllib.parse import parse_qs, quote

from aiohttp import web

# The batch request is inflated at most this far: the client never sends more.
_BATCH_INFLATE_CAP = 64 * 1024 * 1024


class VornState:
    def __init__(self, edge=None, data_rooms=None):
        self.edge = edge
        self._lock = threading.Lock()
        self._ids = itertools.count(1)
        self.scenario = {}
        self.sessions = {}
        self.reports = []  # {"seq", "acked", "session"} per statistics report seen on a control channel
        self.stun = None  # the STUN responder, once started
        if edge is not None:
            edge.ended = self.close_session
            edge.reply = lambda text, room, session: report_ack(self, text, session) or (
                data_rooms.answer(room, text) if data_rooms is not None else None)

    def take_admission(self):
        with self._lock:
            rule = self.scenario.get("admission")
            if not rule:
                return None
            times = rule.get("times")
            if times is not None:
                if times <= 0:
                    return None
                rule["times"] = times - 1
            return dict(rule)

    def open_session(self, room, uid):
        with self._lock:
            session_id = f"s{next(self._ids)}"
            self.sessions[session_id] = {"room": room, "uid": uid}
            return session_id

    def close_session(self, session_id):
        with self._lock:
            return self.sessions.pop(session_id, None) is not None


def report_ack(state, frame_text, session=None):
    """The "rtcReportAck" frame text that answers a leg's control-channel frame, or None.

    Only a broadcast frame whose payload is a statistics report with an unsigned "__rtc_report_seq"
    is answered, and only while the scenario's `reportAck` is not "never"."""
    try:
        frame = json.loads(frame_text)
    except ValueError:
        return None
    if not isinstance(frame, dict) or frame.get("kind") != "broadcast":
        return None
    payload = frame.get("payload")
    if isinstance(payload, str):
        try:
            payload = json.loads(payload)
        except ValueError:
            return None
    seq = payload.get("__rtc_report_seq") if isinstance(payload, dict) else None
    if not isinstance(seq, int) or isinstance(seq, bool) or seq < 0:
        return None
    with state._lock:
        acked = state.scenario.get("reportAck", "immediate") != "never"
        state.reports.append({"seq": seq, "acked": acked, "session": session})
    if not acked:
        return None
    return json.dumps({"kind": "rtcReportAck", "payload": {"seq": seq}}, separators=(",", ":"))


def _answer(offer):
    # A recognisable answer: the tests only need it carried back unchanged.
    return "v=0\r\ns=vorn-answer\r\na=x-offer-bytes:%d\r\n" % len(offer)


def _real_offer(offer):
    return offer.startswith("v=") and "\nm=" in offer


# Nothing answers on the discard port, so checks sent there go nowhere.
_DEAD_PORT = "9"


def _without_candidates(sdp):
    return "".join(line for line in sdp.splitlines(True) if not line.startswith("a=candidate:"))


def _dead_candidates(sdp):
    out = []
    for line in sdp.splitlines(True):
        fields = line.split(" ")
        if line.startswith("a=candidate:") and len(fields) > 5:
            fields[5] = _DEAD_PORT
            line = " ".join(fields)
        out.append(line)
    return "".join(out)


async def _edge_answer(request, state, session_id, room, offer, tracks):
    """The media edge's answer to a real offer; the recognisable stand-in for any other text."""
    if state.edge is None or not _real_offer(offer):
        return _answer(offer)
    device = request.app["state"].device(room) or {}
    options = dict(device.get("vornEdge", {}), tracks=tracks)
    unreachable = state.scenario.get("unreachable") is True
    if unreachable:
        offer = _without_candidates(offer)
    answer = await state.edge.answer(session_id, room, offer, options)
    return _dead_candidates(answer) if unreachable and answer is not None else answer


def _created(request, state, room, uid, offer, via):
    session_id = state.open_session(room, uid)
    # Which request made each session, to hold against the deletes the journal shows.
    request.app["journal"].record("vornSession", "vorn", padCode=room, session=session_id, via=via)
    base = request.app["addresses"].get("vorn", "")
    return session_id, f"{base}/session/{quote(room, safe='')}/{session_id}"


async def session_create(request):
    state = request.app["vorn"]
    if not request.headers.get("Authorization", "").startswith("Bearer "):
        return web.Response(status=401, text="missing bearer token")
    rule = state.take_admission()
    if rule is not None:
        headers = {}
        if rule.get("retryAfter") is not None:
            headers["Retry-After"] = str(rule["retryAfter"])
        return web.Response(status=int(rule.get("status", 503)), headers=headers,
                            text=rule.get("body", '{"error":"control_queue_full"}'),
                            content_type="application/json")
    room, uid = request.match_info["room"], request.match_info["uid"]
    offer = (await request.read()).decode("utf-8", "replace")
    session_id, location = _created(request, state, room, uid, offer, "single")
    answer = state.scenario.get("answerSdp")
    if isinstance(answer, str):
        request.app["journal"].record("hostile", "vorn", padCode=room, what="answer", bytes=len(answer))
    else:
        answer = await _edge_answer(request, state, session_id, room, offer, request.query.get("tracks", ""))
    if answer is None:
        state.close_session(session_id)
        return web.Response(status=502, text='{"error":"edge_unavailable"}', content_type="application/json")
    return web.Response(status=201, text=answer, content_type="application/sdp",
                        headers={"Location": location, "X-RTC-Session-Id": session_id,
                                 "X-RTC-Tracks": request.query.get("tracks", ""),
                                 "EO-Log-Uuid": "log-" + session_id})


async def session_delete(request):
    state = request.app["vorn"]
    closed = state.close_session(request.match_info["session"])
    if closed and state.edge is not None:
        state.edge.close(request.match_info["session"])
    delay_ms = state.scenario.get("delete_delay_ms", 0)
    if isinstance(delay_ms, (int, float)) and delay_ms > 0:
        await asyncio.sleep(delay_ms / 1000)
    return web.Response(status=200 if closed else 404, text="")


def _inflate(raw):
    inflater = zlib.decompressobj(47)
    out = inflater.decompress(raw, _BATCH_INFLATE_CAP)
    if inflater.unconsumed_tail or not inflater.eof:
        raise ValueError("batch body not a complete gzip stream")
    return out


def _bomb():
    # 80 MiB of zeros compress to about 80 KiB.
    compressor = zlib.compressobj(9, zlib.DEFLATED, 31)
    chunk = bytes(1024 * 1024)
    parts = [compressor.compress(chunk) for _ in range(80)]
    parts.append(compressor.flush())
    return b"".join(parts)


async def session_batch(request):
    state = request.app["vorn"]
    try:
        body = json.loads(_inflate(await request.read()))
        sessions = body["sessions"]
    except (ValueError, KeyError, TypeError, zlib.error):
        return web.Response(status=400, text="bad batch body")
    mode = state.scenario.get("batch", "ok")
    if "batchReply" in state.scenario:
        return web.Response(status=200, body=gzip.compress(json.dumps(state.scenario["batchReply"]).encode()),
                            content_type="application/octet-stream")
    if mode == "bomb":
        return web.Response(status=200, body=_bomb(), content_type="application/octet-stream")
    async def one(index, item):
        room, _, uid = str(item.get("resource_id", "")).partition("/")
        if not item.get("token"):
            return {"index": index, "status": 401, "ok": False, "error": "missing token"}
        session_id, location = _created(request, state, room, uid, item.get("offer", ""), "batch")
        tracks = parse_qs(str(item.get("query", ""))).get("tracks", [""])[0]
        answer = await _edge_answer(request, state, session_id, room, item.get("offer", ""), tracks)
        if answer is None:
            state.close_session(session_id)
            return {"index": index, "status": 502, "ok": False, "error": "edge_unavailable"}
        return {"index": index, "status": 201, "ok": True, "answer": answer, "location": location,
                "session_id": session_id}

    # The edge answers the batch's offers side by side.
    results = list(await asyncio.gather(*(one(index, item) for index, item in enumerate(sessions))))
    if mode == "reversed":
        results.reverse()
    reply = json.dumps({"results": results}, separators=(",", ":")).encode()
    payload = reply if mode == "plain" else gzip.compress(reply)
    return web.Response(status=200, body=payload, content_type="application/octet-stream",
                        headers={"EO-Log-Uuid": "batch-log"})


async def token_refresh(request):
    try:
        body = json.loads(await request.read())
    except ValueError:
        return web.Response(status=400, text="not json")
    if not isinstance(body, dict) or not body.get("refresh_token"):
        return web.Response(status=401, text="no refresh token")
    return web.json_response({"token": "vt-" + secrets.token_hex(8), "expires_at": 4102444800000})


def routes():
    return [("POST", "/session/batch", session_batch),
            ("POST", "/session/{room}/{uid}", session_create),
            ("DELETE", "/session/{room}/{session}", session_delete),
            ("POST", "/api/v1/manager/auth/refresh", token_refresh)]


async def scenario_put(request):
    state = request.app["vorn"]
    update = await request.json()
    with state._lock:
        state.scenario.update(update)
        current = dict(state.scenario)
    return web.json_response(current)


async def scenario_clear(request):
    state = request.app["vorn"]
    with state._lock:
        state.scenario.clear()
    return web.json_response({})


async def sessions_get(request):
    state = request.app["vorn"]
    with state._lock:
        return web.json_response(dict(state.sessions))


async def edge_get(request):
    edge = request.app["vorn"].edge
    return web.json_response(edge.holdings() if edge is not None else [])


async def reports_get(request):
    state = request.app["vorn"]
    with state._lock:
        return web.json_response(list(state.reports))


async def stun_get(request):
    stun = request.app["vorn"].stun
    return web.json_response(stun.counts() if stun else {"requests": 0})


async def edge_command(request):
    state = request.app["vorn"]
    command = await request.json()
    known = ("kill", "silent", "send", "flood", "lossy")
    if state.edge is None or not isinstance(command, dict) or command.get("cmd") not in known:
        return web.Response(status=400, text="unknown edge command")
    if not state.edge.for_room(request.match_info["room"], command):
        return web.Response(status=404, text="no edge session for this room")
    return web.json_response({"ok": True})


def control_routes():
    return [("PUT", "/vorn/scenario", scenario_put), ("DELETE", "/vorn/scenario", scenario_clear),
            ("GET", "/vorn/sessions", sessions_get), ("GET", "/vorn/edge", edge_get),
            ("GET", "/vorn/reports", reports_get),
            ("GET", "/vorn/stun", stun_get), ("POST", "/vorn/edge/{room}", edge_command)]
