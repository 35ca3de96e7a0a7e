"""The device grid streams live pictures of many running peer-to-peer phones: every
visible tile shows video, only the visible phones are started, none twice, and after a
scroll the newly visible tiles come alive too. A cloud-rendering phone's tile goes live
through the batch token's group without a dialog."""
import json
import os
import sys
import tempfile

import pytest

import program
from orvo_emulator.harness import EmulatorProcess

sys.path.insert(0, os.path.join(program.ROOT, "emulator", "tools"))
import generate_fixtures  # noqa: E402

PHONES = 300
BATCH_PATH = "/rtc/open/room/sdk/batchApplyToken"

# liveState(): the visible devices and those of them without a picture yet.
BODY = r"""
        const main = () => FluRouter.getWindows("/main")[0]
        const grid = () => main().gridStreams.grid
        const liveState = function () {
            const visible = grid().getVisibleItems()
            const dark = visible.filter(c => { const item = grid().getItemByPadCode(c); return !item || !item.hasVideo })
            return { visible: visible, dark: dark }
        }
        let mark = 0
        // The longest gap between ticks of a 10 ms timer while the view scrolls.
        let lastTick = 0, longestGap = 0, probing = false
        const probe = Qt.createQmlObject("import QtQuick; Timer { interval: 10; repeat: true }", driver)
        probe.triggered.connect(function () {
            const now = Date.now()
            if (probing && lastTick) longestGap = Math.max(longestGap, now - lastTick)
            lastTick = now
        })
        run([""" + program.password_sign_in("tester@orvo.test", "Passw0rd!") + r"""
            function () { return FluRouter.getWindowCount("/main") === 1 ? true : 100 },
            function () { return baseModel.rowCount() === %(phones)d ? true : 100 },
            function () {
                mark = Date.now()
                // Every settled viewport the grid reports.
                result.settled = [grid().getVisibleItems()]
                grid().visibleItemsChanged.connect(items => result.settled.push(Array.from(items)))
            },
            function () {
                const s = liveState()
                result.waitingFor = s
                if (s.visible.length === 0 || s.dark.length > 0) return 200
                result.firstVisible = s.visible
                result.firstLiveMs = Date.now() - mark
                main().contentItem.grabToImage(r => r.saveToFile(artifacts + "/grid-live.png"))
            },
            pause(500),
            function () {
                probe.start()
                probing = true
                result.scrollStartedAt = Date.now()
            },
            function () {
                // Scrolls down in small steps, then stops half-way through the list.
                const g = grid()
                const target = g.view.contentHeight / 2
                if (g.view.contentY >= target) return true
                g.scrollToOffset(Math.min(target, g.view.contentY + 40))
                return 20
            },
            function () {
                probing = false
                probe.stop()
                result.longestTickGapMs = longestGap
                mark = Date.now()
            },
            function () {
                const s = liveState()
                result.waitingFor = s
                if (s.visible.length === 0 || s.dark.length > 0) return 200
                result.secondVisible = s.visible
                result.afterScrollLiveMs = Date.now() - mark
                main().contentItem.grabToImage(r => r.saveToFile(artifacts + "/grid-live-scrolled.png"))
            },
            pause(500),
        ])"""


def _fixture():
    with open(os.path.join(program.ROOT, "emulator", "fixtures", "default.json"), encoding="utf-8") as f:
        base = json.load(f)
    fixture = generate_fixtures.generate(base, PHONES, 1, 10001, all_running=True, stream_type=2, light_phones=True)
    path = tempfile.mktemp(suffix=".json", prefix="orvo-grid-")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(fixture, f, ensure_ascii=False)
    return path


def test_visible_tiles_stream_live_pictures():
    with EmulatorProcess(fixture=_fixture()) as emulator:
        home = tempfile.mkdtemp(prefix="orvo-grid-home-")
        result, output = program.run(emulator, BODY % {"phones": PHONES}, timeout=240, home=home,
                                     extra_env={"ORVO_ICE_LOCAL_ADDRESSES": "127.0.0.1"})
        starts = emulator.journal(service="sdk", path=BATCH_PATH)
        tokens = emulator.journal(path="/ravcloud/api/padManage/getSessionToken")
    artifacts = os.environ.get("ORVO_ARTIFACTS", tempfile.gettempdir())
    with open(os.path.join(artifacts, "grid-live-program.log"), "w", encoding="utf-8") as f:
        f.write(output)
    assert "error" not in result, "%s %s tokens %d starts %d, logs in %s" % (
        json.dumps(result.get("waitingFor")), result.get("error", ""), len(tokens), len(starts), home)
    started = [p["padCode"] for s in starts for p in json.loads(s["body"])["pads"]]
    first, second = set(result["firstVisible"]), set(result["secondVisible"])
    assert first and second and not first & second
    settled = set(c for items in result["settled"] for c in items)
    # No phone was started twice, and every one was in a viewport the grid settled on, but for
    # at most one page the stream timer met while the view scrolled. A busy machine settles on
    # more viewports on the way down (a step slower than the settle time), never on phones
    # the view did not stop at.
    assert len(started) == len(set(started)), started
    page = max(len(first), len(second))
    unsettled = sorted(set(started) - settled)
    assert len(unsettled) <= page, "%d started phones were in no settled viewport (%d viewports): %s" % (
        len(unsettled), len(result["settled"]), unsettled)
    assert first | second <= set(started)
    print("grid figures:", json.dumps({k: result[k] for k in ("firstLiveMs", "afterScrollLiveMs", "longestTickGapMs")}),
          "visible:", len(first), len(second), "settled viewports:", len(result["settled"]), "started:", len(started),
          "not in a settled viewport:", len(set(started) - settled))


VELK_PAD = "EMU0003"  # one of the default fixture's running cloud-rendering (stream type 3) phones

VELK_BODY = r"""
        const main = () => FluRouter.getWindows("/main")[0]
        const grid = () => main().gridStreams.grid
        // Every text the main window's dialog showed (the service's announcement opens it too).
        result.dialogs = []
        const noteDialog = function () {
            const d = Driver.find(main().contentItem, "mainDialog")
            const text = d && d.visible ? d.title + ": " + d.message : ""
            if (text && result.dialogs.indexOf(text) < 0) result.dialogs.push(text)
        }
        run([""" + program.password_sign_in("tester@orvo.test", "Passw0rd!") + r"""
            function () { return FluRouter.getWindowCount("/main") === 1 ? true : 100 },
            function () {
                noteDialog()
                const item = grid().getItemByPadCode("%(pad)s")
                result.waitingFor = { visible: grid().getVisibleItems(), tile: !!item, live: !!item && item.hasVideo }
                // further down the grid than its first page: scroll on until its tile is there, then into view
                const view = Driver.find(main().contentItem, "deviceGrid")
                let cell = item
                while (cell && cell.index === undefined) cell = cell.parent
                if (cell) {
                    view.positionViewAtIndex(cell.index, GridView.Contain)
                } else {
                    const next = view.contentY + view.height / 2
                    view.contentY = next > view.contentHeight - view.height ? 0 : next
                }
                if (!item || !item.hasVideo) return 200
                main().contentItem.grabToImage(r => r.saveToFile(artifacts + "/grid-velk-live.png"))
            },
        ])"""


def test_a_cloud_rendering_tile_streams_without_a_dialog():
    with EmulatorProcess() as emulator:
        home = tempfile.mkdtemp(prefix="orvo-grid-velk-home-")
        result, output = program.run(emulator, VELK_BODY % {"pad": VELK_PAD}, timeout=150, home=home,
                                     extra_env={"ORVO_ICE_LOCAL_ADDRESSES": "127.0.0.1"})
        plays = emulator.journal(service="velk", path="/streams/play")
    artifacts = os.environ.get("ORVO_ARTIFACTS", tempfile.gettempdir())
    with open(os.path.join(artifacts, "grid-velk-program.log"), "w", encoding="utf-8") as f:
        f.write(output)
    assert "error" not in result, "the tile of %s did not go live: %s %s; %d stream accesses, logs in %s" % (
        VELK_PAD, json.dumps(result.get("waitingFor")), result.get("error", ""), len(plays), home)
    # The grid's own dialog is the one titled "系统提示"; the service's announcement is another.
    grid_dialogs = [d for d in result["dialogs"] if d.startswith("系统提示")]
    assert not grid_dialogs, "the grid opened the dialog %r while it streamed" % grid_dialogs
