"""The stream-type-1 room service: the phone's media offered to a subscriber, and the phone's answers."""
import asyncio
import json
import os
import time

import aiohttp
import pytest

from conftest import FIXTURE_TOKEN, until

PAD = "EMU0002"  # stream type 1 in the default fixture
PHONE_MEDIA = os.environ.get("ORVO_PHONE_MEDIA", "")
needs_phone_media = pytest.mark.skipif(not os.path.exists(PHONE_MEDIA),
                                       reason="phone-media not built (ORVO_PHONE_MEDIA)")


def room_token(emu):
    st = emu.api("GET", "/padManage/getSessionToken?deviceKey=m&expireSeconds=86400",
                 token=FIXTURE_TOKEN).json()["data"]["token"]
    data = emu.request("sdk", "POST", "/rtc/open/room/applyToken",
                       {"padCode": PAD, "userId": "10001", "uuid": "u", "expire": 60}, {"token": st}).json()["data"]
    assert data["streamType"] == 1
    return data["roomCode"], data["roomToken"]


async def next_of(ws, kind, timeout=20):
    """The next server frame of that type, skipping the others."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        msg = await ws.receive(timeout=max(0.1, deadline - time.monotonic()))
        if msg.type != aiohttp.WSMsgType.TEXT:
            raise AssertionError("room socket ended: %r" % (msg,))
        frame = json.loads(msg.data)
        if frame.get("type") == kind:
            return frame
    raise AssertionError("no %s frame" % kind)


async def joined(session, emu):
    """A client socket in the phone's room, past its join."""
    code, token = room_token(emu)
    ws = await session.ws_connect(emu.addresses["byteRoom"])
    await ws.send_str(json.dumps({"type": "join", "room": code, "uid": "pc-1", "token": token}))
    assert (await next_of(ws, "roomState"))["state"] == 0
    return ws


@needs_phone_media
def test_a_subscriber_gets_the_phones_media_offer_until_it_unsubscribes(emulator):
    async def run():
        async with aiohttp.ClientSession() as session:
            ws = await joined(session, emulator)
            assert (await next_of(ws, "userPublished"))["uid"] == PAD
            await ws.send_str(json.dumps({"type": "subscribe", "uid": PAD, "media": 3}))
            offer = await next_of(ws, "sdp")
            assert offer["uid"] == PAD and offer["sdpType"] == "offer"
            sdp = offer["sdp"]
            # Picture and sound only: the room carries the messages.
            assert "m=video" in sdp and "m=audio" in sdp and "m=application" not in sdp
            candidate = await next_of(ws, "candidate")
            assert candidate["uid"] == PAD and candidate["candidate"].startswith("candidate:")
            await ws.send_str(json.dumps({"type": "unsubscribe", "uid": PAD, "media": 3}))
            stopped = lambda: any(e["event"].get("event") == "stopped"  # noqa: E731
                                  for e in emulator.journal(kind="phone", padCode=PAD))
            assert await until(stopped, 20)
            await ws.close()
    asyncio.run(run())


def test_the_phone_answers_adb_and_injection_requests_as_user_messages(emulator):
    async def run():
        async with aiohttp.ClientSession() as session:
            ws = await joined(session, emulator)
            adb = {"touchType": "eventSdk", "content": json.dumps({"type": "inputAdb", "content": "echo hi"})}
            await ws.send_str(json.dumps({"type": "userMessage", "id": 1, "to": PAD, "message": json.dumps(adb)}))
            answer = await next_of(ws, "userMessage")
            assert answer["uid"] == PAD
            message = json.loads(answer["message"])
            assert message["key"] == "inputAdb" and json.loads(message["data"]) == {"content": "hi"}
            inject = {"touchType": "eventSdk", "content": json.dumps({"type": "stopVideoInjection"})}
            await ws.send_str(json.dumps({"type": "userMessage", "id": 2, "to": PAD, "message": json.dumps(inject)}))
            message = json.loads((await next_of(ws, "userMessage"))["message"])
            assert message["key"] == "callBack"
            assert json.loads(message["data"])["type"] == "stopVideoInjection"
            await ws.close()
    asyncio.run(run())


def test_a_reboot_makes_the_phone_leave_and_publish_again(emulator):
    async def run():
        async with aiohttp.ClientSession() as session:
            ws = await joined(session, emulator)
            assert (await next_of(ws, "userPublished"))["uid"] == PAD
            reply = emulator.api("POST", "/padManage/padReboot", {"padCodes": [PAD], "changeIpFlag": False},
                                 token=FIXTURE_TOKEN).json()
            assert reply["code"] == 200
            assert (await next_of(ws, "userLeft"))["uid"] == PAD
            left_at = time.monotonic()
            assert (await next_of(ws, "userJoined"))["uid"] == PAD
            assert (await next_of(ws, "userPublished"))["uid"] == PAD
            # the fixture's default down time
            assert time.monotonic() - left_at >= 2.5
            phases = [e["event"]["phase"] for e in emulator.journal(kind="phone", padCode=PAD)
                      if e["event"].get("event") == "reboot"]
            assert phases == ["down", "up"]
            await ws.close()
    asyncio.run(run())


@needs_phone_media
def test_a_public_stream_player_gets_the_phones_offer_and_an_unknown_stream_has_no_publisher(emulator):
    async def run():
        async with aiohttp.ClientSession() as session:
            ws = await session.ws_connect(emulator.addresses["bytePublic"])
            await ws.send_str(json.dumps({"type": "play", "stream": PAD}))
            assert (await next_of(ws, "playResult")) == {"type": "playResult", "stream": PAD, "code": 0}
            offer = await next_of(ws, "sdp")
            assert offer["sdpType"] == "offer"
            assert "m=video" in offer["sdp"] and "m=audio" not in offer["sdp"], "the preview is picture only"
            assert (await next_of(ws, "candidate"))["candidate"].startswith("candidate:")
            await ws.close()
            stopped = lambda: emulator.journal(kind="publicStream", event="stopped", padCode=PAD)  # noqa: E731
            assert await until(stopped, 20)
            # The journal answers only the asked event: a wait for "stopped" is not met by the "play".
            assert [e["event"] for e in stopped()] == ["stopped"]
            played = emulator.journal(kind="publicStream", event="play", padCode=PAD)
            assert [(e["event"], e["code"], "width" in e) for e in played] == [("play", 0, True)], played
            for stream in ("EMU0001", "NOPE"):  # a stream-type-2 phone pushes no public stream
                other = await session.ws_connect(emulator.addresses["bytePublic"])
                await other.send_str(json.dumps({"type": "play", "stream": stream}))
                assert (await next_of(other, "playResult"))["code"] == 1300
                await other.close()
    asyncio.run(run())


@needs_phone_media
def test_a_public_stream_plays_at_the_level_its_last_batch_token_request_asked(emulator):
    from test_rest import session_token
    cases = [  # (level asked in a batch token request, or none; the picture played)
        (None, (288, 512, 5)),
        ({"resolution": 9, "frameRate": 5, "bitrate": 16}, (288, 512, 1)),  # the grid's tiles
        ({"resolution": 10, "frameRate": 9, "bitrate": 16}, (360, 640, 2)),
    ]

    async def play(session):
        ws = await session.ws_connect(emulator.addresses["bytePublic"])
        await ws.send_str(json.dumps({"type": "play", "stream": PAD}))
        assert (await next_of(ws, "playResult"))["code"] == 0
        await ws.close()

    async def run():
        async with aiohttp.ClientSession() as session:
            for level, (width, height, fps) in cases:
                emulator.clear_journal()
                if level is not None:
                    body = {"userId": "10001", "terminal": "pc", "uuid": "u-1", "expire": 86400,
                            "pushPublicStream": True, "pads": [{"padCode": PAD, "videoStream": level}]}
                    reply = emulator.request("sdk", "POST", "/rtc/open/room/sdk/batchApplyToken", body,
                                             {"token": session_token(emulator)}).json()
                    assert reply["code"] == 200, reply
                await play(session)
                played = emulator.journal(kind="publicStream", event="play", padCode=PAD)
                assert [(e["width"], e["height"], e["fps"]) for e in played] == [(width, height, fps)], \
                    "after asking %r the public stream played %r" % (level, played)
                stopped = lambda: emulator.journal(kind="publicStream", event="stopped", padCode=PAD)  # noqa: E731
                assert await until(stopped, 20)
    asyncio.run(run())
