import json
import os
import tempfile
import time

from conftest import FIXTURE_TOKEN, ROOT
from orvo_emulator.harness import EmulatorProcess


def _with_tasks(**settings):
    with open(os.path.join(ROOT, "emulator", "fixtures", "default.json"), encoding="utf-8") as f:
        fixture = json.load(f)
    fixture.update(settings, tasks=[])
    path = tempfile.mktemp(suffix=".json", prefix="orvo-fixture-")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(fixture, f, ensure_ascii=False)
    return EmulatorProcess(fixture=path)


def _tasks(emu):
    return emu.api("POST", "/order/queryBatchTaskList", {"page": 1, "rows": 20}, token=FIXTURE_TOKEN).json()["data"]["records"]


def test_reboot_and_reset_run_as_batch_tasks_that_finish_with_the_failed_devices():
    with _with_tasks(taskDurationMs=800, taskFailPads=["EMU0004"]) as emu:
        for path in ("/padManage/padReboot", "/padManage/padReset"):
            reply = emu.api("POST", path, {"padCodes": ["EMU0001", "EMU0004"]}, token=FIXTURE_TOKEN).json()
            assert reply["code"] == 200 and reply["data"]["batchId"]
        first = _tasks(emu)
        assert len(first) == 2
        assert all(t["deviceCount"] == 2 and t["taskType"] == 8 for t in first)
        assert first[0]["doingSize"] > 0 and first[0]["taskStatus"] != 2
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and any(t["taskStatus"] != 2 for t in _tasks(emu)):
            time.sleep(0.1)
        final = _tasks(emu)
        assert [(t["successSize"], t["failSize"], t["doingSize"], t["taskStatus"]) for t in final] == [(1, 1, 0, 2)] * 2
        assert all("_run" not in t for t in final)


def test_a_batch_task_request_refused_by_a_fault_starts_no_task():
    with _with_tasks() as emu:
        emu.add_fault(path="/padManage/padReboot", action="code", code=500, msg="busy")
        reply = emu.api("POST", "/padManage/padReboot", {"padCodes": ["EMU0001"]}, token=FIXTURE_TOKEN).json()
        assert reply["code"] == 500
        assert _tasks(emu) == []


def test_display_dictionaries():
    with _with_tasks() as emu:
        sizes = emu.api("GET", "/configure/getSystemDicts?configKey=sys_display_size", token=FIXTURE_TOKEN).json()
        assert sizes["code"] == 200 and {d["dictValue"] for d in sizes["data"]} == {"1080x1920", "720x1280"}
        missing = emu.api("GET", "/configure/getSystemDicts?configKey=nope", token=FIXTURE_TOKEN).json()
        assert missing["code"] == 500


def test_share_v2_create_replay_and_close():
    with _with_tasks() as emu:
        target = {"equipmentId": 900001, "padCode": "EMU0001"}

        def call(path, body):
            return emu.api("POST", "/padManage/v2/share/" + path, body, token=FIXTURE_TOKEN).json()["data"]

        fact = call("devices/current", {"targets": [target]})["currentStates"][0]
        assert (fact["found"], fact["shareStatus"], fact["canCreate"]) == (True, "UNSHARED", True)
        create = {"requestId": "r1", "targets": [target], "expires": {"mode": "device_expiry"}}
        first = call("create", create)
        assert first["results"][0]["code"] == "OK" and first["replayed"] is False and first["summary"]["success"] == 1
        again = call("create", create)
        assert again["replayed"] is True and again["results"] == first["results"]
        assert call("create", dict(create, requestId="r2"))["results"][0]["code"] == "ALREADY_SHARED"
        shared = call("devices/current", {"targets": [target]})["currentStates"][0]
        assert shared["shareStatus"] == "SHARED" and shared["shareUrl"].startswith("/screen/share/")
        stale = call("close", {"requestId": "r3", "targets": [dict(target, expectedShareId=shared["shareId"] + 1)]})
        assert stale["results"][0]["code"] == "SHARE_CHANGED" and stale["summary"]["failed"] == 1
        closed = call("close", {"requestId": "r4", "targets": [dict(target, expectedShareId=shared["shareId"])]})
        assert closed["results"][0]["success"] is True
        assert call("devices/current", {"targets": [target]})["currentStates"][0]["shareStatus"] == "UNSHARED"
