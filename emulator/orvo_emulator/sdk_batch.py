"""SDK host: room credentials of many phones in one request (the batch preview).

POST /rtc/open/room/sdk/batchApplyToken, header token, body {userId, terminal, uuid, expire,
pushPublicStream, pads: [{padCode, videoStream: {resolution, frameRate, bitrate}}]}.
Reply data: one item per known, running phone of the account, in request order (others are left
out), with the fields of its stream type. A stream-type-2 phone gets a room whose phone streams the
asked level: the small-stream codes map to its picture size and rate, and it runs light (no sound,
one encoder thread), so hundreds of them fit on one machine. A stream-type-1 phone pushes its public
stream at the asked level from then on.

POST /rtc/open/room/applyToken/batch (the Vorn batch), header token, body {pads: [{padCode, videoStream}],
uuid, userId, expire, sdkTerminal, streamVersion}. Reply data: one item per requested pad, in request order:
{padCode, ok, errorCode, errorMsg, streamType, data: {streamType, appId, roomCode, roomToken, accessInfo}};
a pad that is not the account's or not running has ok false (2030, 2031).
"""
from . import envelope, sdk_host
from .rest_common import json_body

# the service's small-stream level codes
RESOLUTIONS = {7: (144, 256), 8: (216, 384), 9: (288, 512), 10: (360, 640), 11: (480, 848), 12: (540, 960),
               13: (600, 1024), 14: (480, 1280), 15: (720, 1280), 16: (720, 1920), 17: (1080, 1920),
               18: (1440, 1920), 19: (1600, 2560), 20: (2880, 1080)}
FRAME_RATES = {1: 20, 2: 25, 3: 30, 4: 60, 5: 1, 6: 5, 7: 10, 8: 15, 9: 2}


def preview_media(device_options, level):
    """phone-media options of a previewed phone: the device's own, with the asked level on top."""
    options = dict(device_options or {})
    options.setdefault("light", True)
    if not isinstance(level, dict):
        return options
    size = RESOLUTIONS.get(level.get("resolution"))
    if size is not None:
        options["width"], options["height"] = size
    fps = FRAME_RATES.get(level.get("frameRate"))
    if fps is not None:
        options["fps"] = fps
    return options


def _item(request, device, level):
    item = sdk_host.room_credentials(request, device, preview_media(device.get("phoneMedia"), level))
    item.update({"videoCodec": "h264", "reportSdkLog": False})
    return item


async def read_request(request):
    """The account's user id and the requested pad entries, or the reply that refuses the request."""
    state = request.app["state"]
    user_id = state.session_tokens.get(request.headers.get("token", ""))
    if user_id is None:
        return None, None, envelope.token_expired()
    body = await json_body(request)
    pads = body.get("pads") if isinstance(body, dict) else None
    if not isinstance(pads, list):
        return None, None, envelope.fail(400, "pads missing")
    return user_id, pads, None


async def batch_apply_token(request):
    state = request.app["state"]
    user_id, pads, refused = await read_request(request)
    if refused is not None:
        return refused
    own = {id(d) for d in state.devices_of(user_id)}
    items = []
    for entry in pads:
        if not isinstance(entry, dict):
            continue
        device = state.device(str(entry.get("padCode", "")))
        if device is None or id(device) not in own:
            continue
        if device["status"] != 1 or device["cvmStatus"] not in sdk_host.RUNNING:
            continue
        if int(device.get("streamType", 2)) == 1 and isinstance(entry.get("videoStream"), dict):
            # its public stream is pushed at the asked level
            request.app["publicStreams"].levels[device["padCode"]] = entry["videoStream"]
        items.append(_item(request, device, entry.get("videoStream")))
    return envelope.reply(items)


def routes():
    return [("POST", "/rtc/open/room/sdk/batchApplyToken", batch_apply_token),
            ("POST", "/rtc/open/room/applyToken/batch", apply_token_batch)]


async def apply_token_batch(request):
    state = request.app["state"]
    user_id, pads, refused = await read_request(request)
    if refused is not None:
        return refused
    own = {id(d) for d in state.devices_of(user_id)}
    items = []
    for entry in pads:
        pad = str(entry.get("padCode", "")) if isinstance(entry, dict) else ""
        device = state.device(pad)
        item = {"padCode": pad, "ok": False, "errorCode": None, "errorMsg": None, "streamType": None, "data": None}
        if device is None or id(device) not in own:
            item.update(errorCode=2030, errorMsg="云机不存在或无权限")
        elif device["status"] != 1 or device["cvmStatus"] not in sdk_host.RUNNING:
            item.update(errorCode=2031, errorMsg="云机未运行")
        else:
            data = sdk_host.room_credentials(request, device, preview_media(device.get("phoneMedia"),
                                                                           entry.get("videoStream")), user_id)
            item.update(ok=True, streamType=data["streamType"],
                        data={key: data.get(key) for key in ("streamType", "appId", "roomCode", "roomToken",
                                                             "accessInfo")})
        items.append(item)
    return envelope.reply(items)
