"""SDK host: room tokens per device and the RTC monitor report."""
import base64
import json
import secrets
import time

from . import aes_text, envelope
from .rest_common import json_body

RUNNING = (100, 101)
VELK_APP_ID = 1300000001


def _compact(value):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False)


def room_credentials(request, device, phone_media, user_id=0):
    """A new room of the device's stream type and what the SDK needs to join it; a stream-type-2 phone
    streams with the given phone-media options."""
    state = request.app["state"]
    pad = device["padCode"]
    stream_type = int(device.get("streamType", 2))
    room_code = "room-" + pad
    room_token = "rt" + secrets.token_hex(16)
    data = {"streamType": stream_type, "roomToken": room_token, "roomCode": room_code,
            "appId": state.setting("rtcAppId", "emu-app"), "padCode": pad}
    if stream_type == 1:
        request.app["byteRooms"].open(room_code, room_token, pad, device.get("byteRoom", {}), phone_media)
    elif stream_type == 2:
        request.app["rooms"].open(room_token, pad, phone_media)
        servers = state.setting("iceServers", {"stuns": [], "turns": []})
        data["signalServer"] = aes_text.encrypt(request.app["addresses"]["signalling"], pad)
        data["stuns"] = aes_text.encrypt(_compact(servers.get("stuns", [])), pad)
        data["turns"] = aes_text.encrypt(_compact(servers.get("turns", [])), pad)
    elif stream_type == 4:
        # The Vorn credential: the signalling and media edge of this emulator and, as the service names it,
        # the data room of an event sync the phone leads (a phone's own legs join the phone's room whatever
        # `room_id` says). The device option `vornDataRoom` false names the phone's own room instead: a
        # service that gives a master no data room of its own.
        now_ms = int(time.time() * 1000)
        # Reached over plain HTTP (the program's tests), the Vorn service is given the same way.
        vorn = request.app["addresses"]["vornHttp" if request.scheme == "http" else "vorn"]
        access = {"base_url": vorn, "token": "vt-" + secrets.token_hex(8),
                  "refresh_token": "vr-" + secrets.token_hex(8), "expires_at": now_ms + 86_400_000,
                  "refresh_expires_at": now_ms + 7 * 86_400_000, "room_id": "dr-" + pad if device.get("vornDataRoom", True) else pad,
                  "uid": "u%d-%s" % (user_id, secrets.token_hex(4))}
        # Device options for tests of hostile replies: `vornAccess` (members put over the real ones) and
        # `vornAccessText` (the whole document, as it is); journalled as kind "hostile".
        access.update(device.get("vornAccess") or {})
        text = device.get("vornAccessText")
        document = text if isinstance(text, str) else _compact(access)
        if device.get("vornAccess") or isinstance(text, str):
            request.app["journal"].record("hostile", "sdk", padCode=pad, what="accessInfo", bytes=len(document))
        data["accessInfo"] = base64.b64encode(document.encode()).decode()
    elif stream_type == 3:
        data.update(velk_credentials(request, [pad]))
    return data


def velk_credentials(request, pads):
    """The cloud-rendering token and access information of phones: the token starts with the
    application id and "_"; the access information (Base64 JSON) names this emulator's access service
    for the phones and their operator."""
    addresses = request.app["addresses"]
    plain = request.scheme == "http"
    group = {"WebRTCAddress": addresses["velkHttp" if plain else "velk"],
             "OperatorAddress": addresses["velkOperatorHttp" if plain else "velkOperator"],
             "Zone": "emu", "Timestamp": int(time.time()), "SecretId": "sid-" + secrets.token_hex(4),
             "AppId": VELK_APP_ID, "InstanceIds": list(pads),
             "Instances": [{"Id": pad, "IP": "127.0.0.1", "Sign": secrets.token_hex(8)} for pad in pads]}
    return {"roomToken": "%d_%s" % (VELK_APP_ID, secrets.token_hex(16)),
            "accessInfo": base64.b64encode(_compact({"AccessInfo": [group]}).encode()).decode()}


async def apply_token(request):
    state = request.app["state"]
    user_id = state.session_tokens.get(request.headers.get("token", ""))
    if user_id is None:
        return envelope.token_expired()
    body = await json_body(request)
    device = state.device(str(body.get("padCode", "")))
    if device is None or not any(d is device for d in state.devices_of(user_id)):
        return envelope.fail(2030, "云机不存在或无权限")
    if device["status"] != 1 or device["cvmStatus"] not in RUNNING:
        return envelope.fail(2031, "云机未运行")
    data = room_credentials(request, device, device.get("phoneMedia", {}), user_id)
    data["expire"] = body.get("expire", 0)
    return envelope.reply(data)


async def rtc_monitor(request):
    """Records each report as a journal entry of kind "rtcMonitor" with the parsed report."""
    raw = await request.read()
    try:
        report = json.loads(raw.decode("utf-8"))
    except (UnicodeDecodeError, ValueError):
        report = None
    pad = report.get("padCode") if isinstance(report, dict) else None
    request.app["journal"].record("rtcMonitor", "event", path=request.path, padCode=pad, report=report,
                                  body=raw.decode("utf-8", "replace"))
    return envelope.reply(None)


async def event_save(request):
    """Traffic events of the batch preview (first frame or its time-out); the journal keeps the request."""
    return envelope.reply(None)


def routes():
    return [("POST", "/rtc/open/room/applyToken", apply_token), ("POST", "/event/open/info/save", event_save)]


def event_routes():
    return [("POST", "/traffic-info/open/traffic/rtcMonitor", rtc_monitor)]
