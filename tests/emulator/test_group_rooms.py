import asyncio
import json
import os

import aiohttp

from conftest import FIXTURE_TOKEN, ROOT
from orvo_emulator import aes_text


def session_token(emu):
    return emu.api("GET", "/padManage/getSessionToken?deviceKey=m&expireSeconds=86400",
                   token=FIXTURE_TOKEN).json()["data"]["token"]


def group_token(emu, pads, token=None):
    body = {"pads": [{"padCode": p, "videoStream": {"bitrate": 1, "frameRate": 5, "resolution": 9}} for p in pads],
            "userId": "10001", "uuid": "u", "expire": 60}
    return emu.request("sdk", "POST", "/rtc/open/room/sdk/share/applyToken2", body,
                       {"token": token or session_token(emu)}).json()


def test_group_token_is_refused_without_a_session_or_for_foreign_or_stopped_pads(emulator):
    assert group_token(emulator, ["EMU0001"], token="nope")["code"] == 2017
    assert group_token(emulator, ["EMU0001", "EMU0008"])["code"] == 2030
    assert group_token(emulator, ["EMU0001", "EMU0006"])["code"] == 2031


def test_a_broadcast_reaches_connected_agents_and_the_simulated_ones_log_it(emulator):
    reply = group_token(emulator, ["EMU0001", "EMU0002", "EMU0001"])
    assert reply["code"] == 200 and reply["data"]["streamType"] == 2
    data = reply["data"]
    base = "ws://" + data["signalServer"] + "/" + data["roomToken"]

    async def run():
        async with aiohttp.ClientSession() as session:
            agent = await session.ws_connect(base + "?padCode=EMU0002")
            sender = await session.ws_connect(base)
            await sender.send_str(json.dumps({"data": "tap\n", "event": "broadcastMsg"}))
            received = await asyncio.wait_for(agent.receive_str(), 10)
            assert json.loads(received) == {"data": "tap\n", "event": "broadcastMsg"}
            await sender.close()
            await agent.close()
    asyncio.run(run())
    followers = emulator.journal(kind="follower")
    assert [(f["padCode"], f["data"]) for f in followers] == [("EMU0001", "tap\n")]


def test_fixture_settings_pick_an_encrypted_address_or_a_byte_room_with_agents(emulator):
    with open(os.path.join(ROOT, "emulator", "fixtures", "default.json"), encoding="utf-8") as f:
        fixture = json.load(f)
    try:
        emulator.control("PUT", "/state/fixture", dict(fixture, groupSignalEncrypted=True))
        data = group_token(emulator, ["EMU0001", "EMU0002"])["data"]
        assert aes_text.decrypt(data["signalServer"], "EMU0001") == emulator.addresses["signalling"]
        emulator.control("PUT", "/state/fixture", dict(fixture, groupStreamType=1))
        data = group_token(emulator, ["EMU0001", "EMU0002"])["data"]
        assert data["streamType"] == 1 and data["roomCode"].startswith("group-") and data["roomToken"]
        assert "signalServer" not in data
        sent = emulator.control("POST", "/byteRooms/" + data["roomCode"] + "/agents/EMU0001/send",
                                {"to": "nobody", "message": "x"})
        assert sent == {"sent": False}
    finally:
        emulator.control("PUT", "/state/fixture", fixture)


def batch_token(emu, pads):
    body = {"pads": [{"padCode": p, "videoStream": {"bitrate": 1, "frameRate": 5, "resolution": 9}} for p in pads],
            "userId": "10001", "uuid": "u", "expire": 60, "terminal": "pc", "pushPublicStream": False}
    token = session_token(emu)
    reply = emu.request("sdk", "POST", "/rtc/open/room/sdk/share/batchApplyToken", body,
                        {"token": token, "Authorization": token}).json()
    assert reply["code"] == 200, reply
    return {tuple(g["padCodes"]): g["token"] for g in reply["data"]}


def test_the_shared_batch_token_names_a_byte_room_whose_phones_get_what_group_control_sends(emulator):
    with open(os.path.join(ROOT, "emulator", "fixtures", "default.json"), encoding="utf-8") as f:
        fixture = json.load(f)
    byte_pads = ["EMU0001", "EMU0007"]
    try:
        emulator.control("PUT", "/state/fixture", dict(fixture, devices=[
            dict(d, streamType=1) if d["padCode"] in byte_pads else d for d in fixture["devices"]]))
        first = batch_token(emulator, byte_pads[:1])[tuple(byte_pads[:1])]
        # A later request for more phones names the same room under another token; both tokens join.
        second = batch_token(emulator, byte_pads)[tuple(byte_pads)]
        assert first["streamType"] == 1 and second["roomCode"] == first["roomCode"], (first, second)
        assert second["roomToken"] != first["roomToken"]

        async def run():
            async with aiohttp.ClientSession() as session:
                ws = await session.ws_connect(emulator.addresses["byteRoom"])
                await ws.send_str(json.dumps({"type": "join", "room": first["roomCode"], "uid": "group-user",
                                              "token": first["roomToken"]}))
                frames = [json.loads(await asyncio.wait_for(ws.receive_str(), 10)) for _ in range(3)]
                assert frames[0] == {"type": "roomState", "room": first["roomCode"], "uid": "group-user", "state": 0}
                assert sorted(f["uid"] for f in frames[1:] if f["type"] == "userJoined") == byte_pads, frames
                await ws.send_str(json.dumps({"type": "roomMessage", "id": 1, "message": "tap\n"}))
                while json.loads(await asyncio.wait_for(ws.receive_str(), 10))["type"] != "sendResult":
                    pass
                await ws.close()
        asyncio.run(run())
        followers = emulator.journal(kind="follower", service="bytertc")
        assert sorted((f["padCode"], f["data"]) for f in followers) == [(p, "tap\n") for p in byte_pads], followers
    finally:
        emulator.control("PUT", "/state/fixture", fixture)
