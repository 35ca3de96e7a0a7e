import asyncio
import json
import ssl

import aiohttp


def _run(coro):
    return asyncio.run(coro)


async def _exchange(emulator, frames, protocols=("accelerator-v1",)):
    """Opens the accelerator socket, sends the frames one by one and returns the answer to each one
    that gets an answer: a VerifyToken never does, so it is sent without waiting."""
    context = ssl.create_default_context(cafile=emulator.addresses["caFile"])
    async with aiohttp.ClientSession() as session:
        async with session.ws_connect(emulator.addresses["velkAccelerator"], protocols=protocols,
                                      ssl=context) as ws:
            answers = []
            for frame in frames:
                await ws.send_str(json.dumps(frame))
                if frame["Action"] != "VerifyToken":
                    answers.append(json.loads((await ws.receive(timeout=10)).data))
            return ws.protocol, answers


def _frame(action, data, request_id):
    return {"Action": action, "Data": data, "RequestId": request_id}


def test_access_actions_need_an_accepted_token_first_and_the_token_is_never_answered(emulator):
    body = {"AndroidInstanceId": "i1", "Token": "tok", "RequestID": "r1"}
    protocol, answers = _run(_exchange(emulator, [
        _frame("Play", body, "p0"),
        _frame("VerifyToken", {"Token": "tok"}, "v1"),
        _frame("Play", body, "p1"),
        _frame("Heartbeat", {}, "h1"),
    ]))
    assert protocol == "accelerator-v1"
    # Frames of one socket are answered in order: nothing came for the token between p0 and p1.
    assert [a["RequestId"] for a in answers] == ["p0", "p1", "h1"], answers
    assert answers[0]["Action"] == "PlayResponse" and answers[0]["Data"]["Code"] == 40001
    assert answers[1]["Data"]["Code"] == 0 and answers[1]["Data"]["ServerSession"]
    assert answers[2]["Action"] == "HeartbeatResponse"
    frames = [e for e in emulator.journal(kind="ws", service="velkAccelerator") if e["event"] == "frame"]
    assert [f["path"] for f in frames] == ["Play", "VerifyToken", "Play", "Heartbeat"]


def test_an_upgrade_without_the_subprotocol_is_refused(emulator):
    try:
        _run(_exchange(emulator, [], protocols=("other",)))
    except aiohttp.WSServerHandshakeError as error:
        assert error.status == 400
    else:
        raise AssertionError("upgrade accepted")


def test_a_refused_token_shows_only_in_the_access_answers(emulator):
    emulator.control("PUT", "/velk/accelerator", {"verify": "reject"})
    try:
        _, answers = _run(_exchange(emulator, [
            _frame("VerifyToken", {"Token": "tok"}, "v1"),
            _frame("Play", {"AndroidInstanceId": "i1", "Token": "tok"}, "p1"),
        ]))
    finally:
        emulator.control("PUT", "/velk/accelerator", {})
    assert [a["RequestId"] for a in answers] == ["p1"], answers
    assert answers[0]["Data"]["Code"] == 40001
