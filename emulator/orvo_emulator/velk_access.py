"""Cloud-rendering access service: /play, /group/play and /streams/play.

Instances are served unless marked busy (control `PUT /velk/instances/{id}` with {"busy": true}).
The reply is flat: {"Code", "Message", "AppId", "ServerSession" | "ServerSessions", "GroupControlId",
"FailedInstances"}; each server session is Base64 of a JSON record holding the answer SDP.
"""
import base64
import json
import secrets

from aiohttp import web

CODE_OK = 0
CODE_UNAUTHORIZED = 40001
CODE_BAD_REQUEST = 40002
CODE_INSTANCE_BUSY = 40003
APP_ID = 1300000001

# Stands in for the answerer's SDP until a media peer answers the offer.
_PLACEHOLDER_SDP = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n"


def _members(code, message, **members):
    body = {"Code": code, "Message": message}
    body.update(members)
    return body


def _server_session(request_id, instance_ids):
    record = {"sdp": _PLACEHOLDER_SDP, "request_id": request_id, "server_ip": "127.0.0.1",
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


def play_result(state, body, bearer):
    """The reply members of a single access, for HTTP and the accelerator alike."""
    if body is None or not isinstance(body.get("AndroidInstanceId"), str):
        return _members(CODE_BAD_REQUEST, "bad request")
    if not bearer or bearer != body.get("Token"):
        return _members(CODE_UNAUTHORIZED, "unauthorized")
    instance = body["AndroidInstanceId"]
    if instance in state.velk_busy:
        return _members(CODE_INSTANCE_BUSY, "instance busy")
    return _members(CODE_OK, "success", AppId=APP_ID, FailedInstances=[],
                    ServerSession=_server_session(str(body.get("RequestID", "")), [instance]))


def group_play_result(state, body, bearer):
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
    return _members(CODE_OK, "success", AppId=APP_ID, FailedInstances=failed,
                    GroupControlId="gc-" + secrets.token_hex(6),
                    ServerSessions=[_server_session(str(body.get("RequestID", "")), served)])


async def play(request):
    return web.json_response(play_result(request.app["state"], await _body(request), _bearer(request)))


async def group_play(request):
    return web.json_response(group_play_result(request.app["state"], await _body(request),
                                               _bearer(request)))


async def set_instance(request):
    body = await _body(request) or {}
    busy = request.app["state"].velk_busy
    if body.get("busy"):
        busy.add(request.match_info["id"])
    else:
        busy.discard(request.match_info["id"])
    return web.json_response({"busy": sorted(busy)})


def routes():
    return [("POST", "/play", play), ("POST", "/group/play", group_play),
            ("POST", "/streams/play", group_play)]


def control_routes():
    return [("PUT", "/velk/instances/{id}", set_instance)]
