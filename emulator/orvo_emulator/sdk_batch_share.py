"""SDK host: the mixed batch router's one token request for the phones of every stream type.

POST /rtc/open/room/sdk/share/batchApplyToken, headers token and Authorization, body {userId, terminal,
streamVersion, uuid, expire, pushPublicStream, pads: [{padCode, videoStream}]}.
Reply data: token groups {padCodes, token: {streamType, roomToken, roomCode, appId, accessInfo, requestId}},
one a stream type in the order of its first pad, together naming every requested pad once. Stream types 2
and 4 carry only the type (their batches ask for their own rooms); type 1 names the account's shared ByteRTC
room, which is opened as a group room (byte_rooms.py) with the group's phones as its agents, type 3 a
cloud-rendering token with the access information of all its phones; a pad the account does not own is in a
group of stream type 0.
"""
import secrets

from . import envelope, sdk_batch, sdk_host


def _token(request, stream_type, user_id, pads):
    state = request.app["state"]
    token = {"streamType": stream_type, "roomToken": None, "roomCode": None, "appId": None, "accessInfo": None,
             "requestId": "req-" + secrets.token_hex(6)}
    if stream_type == 1:
        token.update(roomToken="rt" + secrets.token_hex(16), roomCode="batch-room-%s" % user_id,
                     appId=state.setting("rtcAppId", "emu-app"))
        # Group control joins this room to reach the phones: each is a member under its device code.
        request.app["byteRooms"].open_group(token["roomCode"], token["roomToken"], pads)
    elif stream_type == 3:
        # The same credential form as a single phone's, naming every phone of the group.
        credentials = sdk_host.velk_credentials(request, pads)
        token.update(roomToken=credentials["roomToken"], accessInfo=credentials["accessInfo"])
    return token


async def share_batch_apply_token(request):
    state = request.app["state"]
    user_id, pads, refused = await sdk_batch.read_request(request)
    if refused is not None:
        return refused
    own = {id(d) for d in state.devices_of(user_id)}
    groups = {}
    for entry in pads:
        pad = str(entry.get("padCode", "")) if isinstance(entry, dict) else ""
        if not pad:
            continue
        device = state.device(pad)
        stream_type = int(device.get("streamType", 2)) if device is not None and id(device) in own else 0
        codes = groups.setdefault(stream_type, [])
        if pad not in codes:
            codes.append(pad)
    data = [{"padCodes": codes, "token": _token(request, stream_type, user_id, codes)}
            for stream_type, codes in groups.items()]
    return envelope.reply(data, traceId="trace-" + secrets.token_hex(6))


def routes():
    return [("POST", "/rtc/open/room/sdk/share/batchApplyToken", share_batch_apply_token)]
