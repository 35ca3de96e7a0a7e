"""The phone window end to end: a phone of the emulator (phone-media) opened from the device page, peer to peer
and in a stream-type-1 room."""
import json
import os
import tempfile

import picture_check
import program
import pytest
from orvo_emulator.harness import EmulatorProcess

PAD = "EMU0001"  # stream type 2 in the default fixture
ROOM_PAD = "EMU0002"  # stream type 1


class PeerToPeer:
    pad = PAD
    shot = "pad-window"  # screenshot names
    # The journal query and the entry that show the phone saw the window leave.
    left_query = "kind=ws"
    left = 'e => e.event === "close"'

    @staticmethod
    def received(emulator, pad):
        """The texts the phone received from the program."""
        return [e.get("text") or "" for e in emulator.journal(kind="datachannel", padCode=pad)]

    @staticmethod
    def left_entries(emulator, pad):
        return [e for e in emulator.journal(kind="ws", padCode=pad) if e.get("event") in ("close", "disconnect")]


class Room:
    pad = ROOM_PAD
    shot = "pad-window-room"
    left_query = "kind=phone"
    left = 'e => e.event && e.event.event === "stopped"'

    @staticmethod
    def received(emulator, pad):
        frames = [e["frame"] for e in emulator.journal(kind="byteRoom", padCode=pad)]
        return [f.get("message") or "" for f in frames if f.get("type") == "userMessage" and f.get("to") == pad]

    @staticmethod
    def left_entries(emulator, pad):
        return [e for e in emulator.journal(kind="phone", padCode=pad) if e["event"].get("event") == "stopped"]

# Signs in and keeps the main window in `main`; the periodic list refresh is stopped.
SIGN_IN = program.sign_in_to_main_window()

BODY = r"""
        const tc = Qt.createQmlObject("import QtTest; TestCase { when: false }", driver)
        let main = null
        let pad = null
        let openedAt = 0
        const inPad = name => Driver.find(pad.contentItem, name)
        // A tool of the side bar, opening its overflow first when the tool is behind it.
        const clickTool = name => {
            if (!inPad("padTool_" + name)) inPad("padTool_more").clicked()
            inPad("padTool_" + name).clicked()
        }
        // The emulator's journal, read from here so the run ends only after the phone saw the peer leave.
        let journalReply = null
        const askJournal = () => {
            const xhr = new XMLHttpRequest()
            xhr.onreadystatechange = () => { if (xhr.readyState === XMLHttpRequest.DONE) journalReply = xhr.responseText }
            xhr.open("GET", "%(control)s/journal?%(leftQuery)s&padCode=%(pad)s")
            xhr.send()
        }
        run([""" + SIGN_IN + r"""
            function () { return Driver.find(main.contentItem, "tileVideo_%(pad)s") ? true : 100 },
""" + program.sample_pictures('Driver.find(main.contentItem, "tileVideo_%(pad)s")', "%(shot)s-tile", 6, 500) + r"""
""" + program.OPEN_PAD_WINDOW + r"""
            function () {
                const video = inPad("padVideo")
                if (inPad("windowLoading").visible || !video.hasVideo) return 50
                result.loadingHiddenMs = Date.now() - openedAt
            },
""" + program.sample_pictures('inPad("padVideo")', "%(shot)s-sample") + r"""
            // A second open of the same device raises the window it has.
            function () {
                Driver.find(main.contentItem, "gridTiles").openWindowRequested(baseModel.getDeviceMap("%(pad)s"))
                result.windowsAfterSecondOpen = FluRouter.getWindowCount("/pad")
                result.sameWindow = FluRouter.getWindows("/pad")[0] === pad
            },
            function () {
                pad.raise()
                pad.requestActivate()
                const video = inPad("padVideo")
                video.grabToImage(r => { result.first = r.image; r.saveToFile(artifacts + "/%(shot)s-frame-1.png") })
            },
            function () { return result.first !== undefined ? true : 50 },
            function () {
                // The test picture moves: a later grab differs from the first.
                const video = inPad("padVideo")
                video.grabToImage(r => {
                    result.second = r.image
                    r.saveToFile(artifacts + "/%(shot)s-frame-2.png")
                })
            },
            function () { return result.second !== undefined ? true : 50 },
            function () {
                pad.contentItem.grabToImage(r => r.saveToFile(artifacts + "/%(shot)s.png"))
                const video = inPad("padVideo")
                result.video = { width: video.width, height: video.height }
                result.screen = { width: pad.remoteScreenWidth, height: pad.remoteScreenHeight }
                result.clickAt = { x: Math.round(video.width / 4), y: Math.round(video.height / 2) }
                tc.mouseClick(inPad("padTouchArea"), result.clickAt.x, result.clickAt.y)
                delete result.first
                delete result.second
            },
            // The tool column hides and comes back through the title bar, the picture keeping its width.
            function () {
                result.tools = { width: pad.width }
                inPad("padHideTools").clicked()
                result.tools.hidden = { space: pad.spaceWidth, width: pad.width,
                                        showButton: Driver.find(pad.appBar, "padShowTools").visible }
                Driver.find(pad.appBar, "padShowTools").clicked()
                result.tools.shown = { space: pad.spaceWidth, width: pad.width }
            },
            function () {
                inPad("padTool_more").clicked()
                result.more = { expanded: inPad("padToolBar").expanded, space: pad.spaceWidth,
                                shown: inPad("padToolBar").displayModel.length }
                pad.contentItem.grabToImage(r => r.saveToFile(artifacts + "/pad-window-tools-expanded.png"))
            },
            function () { return inPad("padTools").pendingNavigationBarQuery ? 50 : true },
            function () {
                result.navigationBarBefore = inPad("padTools").navigationBarEnabled
                inPad("padTool_navigationbar").clicked()
                result.navigationBarAfter = inPad("padTools").navigationBarEnabled
                result.collapsed = { expanded: inPad("padToolBar").expanded, space: pad.spaceWidth }
            },
            function () {
                clickTool("adb")
                pad.contentItem.grabToImage(r => r.saveToFile(artifacts + "/%(shot)s-adb.png"))
            },
            function () { return inPad("padTools").adbCommand !== "" ? true : 50 },
            function () {
                clickTool("live")
                pad.contentItem.grabToImage(r => r.saveToFile(artifacts + "/%(shot)s-live.png"))
                inPad("padPanelBack").clicked()
            },
            function () {
                uploadManager.eventUploadUpdate({ code: 1026, padCode: "%(pad)s", msg: "" })
                uploadManager.eventUploadUpdate({ code: 1026, padCode: "%(pad)s", msg: "" })
                uploadManager.eventUploadUpdate({ code: 1026, padCode: "OTHER", msg: "" })
                const dialog = inPad("padDialog")
                result.cloudFull = { opened: dialog.opened || dialog.visible, message: dialog.message }
                pad.contentItem.grabToImage(r => r.saveToFile(artifacts + "/%(shot)s-cloud-full.png"))
            },
            function () {
                inPad("padDialog").close()
                pad.close()
            },
            function () { return FluRouter.getWindowCount("/pad") === 0 ? true : 50 },
            function () {
                if (journalReply !== null && JSON.parse(journalReply).some(%(left)s)) return true
                journalReply = null
                askJournal()
                return 200
            },
        ])
"""


@pytest.mark.parametrize("phone", [PeerToPeer, Room], ids=["peer_to_peer", "room"])
def test_open_a_phone_and_use_it(phone):
    os.environ.setdefault("ORVO_ARTIFACTS", tempfile.mkdtemp(prefix="orvo-pad-artifacts-"))
    pad = phone.pad
    with EmulatorProcess() as emulator:
        body = BODY % {"pad": pad, "control": emulator.addresses["control"], "leftQuery": phone.left_query,
                       "left": phone.left, "shot": phone.shot}
        result, output = program.run(emulator, body, timeout=150)
        assert "error" not in result, result.get("error", "") + "\n" + output[-6000:]
        assert result["windowKey"] == pad
        # Time to the first picture is a speed goal for the benchmarks; here it is only recorded.
        program.record_figure(phone.shot + "-loading-hidden-ms", result["loadingHiddenMs"])
        assert result["windowsAfterSecondOpen"] == 1 and result["sameWindow"] is True

        # The click lands at the phone's coordinates of the point on the picture.
        touches = program.gestures(phone.received(emulator, pad))
        assert [t["action"] for t in touches[:2]] == [0, 1], touches
        video, screen, at = result["video"], result["screen"], result["clickAt"]
        # The message carries the point in the fitted picture and that picture's size; the phone scales it.
        down = touches[0]
        phone_x = down["coords"][0]["x"] * screen["width"] / down["widthPixels"]
        phone_y = down["coords"][0]["y"] * screen["height"] / down["heightPixels"]
        scale = screen["width"] / video["width"]
        assert abs(phone_x - at["x"] * scale) <= 2 * scale, (down, result)
        assert abs(phone_y - at["y"] * screen["height"] / video["height"]) <= 2 * scale, (down, result)

        tools = result["tools"]
        assert tools["hidden"] == {"space": 0, "width": tools["width"] - 40, "showButton": True}, tools
        assert tools["shown"] == {"space": 40, "width": tools["width"]}, tools

        # "更多" asked the phone for its navigation bar, the switch reached phone and service.
        adb = [text for text in phone.received(emulator, pad) if "navigationbar_switch" in text]
        assert any("get global navigationbar_switch" in text for text in adb), adb
        assert result["navigationBarBefore"] is False and result["navigationBarAfter"] is True
        # "更多" opened the second column (side panel 80 pixels); a tool there closed it again.
        assert result["more"]["expanded"] is True and result["more"]["space"] == 80, result["more"]
        assert result["more"]["shown"] == 23, result["more"]
        assert result["collapsed"] == {"expanded": False, "space": 40}, result["collapsed"]
        settings = emulator.journal(kind="settings", padCode=pad)
        assert [s["value"] for s in settings] == ["on"]
        props = [e for e in emulator.journal(kind="http") if e["path"].endswith("/tovask/updatePadAndroidProp")]
        assert [json.loads(p["body"])["props"] for p in props] == [{"ro.build.cloud.navigationbar_enabled": 1}]

        # One cloud-full dialog for the two events of this device.
        assert result["cloudFull"]["opened"] is True
        assert result["cloudFull"]["message"] == "云空间不足，请先扩容"

        # The VIP clean-up was asked once at opening.
        vip = [e for e in emulator.journal(kind="http") if e["path"].endswith("/padManage/cleanVipPadCodeByRoblox")]
        assert len(vip) == 1

        # What the window and the tile showed is the phone's own picture, whole and moving on.
        problems = picture_check.check_pictures(program.sampled_pictures(phone.shot + "-sample"), phone.pad)
        assert not problems, "the phone window's picture: " + "; ".join(problems)
        problems = picture_check.check_pictures(program.sampled_pictures(phone.shot + "-tile", 6), phone.pad)
        assert not problems, "the grid tile's picture: " + "; ".join(problems)

        frames = [os.path.join(os.environ["ORVO_ARTIFACTS"], "%s-frame-%d.png" % (phone.shot, i)) for i in (1, 2)]
        with open(frames[0], "rb") as a, open(frames[1], "rb") as b:
            assert a.read() != b.read(), "the phone's test picture does not move"

        # Closing the window stopped the session: the phone left the room.
        assert phone.left_entries(emulator, pad), emulator.journal(padCode=pad)


RELAYED = "EMU0007"  # stream type 2, handed over to another client before the window opens

DIALOGS = r"""
        const tc = Qt.createQmlObject("import QtTest; TestCase { when: false }", driver)
        let main = null
""" + program.OPEN_BY_CODE + r"""
        run([""" + SIGN_IN + r"""
            function () { return Driver.find(main.contentItem, "tileMouse_%(relayed)s") ? true : 100 },
            ...openSteps("%(pad)s"),
            function () { return padOf("%(pad)s") && streaming(padOf("%(pad)s")) ? true : 50 },
            // The relayed phone, asked for by a second start of the program (OPEN_PAD), opens asleep:
            // the relay text and no session. Hand-overs wait for the first list.
            function () { return main.initialDeviceLoadDone ? true : 100 },
            function () { instanceMessenger.openPadRequested("%(relayed)s") },
            function () {
                const w = padOf("%(relayed)s")
                if (!w || !inWin(w, "padSession").idleByRelay) return 50
                result.relayShown = inWin(w, "padIdleOverlay").visible
                result.relayClient = inWin(w, "padSession").client !== null
                w.contentItem.grabToImage(r => r.saveToFile(artifacts + "/pad-window-relay.png"))
            },
            function () { inWin(padOf("%(relayed)s"), "padIdleResume").clicked() },
            function () { return streaming(padOf("%(relayed)s")) ? true : 50 },
            function () {
                const w = padOf("%(relayed)s")
                result.afterRecover = { idle: inWin(w, "padSession").isIdle, relay: inWin(w, "padSession").idleByRelay }
                // A new level in one window offers it to the other.
                result.target = inWin(w, "padSession").windowVideoLevelIndex === 2 ? 3 : 2
                w.requestVideoLevelChange(result.target)
                const popup = inWin(w, "videoLevelSyncDialog")
                result.syncOffered = popup.opened || popup.visible
                result.syncTargets = popup.targetWindows.length
                w.contentItem.grabToImage(r => r.saveToFile(artifacts + "/pad-window-level-sync.png"))
            },
            function () { return inWin(padOf("%(relayed)s"), "videoLevelSyncDialog").opened ? true : 50 },
            function () {
                const w = padOf("%(relayed)s")
                inWin(w, "padLevelSyncOthers").clicked()
                result.otherLevel = inWin(padOf("%(pad)s"), "padSession").windowVideoLevelIndex
                result.syncClosed = !inWin(w, "videoLevelSyncDialog").opened
            },
            // A busy script (a recording) asks before the window closes.
            function () {
                const w = padOf("%(pad)s")
                w.toggleRecording()
                result.recordingBusy = w.scriptBusy
                w.close()
                result.closeRefused = FluRouter.getWindowCount("/pad") === 2
            },
            function () { return inWin(padOf("%(pad)s"), "scriptCloseDialog").opened ? true : 50 },
            function () {
                const w = padOf("%(pad)s")
                w.contentItem.grabToImage(r => r.saveToFile(artifacts + "/pad-window-script-close.png"))
                Driver.find(inWin(w, "scriptCloseDialog").contentItem, "positiveButton").clicked()
            },
            function () { return FluRouter.getWindowCount("/pad") === 1 ? true : 50 },
            function () { padOf("%(relayed)s").close() },
            function () { return FluRouter.getWindowCount("/pad") === 0 ? true : 50 },
        ])
"""


def test_relay_level_sync_and_script_close_dialogs():
    os.environ.setdefault("ORVO_ARTIFACTS", tempfile.mkdtemp(prefix="orvo-pad-artifacts-"))
    with EmulatorProcess() as emulator:
        emulator.control("PATCH", "/state/devices/" + RELAYED, {"relayInProgress": True})
        result, output = program.run(emulator, DIALOGS % {"pad": PAD, "relayed": RELAYED}, timeout=150)
        assert "error" not in result, result.get("error", "") + "\n" + output[-6000:]
        assert result["relayShown"] is True and result["relayClient"] is False
        recovers = [e for e in emulator.journal(kind="http") if e["path"].endswith("/padManage/relayRecover")]
        assert [e["query"] for e in recovers] == [{"padCode": RELAYED}]
        assert result["afterRecover"] == {"idle": False, "relay": False}
        assert result["syncOffered"] is True and result["syncTargets"] == 1
        assert result["otherLevel"] == result["target"] and result["syncClosed"] is True
        assert result["recordingBusy"] is True and result["closeRefused"] is True


BORROW_BODY = r"""
        const tc = Qt.createQmlObject("import QtTest; TestCase { when: false }", driver)
        let main = null
        let pad = null
        let openedAt = 0
        const inPad = name => Driver.find(pad.contentItem, name)
        const tile = () => Driver.find(main.contentItem, "tileVideo_%(pad)s")
        const openGate = () => {
            const xhr = new XMLHttpRequest()
            xhr.onreadystatechange = () => { if (xhr.readyState === XMLHttpRequest.DONE) result.gateOpened = xhr.status === 200 }
            xhr.open("POST", "%(control)s/faults/gates/ownSession")
            xhr.send("")
        }
        run([""" + SIGN_IN + r"""
            // The grid's leg of the phone is live before the window opens.
            function () { return tile() && tile().hasVideo && tile().frameCount() > 5 ? true : 100 },
""" + program.OPEN_PAD_WINDOW + r"""
            // The window's own session waits for its room (held back): a picture now is the grid's.
            function () {
                const video = inPad("padVideo")
                const waited = Date.now() - openedAt
                if (!video.hasVideo && waited < 20000) return 10
                const s = inPad("padSession")
                result.firstShot = { picture: video.hasVideo, borrowed: s.batchLegBorrowed, own: s.firstFrameReported,
                                     ms: waited }
                if (!video.hasVideo) return true
                video.grabToImage(r => {
                    r.saveToFile(artifacts + "/pad-window-borrowed-first-0.ppm")
                    result.firstShotSaved = true
                })
            },
            function () { return result.firstShotSaved || !result.firstShot.picture ? true : 20 },
            function () { openGate() },
            function () { return result.gateOpened ? true : 20 },
            // At its own first picture the window gives the leg back; the tile streams on.
            function () {
                const s = inPad("padSession")
                if (!s.firstFrameReported) return 50
                result.borrowedAfterOwn = s.batchLegBorrowed
                result.tileFrames = tile().frameCount()
            },
            function () { return tile().frameCount() > result.tileFrames + 5 ? true : 50 },
""" + program.sample_pictures('inPad("padVideo")', "pad-window-borrowed-own", 3) + r"""
            function () { pad.close() },
            function () { return FluRouter.getWindowCount("/pad") === 0 ? true : 50 },
        ])
"""


def test_a_peer_to_peer_window_on_a_live_tile_shows_the_tiles_picture_until_its_own_comes():
    os.environ.setdefault("ORVO_ARTIFACTS", tempfile.mkdtemp(prefix="orvo-pad-artifacts-"))
    with EmulatorProcess() as emulator:
        # The window's own room is held back until the driver has seen its first picture.
        emulator.add_fault(service="sdk", path="/rtc/open/room/applyToken", padCode=PAD, gate="ownSession")
        body = BORROW_BODY % {"pad": PAD, "control": emulator.addresses["control"]}
        result, output = program.run(emulator, body, timeout=150)
        assert "error" not in result, result.get("error", "") + "\n" + output[-6000:]
        first = result["firstShot"]
        assert first["picture"] and first["borrowed"] and not first["own"], (
            "while its own session waited, the window showed no picture of the grid's live leg: %s" % first)
        program.record_figure("pad-window-borrowed-first-picture-ms", first["ms"])
        problems = picture_check.check_pictures(program.sampled_pictures("pad-window-borrowed-first", 1), PAD)
        assert not problems, "the window's first picture: " + "; ".join(problems)
        assert result["borrowedAfterOwn"] is False, "the window kept the grid's leg after its own first picture"
        problems = picture_check.check_pictures(program.sampled_pictures("pad-window-borrowed-own", 3), PAD)
        assert not problems, "the window's own picture: " + "; ".join(problems)
