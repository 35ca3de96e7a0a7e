import base64
import json


def _play(emulator, path, body, token="tok"):
    headers = {"Authorization": "Bearer " + token, "Content-Type": "application/json"}
    return emulator.request("velk", "POST", path, body=body, headers=headers).json()


def test_single_access_needs_the_bearer_token_and_answers_a_server_session(emulator):
    body = {"RequestID": "r1", "AndroidInstanceId": "i1", "Token": "tok", "ClientSession": "offer"}
    reply = _play(emulator, "/play", body)
    assert reply["Code"] == 0 and reply["FailedInstances"] == []
    session = json.loads(base64.b64decode(reply["ServerSession"]))
    assert session["request_id"] == "r1" and session["sdp"].startswith("v=0")
    assert _play(emulator, "/play", body, token="other")["Code"] != 0


def test_busy_instances_fail_alone_or_are_named_in_a_group(emulator):
    emulator.control("PUT", "/velk/instances/i2", {"busy": True})
    try:
        single = {"RequestID": "r", "AndroidInstanceId": "i2", "Token": "tok"}
        assert _play(emulator, "/play", single) == {"Code": 40003, "Message": "instance busy"}
        group = {"RequestID": "r", "TokenInfos": [{"Token": "a", "AndroidInstanceId": "i1"},
                                                  {"Token": "b", "AndroidInstanceId": "i2"}]}
        reply = _play(emulator, "/group/play", group)
        assert reply["Code"] == 0 and reply["FailedInstances"] == ["i2"] and reply["GroupControlId"]
        assert len(reply["ServerSessions"]) == 1
        reply = _play(emulator, "/streams/play", dict(group, TokenInfos=group["TokenInfos"][1:]))
        assert reply["Code"] == 40003
    finally:
        emulator.control("PUT", "/velk/instances/i2", {"busy": False})
    assert len(emulator.journal(service="velk", path="/group/play")) == 1
