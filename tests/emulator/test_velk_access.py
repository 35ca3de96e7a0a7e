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


def test_answerer_text_edits_name_each_instance_and_carry_the_candidates():
    from orvo_emulator import velk_answerer as va
    offer = ("v=0\r\nm=video 9 UDP/TLS/RTP/SAVPF 96 102\r\na=rtpmap:96 VP8/90000\r\n"
             "a=rtpmap:102 H264/90000\r\na=fmtp:102 packetization-mode=1;profile-level-id=42E01F\r\n")
    assert va.offered_h264_payload(offer) == (102, "42e01f")
    assert va.offered_h264_payload("v=0\r\n") == (96, "42e01f")
    answer = ("v=0\r\nm=video 9 X 102\r\na=mid:v0\r\na=ssrc:9 cname:old\r\nm=video 9 X 102\r\na=mid:v1\r\n"
              "m=application 9 Y\r\na=mid:d\r\n")
    labelled = va.label_ssrcs(answer, [(11, "pad-a"), (12, "pad-b")])
    assert "a=ssrc:9 cname:old" not in labelled
    assert labelled.index("a=ssrc:11 label:pad-a") < labelled.index("a=mid:v1") < labelled.index(
        "a=ssrc:12 label:pad-b") < labelled.index("m=application")
    spliced = va.splice_candidates(labelled, [(0, "candidate:1 1 UDP 1 127.0.0.1 5 typ host")])
    assert spliced.index("a=candidate:1 ") < spliced.index("a=mid:v1")


def test_an_offer_the_answerer_cannot_read_fails_the_access(emulator):
    session = base64.b64encode(json.dumps({"type": "offer", "sdp": "v=0\r\nnot sdp"}).encode()).decode()
    body = {"RequestID": "r", "AndroidInstanceId": "i1", "Token": "tok", "ClientSession": session}
    reply = _play(emulator, "/play", body)
    assert reply["Code"] == 50001 and reply["Message"] == "media server failed"
