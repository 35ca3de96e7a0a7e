"""Cloud-rendering access service: /play, /group/play and /streams/play.

Instances are served unless marked busy (control `PUT /velk/instances/{id}` with {"busy": true}).
The reply is flat: {"Code", "Message", "AppId", "ServerSession" | "ServerSessions", "GroupControlId",
"FailedInstances"}; each server session is Base64 of a JSON record holding the answer SDP.
A client session that carries an offer is answered by the media answerer (velk_media.py), which then
streams every served instance (a group access: as many as the offer has video sections, the master first,
and the master's input reaches the instances of its sync list) at no more than the frame rate and size of the
client session's "streamProfile"; without an offer the record holds a placeholder SDP.
"""
import base64
import json
import secrets

from aiohttp import web

CODE_OK = 0
CODE_UNAUTHORIZED = 40001
CODE_BAD_REQUEST = 40002
CODE_INSTANCE_BUSY = 40003
CODE_MEDIA_FAILED = 50001
APP_ID = 1300000001

# Stands in for the answerer's SDP until a media peer answers the offer.
_PLACEHOLDER_SDP = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n"


def _members(code, message, **members):
    body = {"Code": code, "Message": message}
    body.update(members)
    return body


def _record_of(client_session):
    """The decoded offer record of a Base64 client session, or None."""
    if not isinstance(client_session, str):
        return None
    try:
        record = json.loads(base64.b64decode(client_session, validate=True))
    except (ValueError, TypeError):
        return None
    return record if isinstance(record, dict) and record.get("type") == "offer" else None


def _offer_of(client_session):
    """The offer SDP inside a Base64 client session, or None."""
    sdp = (_record_of(client_session) or {}).get("sdp")
    return sdp if isinstance(sdp, str) and sdp.startswith("v=0") else None


def _profile_of(client_session):
    """The stream profile the client asks its phones for ({} when it names none)."""
    profile = (_record_of(client_session) or {}).get("streamProfile")
    return profile if isinstance(profile, dict) else {}


def _video_sections(offer):
    return sum(1 for line in offer.replace("\r\n", "\n").split("\n") if line.startswith("m=video"))


async def _answer_sdp(media, client_session, instance_ids, group=None):
    """The answer for the request's offer; the placeholder when there is no offer; None on failure.
    The answer streams as many instances as the offer has video sections, in request order; a group's
    other instances are reached through the master's input (`group`: every instance of the group)."""
    offer = _offer_of(client_session)
    if offer is None:
        return _PLACEHOLDER_SDP
    streamed = instance_ids[:_video_sections(offer)] if group else instance_ids
    _, sdp = await media.answer(offer, streamed or instance_ids[:1], group, _profile_of(client_session))
    return sdp


def _server_session(request_id, instance_ids, sdp=_PLACEHOLDER_SDP):
    record = {"sdp": sdp, "request_id": request_id, "server_ip": "127.0.0.1", "zone": "emu",
              "game_id": ",".join(instance_ids), "app_id": APP_ID,
              "metric_key": "mk" + secrets.token_hex(8)}
    return base64.b64encode(json.dumps(record, separators=(",", ":")).encode()).decode()


async def _body(request):
    try:
        body = json.loads(await request.read())
    except ValueError:
        return None
    return body if isinstance(body, dict) else None


def _bearer(request):
    value = request.headers.get("Authorization", "")
    return value[len("Bearer "):] if value.startswith("Bearer ") else None


async def play_result(state, media, body, bearer):
    """The reply members of a single access, for HTTP and the accelerator alike."""
    if body is None or not isinstance(body.get("AndroidInstanceId"), str):
        return _members(CODE_BAD_REQUEST, "bad request")
    if not bearer or bearer != body.get("Token"):
        return _members(CODE_UNAUTHORIZED, "unauthorized")
    instance = body["AndroidInstanceId"]
    if instance in state.velk_busy:
        return _members(CODE_INSTANCE_BUSY, "instance busy")
    sdp = await _answer_sdp(media, body.get("ClientSession"), [instance])
    if sdp is None:
        return _members(CODE_MEDIA_FAILED, "media server failed")
    return _members(CODE_OK, "success", AppId=APP_ID, FailedInstances=[],
                    ServerSession=_server_session(str(body.get("RequestID", "")), [instance], sdp))


async def group_play_result(state, media, body, bearer, group=False):
    """The reply members of a group access (group control: the first instance is the master whose input
    the group follows) or of a multi-stream access."""
    infos = body.get("TokenInfos") if body else None
    if not isinstance(infos, list) or not all(isinstance(i, dict) for i in infos):
        return _members(CODE_BAD_REQUEST, "bad request")
    if not bearer:
        return _members(CODE_UNAUTHORIZED, "unauthorized")
    ids = [str(i.get("AndroidInstanceId", "")) for i in infos if i.get("Token")]
    served = [i for i in ids if i not in state.velk_busy]
    failed = [i for i in ids if i in state.velk_busy]
    if not served:
        return _members(CODE_INSTANCE_BUSY, "instance busy", FailedInstances=failed)
    sessions = body.get("ClientSessions")
    client_session = sessions[0] if isinstance(sessions, list) and sessions else None
    sdp = await _answer_sdp(media, client_session, served, served if group else None)
    if sdp is None:
        return _members(CODE_MEDIA_FAILED, "media server failed")
    return _members(CODE_OK, "success", AppId=APP_ID, FailedInstances=failed,
                    GroupControlId="gc-" + secrets.token_hex(6),
                    ServerSessions=[_server_session(str(body.get("RequestID", "")), served, sdp)])


async def play(request):
    return web.json_response(await play_result(request.app["state"], request.app["velkMedia"],
                                               await _body(request), _bearer(request)))


async def group_play(request):
    return web.json_response(await group_play_result(request.app["state"], request.app["velkMedia"],
                                                     await _body(request), _bearer(request),
                                                     group=request.path == "/group/play"))


async def set_instance(request):
    body = await _body(request) or {}
    busy = request.app["state"].velk_busy
    if body.get("busy"):
        busy.add(request.match_info["id"])
    else:
        busy.discard(request.match_info["id"])
    return web.json_response({"busy": sorted(busy)})


async def configure_answerer(request):
    """{"udpTransCode": int | null}: how port requests on "ack" are answered (null: not at all);
    {"videoCodec": "H264" | "H265"}: the codec of later sessions' video (H.265 only when offered);
    {"switchMode", "rtpDrop", "videoOff", "videoSize", "fps", "pattern"}: switch answers and the media of later sessions;
    {"iceFail": bool}: later answers carry ICE credentials that nothing holds, so the client's ICE fails;
    {"ackDelayMs": int}: "ack" envelopes are answered that many milliseconds late."""
    body = await _body(request) or {}
    settings = {}
    if "udpTransCode" in body:
        code = body["udpTransCode"]
        settings["udpTransCode"] = code if isinstance(code, int) and not isinstance(code, bool) else None
    if body.get("videoCodec") in ("H264", "H265"):
        settings["videoCodec"] = body["videoCodec"]
    for name in ("switchMode", "rtpDrop", "videoOff", "videoSize", "fps", "pattern", "iceFail", "ackDelayMs"):
        if name in body:
            settings[name] = body[name]
    await request.app["velkMedia"].configure(settings)
    return web.json_response(settings)


async def send_to_session(request):
    """{"label", "text"}: the answerer of media session {session} sends a text on that channel."""
    body = await _body(request) or {}
    ok = request.app["velkMedia"].send(request.match_info["session"], str(body.get("label", "")),
                                       str(body.get("text", "")))
    return web.json_response({"queued": ok})


async def run_session_script(request):
    """{"steps": [{"label", "text", "delayMs"}]}: the answerer of media session {session} pushes them in order."""
    body = await _body(request) or {}
    ok = request.app["velkMedia"].script(request.match_info["session"], body.get("steps"))
    return web.json_response({"queued": ok})


async def close_session_channel(request):
    """{"label"}: the answerer of media session {session} closes that channel."""
    body = await _body(request) or {}
    ok = request.app["velkMedia"].close_channel(request.match_info["session"], str(body.get("label", "")))
    return web.json_response({"queued": ok})


def routes():
    return [("POST", "/play", play), ("POST", "/group/play", group_play),
            ("POST", "/streams/play", group_play)]


def control_routes():
    return [("PUT", "/velk/instances/{id}", set_instance), ("PUT", "/velk/answerer", configure_answerer),
            ("POST", "/velk/sessions/{session}/send", send_to_session),
            ("POST", "/velk/sessions/{session}/script", run_session_script),
            ("POST", "/velk/sessions/{session}/close-channel", close_session_channel)]
