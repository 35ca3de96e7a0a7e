import asyncio
import json
import os

import aiohttp
import pytest

from conftest import FIXTURE_TOKEN, until
from orvo_emulator import aes_text

PHONE_MEDIA = os.environ.get("ORVO_PHONE_MEDIA", "")
needs_phone_media = pytest.mark.skipif(not os.path.exists(PHONE_MEDIA),
                                       reason="phone-media not built (ORVO_PHONE_MEDIA)")


def compact(value):
    return json.dumps(value, separators=(",", ":"), sort_keys=True) + "\n"


def room_of(emu, pad="EMU0001"):
    st = emu.api("GET", "/padManage/getSessionToken?deviceKey=m&expireSeconds=86400",
                 token=FIXTURE_TOKEN).json()["data"]["token"]
    data = emu.request("sdk", "POST", "/rtc/open/room/applyToken",
                       {"padCode": pad, "userId": "10001", "uuid": "u", "expire": 60}, {"token": st}).json()["data"]
    return "ws://" + aes_text.decrypt(data["signalServer"], pad) + "/" + data["roomToken"]


def frame(payload, target):
    return json.dumps({"data": compact(payload), "event": "specifiedMsg", "targetUserIds": [target]},
                      separators=(",", ":"))


def test_unknown_room_is_refused_and_a_dropped_socket_fault_closes_at_once(emulator):
    async def run():
        async with aiohttp.ClientSession() as session:
            url = "ws://" + emulator.addresses["signalling"] + "/no-such-room"
            with pytest.raises(aiohttp.WSServerHandshakeError):
                await session.ws_connect(url)
            emulator.add_fault(service="signalling", padCode="EMU0001", action="drop", times=1)
            ws = await session.ws_connect(room_of(emulator))
            msg = await ws.receive(timeout=5)
            assert msg.type in (aiohttp.WSMsgType.CLOSE, aiohttp.WSMsgType.CLOSED)
            # dropped at the next frame the client sends
            emulator.add_fault(service="signalling", path="message", padCode="EMU0007", action="drop", times=1)
            ws = await session.ws_connect(room_of(emulator, "EMU0007"))
            assert json.loads((await ws.receive(timeout=5)).data)["event"] == "ownJoinRoom"
            await ws.send_str(frame({"key": "answer", "value": compact({"sdp": ""})}, "phone_EMU0007"))
            while True:
                msg = await ws.receive(timeout=5)
                if msg.type != aiohttp.WSMsgType.TEXT:
                    break
            assert msg.type in (aiohttp.WSMsgType.CLOSE, aiohttp.WSMsgType.CLOSED)
    asyncio.run(run())


def test_two_members_of_a_room_are_relayed_and_see_each_other_join(emulator):
    url = room_of(emulator, "EMU0007")

    async def run():
        async with aiohttp.ClientSession() as session:
            first = await session.ws_connect(url)
            own = json.loads((await first.receive(timeout=5)).data)
            assert own["event"] == "ownJoinRoom"
            assert json.loads(own["data"])["users"] == [{"userId": "phone_EMU0007"}]
            second = await session.ws_connect(url)
            await second.receive(timeout=5)
            joined = json.loads((await first.receive(timeout=5)).data)
            assert joined["event"] == "otherUserJoinRoom"
            second_id = json.loads(joined["data"])["user"]["userId"]
            await first.send_str(frame({"key": "ice_candidate", "value": compact({"candidate": "c", "id": 0,
                                                                                   "label": "0"})}, second_id))
            while True:
                relayed = json.loads((await second.receive(timeout=5)).data)
                if relayed["event"] == "specifiedMsg":
                    break
            assert json.loads(relayed["data"])["key"] == "ice_candidate"
            await first.close()
            await second.close()
    asyncio.run(run())


@needs_phone_media
def test_phone_media_offers_connects_and_logs_data_channel_messages(emulator):
    from webrtc_peer import WebRtcPeer

    url = room_of(emulator)
    adb = compact({"content": compact({"content": "echo hello", "type": "inputAdb"}), "touchType": "eventSdk"})

    async def run():
        loop = asyncio.get_running_loop()
        outgoing = asyncio.Queue()
        async with aiohttp.ClientSession() as session:
            ws = await session.ws_connect(url)
            own = json.loads((await ws.receive(timeout=5)).data)
            phone_id = json.loads(own["data"])["users"][-1]["userId"]
            peer = WebRtcPeer(lambda key, value: loop.call_soon_threadsafe(
                outgoing.put_nowait, {"key": key, "value": compact(value)}))
            peer.start()
            keys = []

            async def pump_out():
                while True:
                    await ws.send_str(frame(await outgoing.get(), phone_id))

            async def pump_in():
                async for msg in ws:
                    event = json.loads(msg.data)
                    if event["event"] == "specifiedMsg":
                        payload = json.loads(event["data"])
                        keys.append(payload["key"])
                        peer.on_signal(payload["key"], json.loads(payload["value"]))

            tasks = [loop.create_task(pump_out()), loop.create_task(pump_in())]
            try:
                assert await until(peer.chat_open.is_set, 20), "chat channel did not open"
                peer.send_chat(adb)
                assert await until(lambda: any("inputAdbResult" in t for _, t in peer.messages), 10)
                assert await until(lambda: emulator.control("GET", "/phones")["EMU0001"]["connection"]
                                   == "connected", 10)
                emulator.control("POST", "/phones/EMU0001/send", {"key": "clipboard", "data": {"content": "hi"}})
                assert await until(lambda: any('"clipboard"' in t for _, t in peer.messages), 10)
                assert await until(peer.got_video.is_set, 10), "no video arrived"
                peer.renegotiate()
                assert await until(lambda: "re_answer" in keys, 10), "the phone did not answer the re-offer"
            finally:
                for t in tasks:
                    t.cancel()
                peer.stop()
                await ws.close()
            assert keys[0] == "offer" and "ice_candidate" in keys
            with peer.lock:
                texts = [t for _, t in peer.messages]
            screen = json.loads(next(t for t in texts if '"refreshUiType"' in t))
            assert json.loads(screen["data"]) == {"height": 1280, "isVertical": True, "refreshUiType": "",
                                                  "width": 720}
            result = json.loads(next(t for t in texts if "inputAdbResult" in t))
            assert json.loads(result["data"]) == {"data": "hello", "type": "inputAdbResult"}

    asyncio.run(run())
    logged = emulator.journal(kind="datachannel", padCode="EMU0001")
    assert [(e["label"], e["text"]) for e in logged] == [("chat", adb)]
