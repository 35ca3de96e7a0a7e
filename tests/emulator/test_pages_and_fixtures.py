import json
import os
import subprocess
import sys

from conftest import FIXTURE_TOKEN, ROOT
from orvo_emulator.harness import EmulatorProcess


def test_web_pages_for_the_embedded_views(emulator):
    captcha = emulator.request("web", "GET", "/captcha/").body.decode()
    assert "setCaptchaVerifyParam" in captcha and "qwebchannel.js" in captcha
    bridge = emulator.request("web", "GET", "/bridge-test").body.decode()
    for method in ("getToken", "jumpToMainItem", "openUrl", "copyText", "setRefreshStatus", "getSelectedPhone",
                   "getTeamId", "updateSetting", "closePadWindow", "downloadFile", "closeChatWindow"):
        assert f'"{method}"' in bridge
    cookies = emulator.request("web", "GET", "/cookies", headers={"Cookie": "token=abc; userId=10001"})
    assert '{&quot;token&quot;: &quot;abc&quot;, &quot;userId&quot;: &quot;10001&quot;}' in cookies.body.decode()
    other = emulator.request("web", "GET", "/flow-editor/create-task/7?from=store&padsFrom=client")
    assert other.status == 200 and "/flow-editor/create-task/7?from=store&amp;padsFrom=client" in other.body.decode()


def test_browser_sign_in_poll_completes_through_the_stand_in_page(emulator):
    code = emulator.api("GET", "/user/googleUUID").json()["data"]
    pending = emulator.api("GET", "/user/googleUserByUUID?uuid=" + code).json()
    assert pending["code"] == 200 and pending["data"] is None
    done = emulator.request("web", "GET", f"/login/complete?uuid={code}&account=tester%40orvo.test")
    assert "login-done" in done.body.decode()
    signed_in = emulator.api("GET", "/user/googleUserByUUID?uuid=" + code).json()
    assert signed_in["data"]["userId"] == 10001 and signed_in["data"]["token"]


def test_report_endpoint_faults_for_the_outbox(emulator):
    for fault, status in [({"action": "redirect"}, 302), ({"action": "status", "status": 404}, 404),
                          ({"action": "status", "status": 503}, 503)]:
        emulator.add_fault(service="event", path="/open/event/analysisLog", times=1, **fault)
        assert emulator.request("event", "POST", "/open/event/analysisLog", raw=b"r").status == status
    assert len(emulator.journal(service="event", path="/open/event/analysisLog")) == 3


def test_generated_fixture_lists_ten_thousand_devices_in_500_groups(tmp_path):
    out = tmp_path / "big.json"
    subprocess.run([sys.executable, os.path.join(ROOT, "emulator", "tools", "generate_fixtures.py"),
                    "--devices", "10000", "--groups", "500", "--out", str(out)], check=True)
    with EmulatorProcess(fixture=str(out)) as emu:
        reply = emu.api("GET", "/userEquipment/list", token=FIXTURE_TOKEN, timeout=30).json()
    assert len(reply["data"]) == 500
    assert sum(len(g["userPads"]) for g in reply["data"]) == 10000
    assert {p["streamType"] for g in reply["data"] for p in g["userPads"]} == {1, 2, 3, 4}


def _png_size_and_pixels(body):
    import struct
    import zlib
    assert body[:8] == b"\x89PNG\r\n\x1a\n"
    width, height = struct.unpack(">II", body[16:24])
    at, data = 8, b""
    while at < len(body):
        length = struct.unpack(">I", body[at:at + 4])[0]
        kind = body[at + 4:at + 8]
        if kind == b"IDAT":
            data += body[at + 8:at + 8 + length]
        at += 12 + length
    return width, height, zlib.decompress(data)


def test_screenshots_are_pictures_of_each_device(emulator):
    reply = emulator.api("POST", "/padManage/padScreenshotsNew", token=FIXTURE_TOKEN,
                         body={"padCodes": ["EMU0001", "EMU0002"]}).json()
    assert reply["code"] == 200
    pictures = {}
    for entry in reply["data"]:
        path = entry["accessUrl"].split("://", 1)[1].split("/", 1)[1]
        got = emulator.request("web", "GET", "/" + path)
        assert got.status == 200 and got.headers["Content-Type"] == "image/png"
        width, height, pixels = _png_size_and_pixels(got.body)
        assert (width, height) == (288, 512) and len(pixels) == height * (1 + 3 * width)
        pictures[entry["padCode"]] = pixels
    assert len(pictures) == 2 and len(set(pictures.values())) == 2


def test_generated_fixture_of_running_light_phones(tmp_path):
    out = tmp_path / "running.json"
    subprocess.run([sys.executable, os.path.join(ROOT, "emulator", "tools", "generate_fixtures.py"),
                    "--devices", "300", "--groups", "3", "--all-running", "--stream-type", "2", "--light-phones",
                    "--out", str(out)], check=True)
    with EmulatorProcess(fixture=str(out)) as emu:
        reply = emu.api("GET", "/userEquipment/list", token=FIXTURE_TOKEN, timeout=30).json()
        token = emu.api("GET", "/padManage/getSessionToken?deviceKey=m10001&expireSeconds=86400",
                        token=FIXTURE_TOKEN).json()
    pads = [p for g in reply["data"] for p in g["userPads"]]
    assert len(pads) == 300
    assert {(p["status"], p["cvmStatus"], p["streamType"]) for p in pads} == {(1, 100, 2)}
    assert token["code"] == 200 and token["data"]["token"]
