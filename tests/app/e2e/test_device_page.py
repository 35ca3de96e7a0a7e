import json
import os
import sys
import tempfile

import program
from orvo_emulator.harness import EmulatorProcess

sys.path.insert(0, os.path.join(program.ROOT, "emulator", "tools"))
import generate_fixtures  # noqa: E402

# Signs in and waits for the list; the periodic list refresh is stopped as soon as the
# main window exists (its first tick is 5 s away), so the counts below are the test's own.
SIGN_IN = r"""
""" + program.password_sign_in("tester@orvo.test", "Passw0rd!") + r"""
            function () {
                if (FluRouter.getWindowCount("/main") !== 1) return 100
                FluRouter.getWindows("/main")[0].listTimers.phoneListTimer.stop()
            },
            function () { return baseModel.rowCount() === 200 ? true : 100 },
"""


def _emulator_with(devices, groups, shared=0):
    with open(os.path.join(program.ROOT, "emulator", "fixtures", "default.json"), encoding="utf-8") as f:
        base = json.load(f)
    fixture = generate_fixtures.generate(base, devices, groups, 10001)
    for device in fixture["devices"][:shared]:
        device["shareStatus"] = "SHARED"
    path = tempfile.mktemp(suffix=".json", prefix="orvo-fixture-")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(fixture, f, ensure_ascii=False)
    return EmulatorProcess(fixture=path)


def test_groups_list_and_coalesced_refreshes():
    with _emulator_with(200, 3) as emulator:
        body = "        run([" + SIGN_IN + r"""
            function () {
                result.devices = proxyModel.rowCount()
                result.groups = treeModel.rowCount()
                const counts = []
                for (let i = 0; i < treeModel.rowCount(); ++i)
                    counts.push(treeModel.data(treeModel.index(i, 0), 261))
                result.groupCounts = counts
                const main = FluRouter.getWindows("/main")[0]
                main.contentItem.grabToImage(r => r.saveToFile(artifacts + "/device-page-200.png"))
                result.listsBefore = 0
            },
            function () {
                // One refresh in flight (the service answers slowly), three more asked for.
                const main = FluRouter.getWindows("/main")[0]
                main.reqRefreshList(false)
                main.reqRefreshList(false)
                main.reqRefreshList(false)
            },
            pause(5000),
        ])"""

        def slow_lists(emu):
            # From the first list on: each further list request waits, so refreshes pile up.
            emu.add_fault(service="api", path="/ravcloud/api/userEquipment/list", delayMs=1500)

        emulator_start = len(emulator.journal(path="/ravcloud/api/userEquipment/list"))
        result, output = program.run(emulator, body, during=slow_lists, timeout=120)
        assert "error" not in result, result.get("error", "") + "\n" + output[-4000:]
        assert result["devices"] == 200
        assert result["groups"] == 3
        assert sorted(int(c) for c in result["groupCounts"]) == [66, 67, 67]
        lists = emulator.journal(path="/ravcloud/api/userEquipment/list")
        # the first load, then one in flight plus exactly one follow-up for the three asks
        assert len(lists) - emulator_start == 3, [e["seq"] for e in lists]


def test_one_request_per_refresh_click_and_the_sharing_filter():
    with _emulator_with(200, 3, shared=7) as emulator:
        body = "        run([" + SIGN_IN + r"""
            function () { return FluRouter.getWindows("/main")[0].deviceLoader.listRefreshInFlight ? 100 : true },
            function () {
                const main = FluRouter.getWindows("/main")[0]
                Driver.find(main.contentItem, "refreshButton").clicked()
                result.inFlightAfterClick = main.deviceLoader.listRefreshInFlight
            },
            function () { return FluRouter.getWindows("/main")[0].deviceLoader.listRefreshInFlight ? 100 : true },
            function () {
                const page = FluRouter.getWindows("/main")[0].contentItem
                const filter = Driver.find(page, "devicePage").advancedFilter
                const counts = {}
                for (const option of filter.categoryList.find(c => c.key === "shareStatus").options) {
                    filter.open()
                    filter.reset()
                    filter.toggleValue("shareStatus", option.value)
                    filter.confirm()
                    counts[option.value] = proxyModel.rowCount()
                }
                result.shareCounts = counts
            },
        ])"""
        emulator_start = len(emulator.journal(path="/ravcloud/api/userEquipment/list"))
        result, output = program.run(emulator, body, timeout=120)
        assert "error" not in result, result.get("error", "") + "\n" + output[-4000:]
        assert result["inFlightAfterClick"] is True
        lists = emulator.journal(path="/ravcloud/api/userEquipment/list")
        # the first load and the one of the click
        assert len(lists) - emulator_start == 2, [e["seq"] for e in lists]
        assert result["shareCounts"] == {"SHARED": 7, "UNSHARED": 193}


def test_the_list_is_refreshed_periodically():
    with _emulator_with(20, 2) as emulator:
        body = "        run([" + program.password_sign_in("tester@orvo.test", "Passw0rd!") + r"""
            function () { return FluRouter.getWindowCount("/main") === 1 ? true : 100 },
            function () { return baseModel.rowCount() === 20 ? true : 100 },
            // the first tick of the list timer asks for the list again
            function () {
                const main = FluRouter.getWindows("/main")[0]
                return main.listTimers.refreshCount >= 1 && !main.deviceLoader.listRefreshInFlight ? true : 200
            },
        ])"""
        emulator_start = len(emulator.journal(path="/ravcloud/api/userEquipment/list"))
        result, output = program.run(emulator, body, timeout=120)
        assert "error" not in result, result.get("error", "") + "\n" + output[-4000:]
        lists = emulator.journal(path="/ravcloud/api/userEquipment/list")
        assert len(lists) - emulator_start >= 2, [e["seq"] for e in lists]


def test_new_group_ticking_times_and_task_progress(emulator):
    body = r"""
        const main = () => FluRouter.getWindows("/main")[0]
        const page = () => Driver.find(main().contentItem, "devicePage")
        run([""" + program.password_sign_in("tester@orvo.test", "Passw0rd!") + r"""
            function () {
                if (FluRouter.getWindowCount("/main") !== 1) return 100
                main().listTimers.phoneListTimer.stop()
            },
            function () { return baseModel.rowCount() > 0 && !main().deviceLoader.listRefreshInFlight ? true : 100 },
            function () {
                result.taskProgress = TaskProgress.started
                const before = page().timeTick
                main().listTimers.displayTimeTick += 1
                result.tickFollows = page().timeTick === before + 1
                result.groupsBefore = main().deviceLoader.groupList.length
                Driver.find(page(), "newGroupButton").clicked()
                const dialog = Driver.find(main().contentItem, "renameDialog")
                result.dialogTitle = dialog.title
                dialog.onConfirm("  Crew ")
            },
            function () {
                const loader = main().deviceLoader
                return loader.groupList.length === result.groupsBefore + 1 && !loader.listRefreshInFlight ? true : 100
            },
            function () { result.names = main().deviceLoader.groupList.map(g => g.groupName) },
        ])"""
    emulator_start = len(emulator.journal(path="/ravcloud/api/userEquipment/list"))
    result, output = program.run(emulator, body, timeout=120)
    assert "error" not in result, result.get("error", "") + "\n" + output[-4000:]
    assert result["taskProgress"] is True
    assert result["tickFollows"] is True
    assert result["dialogTitle"] == "新建分组"
    assert "Crew" in result["names"]
    changes = emulator.journal(path="/ravcloud/api/userPadGroup/operateUserPadGroup")
    assert len(changes) == 1
    assert json.loads(changes[0]["body"]) == {"equipmentList": [], "groupName": "Crew", "oldGroupId": 0, "operateType": 1}
    # the first load and the refresh after the change
    assert len(emulator.journal(path="/ravcloud/api/userEquipment/list")) - emulator_start == 2
