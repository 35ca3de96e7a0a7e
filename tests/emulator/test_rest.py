import hashlib
import json
import socket
import subprocess
import threading
import time

import pytest

from conftest import FIXTURE_TOKEN
from orvo_emulator import aes_text


def md5(text):
    return hashlib.md5(text.encode()).hexdigest()


def login(emu, address="tester@orvo.test", password="Passw0rd!", code=""):
    return emu.api("POST", "/user/login", {"mobilePhone": address, "loginType": 1, "password": md5(password),
                                            "verifyCode": password, "code": code, "cpu": "", "gpu": "",
                                            "osVersion": "", "totalmem": ""}).json()


def test_password_sign_in_returns_a_token_that_the_api_accepts(emulator):
    reply = login(emulator)
    assert reply["code"] == 200
    token = reply["data"]["token"]
    assert token and reply["data"]["userId"] == 10001
    info = emulator.api("GET", "/user/getUserInfo?mobilePhone=tester%40orvo.test", token=token).json()
    assert info["code"] == 200 and info["data"]["nickName"] == "Tester"


@pytest.mark.parametrize("address,password,code,expected", [
    ("tester@orvo.test", "wrong", "", 1001),
    ("twofa@orvo.test", "Passw0rd!", "", 1003),
    ("twofa@orvo.test", "Passw0rd!", "246810", 200),
])
def test_sign_in_failures_and_two_factor(emulator, address, password, code, expected):
    assert login(emulator, address, password, code)["code"] == expected


def test_code_sign_in_registers_a_new_address(emulator):
    check = emulator.api("GET", "/user/checkEmail?mobilePhone=new%40orvo.test").json()
    assert check["data"] is True
    sent = emulator.api("POST", "/sms/smsSend", {"mobilePhone": "new@orvo.test", "smsType": 2,
                                                 "captchaVerifyParam": "ok"}).json()
    assert sent["code"] == 200 and sent["isRegister"] is False
    reply = emulator.api("POST", "/user/login", {"mobilePhone": "new@orvo.test", "loginType": 0,
                                                  "verifyCode": "123456", "code": ""}).json()
    assert reply["code"] == 200 and reply["data"]["token"]


def test_device_list_has_the_fixture_groups_with_complete_devices(emulator):
    reply = emulator.api("GET", "/userEquipment/list?queryAuthorizedEquipments=true&supplierType=0",
                         token=FIXTURE_TOKEN).json()
    assert reply["code"] == 200
    assert [g["groupName"] for g in reply["data"]] == ["默认分组", "Work", "Empty"]
    pads = [p for g in reply["data"] for p in g["userPads"]]
    assert {p["streamType"] for p in pads} == {1, 2, 3, 4}
    assert all(len(set(p) - {"crvCountryMsg"}) == 47 for p in pads)
    assert reply["data"][2]["userPads"] == [] and reply["data"][2]["groupPadCount"] == 0


@pytest.mark.parametrize("path", ["/userEquipment/list", "/user/getUserInfo", "/padManage/getSessionToken",
                                  "/qzGoogle2fa/status", "/vpopDialog/getUserVpopDialog"])
def test_requests_without_a_valid_token_get_2017(emulator, path):
    assert emulator.api("GET", path).json()["code"] == 2017
    assert emulator.api("GET", path, token="not-issued").json()["code"] == 2017


def test_journal_lists_every_request_with_its_headers(emulator):
    emulator.api("GET", "/userEquipment/list?supplierType=0", token=FIXTURE_TOKEN)
    emulator.api("POST", "/cvmStatusConfig/list", {}, token=FIXTURE_TOKEN)
    entries = emulator.journal(kind="http", service="api")
    assert [e["path"] for e in entries] == ["/userEquipment/list", "/cvmStatusConfig/list"]
    headers = entries[0]["headers"]
    for name in ("pcVersion", "clientType", "channel", "supplierType", "terminalType", "Accept-Language",
                 "userId", "token"):
        assert name in headers
    assert entries[0]["query"] == {"supplierType": "0"} and entries[1]["body"] == "{}"
    with open(emulator.addresses["journalFile"], encoding="utf-8") as f:
        assert [json.loads(line)["path"] for line in f] == ["/userEquipment/list", "/cvmStatusConfig/list"]


def test_injected_delay_and_envelope_code(emulator):
    emulator.add_fault(path="/userEquipment/list", delayMs=2000, times=1)
    started = time.monotonic()
    assert emulator.api("GET", "/userEquipment/list", token=FIXTURE_TOKEN).json()["code"] == 200
    assert time.monotonic() - started >= 1.9
    emulator.add_fault(path="/userEquipment/list", action="code", code=2017, msg="expired")
    assert emulator.api("GET", "/userEquipment/list", token=FIXTURE_TOKEN).json() == \
        {"code": 2017, "msg": "expired", "data": None}


def test_a_gated_fault_holds_its_answer_until_the_gate_opens(emulator):
    emulator.add_fault(path="/user/getUserInfo", gate="info", action="code", code=2017, msg="held", times=1)
    replies = []
    caller = threading.Thread(target=lambda: replies.append(
        emulator.api("GET", "/user/getUserInfo", token=FIXTURE_TOKEN, timeout=60).json()))
    caller.start()
    deadline = time.monotonic() + 30
    while not emulator.journal(path="/user/getUserInfo") and time.monotonic() < deadline:
        time.sleep(0.05)
    assert emulator.journal(path="/user/getUserInfo"), "the gated request never arrived"
    assert replies == [], "answered before its gate opened"
    emulator.control("POST", "/faults/gates/info")
    caller.join(60)
    assert replies == [{"code": 2017, "msg": "held", "data": None}]
    # Clearing the faults opens a gate a request still waits at.
    emulator.add_fault(path="/user/getUserInfo", gate="never-opened", action="code", code=2018, msg="let go", times=1)
    caller = threading.Thread(target=lambda: replies.append(
        emulator.api("GET", "/user/getUserInfo", token=FIXTURE_TOKEN, timeout=60).json()))
    caller.start()
    while len(emulator.journal(path="/user/getUserInfo")) < 2 and time.monotonic() < deadline:
        time.sleep(0.05)
    emulator.clear_faults()
    caller.join(60)
    assert replies[1] == {"code": 2018, "msg": "let go", "data": None}


@pytest.mark.parametrize("fault,status,body", [
    ({"action": "status", "status": 500}, 500, b"<html><body>Internal Server Error</body></html>"),
    ({"action": "status", "status": 404, "body": "nope"}, 404, b"nope"),
    ({"action": "redirect", "location": "/elsewhere"}, 302, b""),
    ({"action": "malformed"}, 200, b'{"code":200,"msg":'),
])
def test_http_faults(emulator, fault, status, body):
    emulator.add_fault(path="/user/getUserInfo", **fault)
    reply = emulator.api("GET", "/user/getUserInfo", token=FIXTURE_TOKEN)
    assert (reply.status, reply.body) == (status, body)


def test_fault_for_one_device_leaves_the_others_alone(emulator):
    emulator.add_fault(path="/padManage/padReboot", padCode="EMU0002", action="code", code=500, msg="busy")
    hit = emulator.api("POST", "/padManage/padReboot", {"padCodes": ["EMU0002"], "changeIpFlag": False},
                       token=FIXTURE_TOKEN).json()
    other = emulator.api("POST", "/padManage/padReboot", {"padCodes": ["EMU0001"], "changeIpFlag": False},
                         token=FIXTURE_TOKEN).json()
    assert (hit["code"], other["code"]) == (500, 200)


def test_dropped_connection_and_no_answer(emulator):
    emulator.add_fault(path="/user/getUserInfo", action="drop", times=1)
    with pytest.raises(Exception):
        emulator.api("GET", "/user/getUserInfo", token=FIXTURE_TOKEN, plain=True)
    emulator.add_fault(path="/user/getUserInfo", action="noAnswer", times=1)
    with pytest.raises((socket.timeout, TimeoutError, OSError)):
        emulator.api("GET", "/user/getUserInfo", token=FIXTURE_TOKEN, plain=True, timeout=1)
    assert emulator.api("GET", "/user/getUserInfo", token=FIXTURE_TOKEN).json()["code"] == 200


def session_token(emu):
    return emu.api("GET", "/padManage/getSessionToken?deviceKey=m10001&expireSeconds=86400",
                   token=FIXTURE_TOKEN).json()["data"]["token"]


def apply_token(emu, pad, token):
    body = {"expire": 86400, "padCode": pad, "sdkTerminal": "pc-rtc", "streamVersion": "1.0.19",
            "userId": "10001", "uuid": "u-1", "videoStream": {"bitrate": 1, "frameRate": 1, "resolution": 1}}
    return emu.request("sdk", "POST", "/rtc/open/room/applyToken", body, {"token": token}).json()


def test_apply_token_for_a_peer_to_peer_phone_gives_encrypted_servers(emulator):
    reply = apply_token(emulator, "EMU0001", session_token(emulator))
    assert reply["code"] == 200 and reply["data"]["streamType"] == 2
    data = reply["data"]
    assert aes_text.decrypt(data["signalServer"], "EMU0001") == emulator.addresses["signalling"]
    assert json.loads(aes_text.decrypt(data["stuns"], "EMU0001")) == []
    assert json.loads(aes_text.decrypt(data["turns"], "EMU0001")) == []
    assert aes_text.decrypt(data["signalServer"], "EMU0002") == ""
    iv, _, sealed = data["signalServer"].partition(":")
    assert len(iv) == 16 and sealed


@pytest.mark.parametrize("pad,expected", [("EMU0002", 1), ("EMU0003", 3), ("EMU0004", 4)])
def test_apply_token_follows_the_stream_type_of_the_device(emulator, pad, expected):
    reply = apply_token(emulator, pad, session_token(emulator))
    assert reply["data"]["streamType"] == expected and reply["data"]["roomToken"]


@pytest.mark.parametrize("pad,token,code", [("EMU0001", "bogus", 2017), ("EMU0008", None, 2030),
                                            ("EMU0005", None, 2031)])
def test_apply_token_refusals(emulator, pad, token, code):
    assert apply_token(emulator, pad, token or session_token(emulator))["code"] == code


def test_report_endpoint_acknowledges_and_takes_faults(emulator):
    reply = emulator.request("event", "POST", "/open/event/analysisLog", raw=b"\x0a\x00",
                             headers={"Content-Type": "application/x-protobuf; charset=utf-8", "appId": "orvocloud"})
    assert (reply.status, reply.body) == (200, b"\x08\x00\x12\x07success")
    emulator.add_fault(service="event", path="/open/event/analysisLog", action="body", body="success", times=1)
    assert emulator.request("event", "POST", "/open/event/analysisLog", raw=b"x").body == b"success"
    entry = emulator.journal(service="event")[0]
    assert entry["headers"]["appId"] == "orvocloud" and entry["bodyBase64"] is False


def test_curl_trusts_the_emulator_only_with_its_ca(emulator):
    url = emulator.url("api", "/configure/getSystemConfig?configKey=stream_resolution_list")
    ok = subprocess.run(["curl", "-sf", "--cacert", emulator.addresses["caFile"], url], capture_output=True)
    assert ok.returncode == 0 and json.loads(ok.stdout)["code"] == 200
    refused = subprocess.run(["curl", "-sf", url], capture_output=True)
    assert refused.returncode != 0


def test_group_move_changes_the_device_list(emulator):
    reply = emulator.api("POST", "/userPadGroup/operateUserPadGroup",
                         {"equipmentList": [900001], "oldGroupId": "", "operateType": 3, "newGroupId": 3},
                         token=FIXTURE_TOKEN).json()
    assert reply["code"] == 200
    groups = emulator.api("GET", "/userEquipment/list", token=FIXTURE_TOKEN).json()["data"]
    assert [p["padCode"] for p in groups[2]["userPads"]] == ["EMU0001"]


def test_stream_type_chosen_per_device_and_monitor_reports_journalled(emulator):
    token = session_token(emulator)
    patched = emulator.control("PATCH", "/state/devices/EMU0004", {"streamType": 2})
    assert patched["streamType"] == 2
    assert apply_token(emulator, "EMU0004", token)["data"]["streamType"] == 2
    emulator.control("PATCH", "/state/devices/EMU0004", {"streamType": 4})
    assert apply_token(emulator, "EMU0004", token)["data"]["streamType"] == 4
    report = {"eventKey": "FirstFrame", "padCode": "EMU0004", "result": 1}
    assert emulator.request("event", "POST", "/traffic-info/open/traffic/rtcMonitor", report).json()["code"] == 200
    entries = emulator.journal(kind="rtcMonitor", padCode="EMU0004")
    assert [e["report"] for e in entries] == [report]


def test_phone_window_tool_calls(emulator):
    def call(path, body):
        return emulator.api("POST", path, body, token=FIXTURE_TOKEN).json()

    closed = call("/userEquipment/padAdb", {"padCode": "EMU0001", "enabled": True})
    assert closed["code"] == 200 and closed["data"] is None
    assert call("/userEquipment/openOnlineAdb", {"padCode": "EMU0001", "enabled": True})["code"] == 200
    adb = call("/userEquipment/padAdb", {"padCode": "EMU0001", "enabled": True})["data"]
    assert adb["enable"] is True and adb["adb"] and adb["command"] and adb["key"] and adb["expireTime"]
    assert call("/userEquipment/padAdb", {"padCode": "NOPE"})["code"] == 2030

    files = call("/cloudFile/selectFilesByUserId?operType=2&fileType=6", {})["data"]
    first = files[0]["fileId"]
    reply = emulator.api("POST", "/cloudFile/deleteUploadFiles", raw=json.dumps([first]).encode(),
                         token=FIXTURE_TOKEN).json()
    assert reply["code"] == 200
    assert first not in [f["fileId"] for f in call("/cloudFile/selectFilesByUserId", {})["data"]]

    assert call("/padManage/cleanVipPadCodeByRoblox", {"padCode": "EMU0001"})["data"] == {"result": False}
    emulator.control("PATCH", "/state/devices/EMU0001", {"vipNotice": "VIP 已清理"})
    assert call("/padManage/cleanVipPadCodeByRoblox", {"padCode": "EMU0001"})["data"] == {
        "result": True, "msg": "VIP 已清理"}

    prop = {"padCode": "EMU0001", "restart": False, "props": {"ro.build.cloud.navigationbar_enabled": 1}}
    assert call("/tovask/updatePadAndroidProp", prop)["code"] == 200
    entries = [e for e in emulator.journal(kind="http") if e["path"].endswith("/tovask/updatePadAndroidProp")]
    assert json.loads(entries[-1]["body"]) == prop
