"""The SDK host's batch token request of the batch preview."""
import base64
import json

from orvo_emulator import aes_text
from orvo_emulator.sdk_batch import preview_media
from test_rest import session_token

PATH = "/rtc/open/room/sdk/batchApplyToken"


def batch(emu, pads, token, level=None):
    body = {"userId": "10001", "terminal": "pc", "uuid": "u-1", "expire": 86400, "pushPublicStream": False,
            "pads": [{"padCode": p, "videoStream": level or {"resolution": 9, "frameRate": 6, "bitrate": 13}}
                     for p in pads]}
    return emu.request("sdk", "POST", PATH, body, {"token": token}).json()


def test_one_item_per_running_phone_in_request_order_with_the_fields_of_its_type(emulator):
    # EMU0005 is still initialising, EMU0008 belongs to another account, NOPE does not exist
    pads = ["EMU0004", "EMU0001", "EMU0005", "EMU0002", "EMU0008", "NOPE", "EMU0003"]
    reply = batch(emulator, pads, session_token(emulator))
    assert reply["code"] == 200
    items = reply["data"]
    assert [i["padCode"] for i in items] == ["EMU0004", "EMU0001", "EMU0002", "EMU0003"]
    assert [i["streamType"] for i in items] == [4, 2, 1, 3]
    p2p = items[1]
    assert aes_text.decrypt(p2p["signalServer"], "EMU0001") == emulator.addresses["signalling"]
    assert json.loads(aes_text.decrypt(p2p["stuns"], "EMU0001")) == []
    assert json.loads(aes_text.decrypt(p2p["turns"], "EMU0001")) == []
    assert p2p["videoCodec"] == "h264" and p2p["reportSdkLog"] is False
    assert all(i["roomToken"] and i["roomCode"] == "room-" + i["padCode"] for i in items)
    assert items[0]["accessInfo"] and items[3]["accessInfo"]


def test_an_unknown_session_token_is_refused_and_a_fault_can_name_one_pad_of_the_batch(emulator):
    assert batch(emulator, ["EMU0001"], "nobody")["code"] == 2017
    emulator.add_fault(service="sdk", path=PATH, padCode="EMU0002", action="code", code=500, msg="busy")
    token = session_token(emulator)
    assert batch(emulator, ["EMU0001"], token)["code"] == 200
    assert batch(emulator, ["EMU0001", "EMU0002"], token) == {"code": 500, "msg": "busy", "data": None}


def test_the_asked_level_sets_the_picture_of_a_light_phone():
    assert preview_media({}, {"resolution": 9, "frameRate": 6}) == {"light": True, "width": 288, "height": 512,
                                                                      "fps": 5}
    # the device's own options stay unless the level names a known code
    own = {"videoOnDemand": True, "width": 720, "height": 1280}
    assert preview_media(own, {"resolution": 99, "frameRate": 0}) == dict(own, light=True)
    assert preview_media({"light": False}, None) == {"light": False}


VORN_PATH = "/rtc/open/room/applyToken/batch"


def test_the_vorn_batch_request_answers_every_pad_in_order(emulator):
    body = {"pads": [{"padCode": p, "videoStream": {"resolution": 9, "frameRate": 6, "bitrate": 13}}
                     for p in ["EMU0004", "EMU0005", "NOPE", "EMU0008"]],
            "uuid": "u-1", "userId": "10001", "expire": 86400, "sdkTerminal": "pc-rtc", "streamVersion": "1.0.19"}
    reply = emulator.request("sdk", "POST", VORN_PATH, body, {"token": session_token(emulator)}).json()
    assert reply["code"] == 200
    items = reply["data"]
    assert [i["padCode"] for i in items] == ["EMU0004", "EMU0005", "NOPE", "EMU0008"]
    vorn = items[0]
    assert vorn["ok"] is True and vorn["streamType"] == 4 and vorn["data"]["streamType"] == 4
    assert vorn["data"]["accessInfo"] and vorn["data"]["roomCode"] == "room-EMU0004"
    assert [(i["ok"], i["errorCode"]) for i in items[1:]] == [(False, 2031), (False, 2030), (False, 2030)]
    assert all(i["data"] is None and i["errorMsg"] for i in items[1:])
    assert emulator.request("sdk", "POST", VORN_PATH, body, {"token": "nobody"}).json()["code"] == 2017


SHARE_PATH = "/rtc/open/room/sdk/share/batchApplyToken"


def test_the_shared_request_gives_a_cloud_rendering_group_the_credential_of_a_single_phone(emulator):
    emulator.control("PATCH", "/state/devices/EMU0001", {"streamType": 3})
    try:
        body = {"userId": "10001", "terminal": "pc", "uuid": "u-1", "expire": 86400, "pushPublicStream": False,
                "pads": [{"padCode": p} for p in ["EMU0003", "EMU0002", "EMU0001"]]}
        reply = emulator.request("sdk", "POST", SHARE_PATH, body, {"token": session_token(emulator)}).json()
    finally:
        emulator.control("PATCH", "/state/devices/EMU0001", {"streamType": 2})
    assert reply["code"] == 200, reply
    groups = {g["token"]["streamType"]: g for g in reply["data"]}
    velk = groups[3]
    assert velk["padCodes"] == ["EMU0003", "EMU0001"]
    # The token starts with the application id the access information carries.
    app_id, _, rest = velk["token"]["roomToken"].partition("_")
    assert rest, "the token %r has no application id before an underscore" % velk["token"]["roomToken"]
    access = json.loads(base64.b64decode(velk["token"]["accessInfo"], validate=True))
    [group] = access["AccessInfo"]
    assert str(group["AppId"]) == app_id
    assert group["InstanceIds"] == ["EMU0003", "EMU0001"]
    assert [i["Id"] for i in group["Instances"]] == ["EMU0003", "EMU0001"]
    assert all(i["Sign"] and i["IP"] for i in group["Instances"])
    assert group["WebRTCAddress"] == emulator.addresses["velk"] and group["OperatorAddress"]


def _room_of(access_info):
    return json.loads(base64.b64decode(access_info))["room_id"]


def test_a_vorn_phones_credentials_name_the_data_room_of_the_sync_it_leads_on_every_token_path(emulator):
    token = session_token(emulator)
    one = emulator.request("sdk", "POST", "/rtc/open/room/applyToken", {"padCode": "EMU0004"}, {"token": token}).json()
    preview = batch(emulator, ["EMU0004"], token)
    vorn = emulator.request("sdk", "POST", VORN_PATH, {"pads": [{"padCode": "EMU0004"}], "uuid": "u-1",
                                                       "userId": "10001"}, {"token": token}).json()
    rooms = {"applyToken": _room_of(one["data"]["accessInfo"]), "batch": _room_of(preview["data"][0]["accessInfo"]),
             "vorn batch": _room_of(vorn["data"][0]["data"]["accessInfo"])}
    assert rooms == dict.fromkeys(rooms, "dr-EMU0004"), rooms
    # a service that names the phone's own room leaves a master no data room
    emulator.control("PATCH", "/state/devices/EMU0004", {"vornDataRoom": False})
    one = emulator.request("sdk", "POST", "/rtc/open/room/applyToken", {"padCode": "EMU0004"}, {"token": token}).json()
    assert _room_of(one["data"]["accessInfo"]) == "EMU0004"
