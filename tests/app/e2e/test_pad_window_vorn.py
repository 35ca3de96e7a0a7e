"""The phone window end to end with a stream-type-4 (Vorn) phone: the emulator's media edge streams it."""
import json
import os
import tempfile

import picture_check
import program
from orvo_emulator.harness import EmulatorProcess
from test_pad_window import SIGN_IN

PAD = "EMU0001"  # the device page's first phone, switched to stream type 4 for this test

BODY = r"""
        const tc = Qt.createQmlObject("import QtTest; TestCase { when: false }", driver)
        let main = null
        let pad = null
        let openedAt = 0
        const inPad = name => Driver.find(pad.contentItem, name)
        let journalReply = null
        const askJournal = () => {
            const xhr = new XMLHttpRequest()
            xhr.onreadystatechange = () => { if (xhr.readyState === XMLHttpRequest.DONE) journalReply = xhr.responseText }
            xhr.open("GET", "%(control)s/journal?kind=http&service=vorn")
            xhr.send()
        }
        // The phone switches the computer's camera on or off through the edge.
        const phoneAsksCamera = isOpen => {
            const frame = { kind: "broadcast", from: "%(pad)s",
                            payload: { key: "videoAndAudioControl", data: JSON.stringify({ isOpen: isOpen, isFront: true }) } }
            const xhr = new XMLHttpRequest()
            xhr.open("POST", "%(control)s/vorn/edge/%(pad)s")
            xhr.setRequestHeader("Content-Type", "application/json")
            xhr.send(JSON.stringify({ cmd: "send", text: JSON.stringify(frame) }))
        }
        run([""" + SIGN_IN + r"""
            function () { return Driver.find(main.contentItem, "tileVideo_%(pad)s") ? true : 100 },
""" + program.sample_pictures('Driver.find(main.contentItem, "tileVideo_%(pad)s")', "grid-tile-vorn", 6, 500) + r"""
""" + program.OPEN_PAD_WINDOW + r"""
            // The first picture is the grid's live leg, shown while the window's own session connects.
            function () {
                const video = inPad("padVideo")
                if (!video.hasVideo) return 10
                const s = inPad("padSession")
                result.firstShot = { borrowed: s.batchLegBorrowed, own: s.firstFrameReported, ms: Date.now() - openedAt }
                video.grabToImage(r => {
                    r.saveToFile(artifacts + "/pad-window-vorn-first-0.ppm")
                    result.firstShotSaved = true
                })
            },
            function () { return result.firstShotSaved ? true : 20 },
            function () {
                const video = inPad("padVideo")
                if (inPad("windowLoading").visible || !video.hasVideo) return 50
                result.loadingHiddenMs = Date.now() - openedAt
            },
            // At its own first picture the window gives the leg back; the tile streams on.
            function () {
                const s = inPad("padSession")
                if (!s.firstFrameReported) return 50
                result.borrowedAfterOwn = s.batchLegBorrowed
                result.tileFrames = Driver.find(main.contentItem, "tileVideo_%(pad)s").frameCount()
            },
            function () { return Driver.find(main.contentItem, "tileVideo_%(pad)s").frameCount() > result.tileFrames ? true : 50 },
""" + program.sample_pictures('inPad("padVideo")', "pad-window-vorn-sample") + r"""
            function () {
                const video = inPad("padVideo")
                video.grabToImage(r => { result.first = true; r.saveToFile(artifacts + "/pad-window-vorn-1.png") })
            },
            function () { return result.first ? true : 50 },
            function () {
                const video = inPad("padVideo")
                video.grabToImage(r => { result.second = true; r.saveToFile(artifacts + "/pad-window-vorn-2.png") })
            },
            function () { return result.second ? true : 50 },
            function () { return pad.remoteScreenWidth > 0 ? true : 50 },
            function () {
                const video = inPad("padVideo")
                result.video = { width: video.width, height: video.height }
                result.screen = { width: pad.remoteScreenWidth, height: pad.remoteScreenHeight }
                result.clickAt = { x: Math.round(video.width / 4), y: Math.round(video.height / 2) }
                tc.mouseClick(inPad("padTouchArea"), result.clickAt.x, result.clickAt.y)
                pad.contentItem.grabToImage(r => r.saveToFile(artifacts + "/pad-window-vorn.png"))
            },
            // While the phone has the camera on, the window says so.
            function () {
                result.indicatorBefore = inPad("captureIndicator").visible
                phoneAsksCamera(true)
            },
            function () { return inPad("captureIndicator").visible ? true : 50 },
            function () { phoneAsksCamera(false) },
            function () { return inPad("captureIndicator").visible ? 50 : true },
            function () { pad.close() },
            function () { return FluRouter.getWindowCount("/pad") === 0 ? true : 50 },
            // The run ends once the leg's teardown reached the service.
            function () {
                if (journalReply !== null && JSON.parse(journalReply).some(e => e.method === "DELETE")) return true
                journalReply = null
                askJournal()
                return 200
            },
            // The program quits while the service holds its answers to deletes back.
            function () {
                result.deletesBeforeQuit = JSON.parse(journalReply).filter(e => e.method === "DELETE").length
                const xhr = new XMLHttpRequest()
                xhr.onreadystatechange = () => { if (xhr.readyState === XMLHttpRequest.DONE) result.slowDeletes = xhr.status === 200 }
                xhr.open("PUT", "%(control)s/vorn/scenario")
                xhr.setRequestHeader("Content-Type", "application/json")
                xhr.send(JSON.stringify({ delete_delay_ms: 3000 }))
            },
            function () { return result.slowDeletes ? true : 50 },
        ])
"""


def _edge_frames(emulator):
    frames = []
    for entry in emulator.journal(kind="vornEdge", padCode=PAD):
        if entry.get("event") != "message":
            continue
        try:
            frames.append(json.loads(entry.get("text") or ""))
        except ValueError:
            pass
    return frames


def test_open_a_vorn_phone_and_use_it():
    os.environ.setdefault("ORVO_ARTIFACTS", tempfile.mkdtemp(prefix="orvo-pad-artifacts-"))
    with EmulatorProcess() as emulator:
        emulator.control("PATCH", "/state/devices/" + PAD, {"streamType": 4})
        body = BODY % {"pad": PAD, "control": emulator.addresses["control"]}
        result, output = program.run(emulator, body, timeout=150)
        assert "error" not in result, result.get("error", "") + "\n" + output[-6000:]
        assert result["windowKey"] == PAD
        assert result["indicatorBefore"] is False, result
        # From the double click: the token request, the window and the leg's own connect (the
        # leg alone is held to 5 s in its own tests).
        # Time to the first picture is a speed goal for the benchmarks; here it is only recorded.
        program.record_figure("pad-window-vorn-loading-hidden-ms", result["loadingHiddenMs"])
        first = result["firstShot"]
        program.record_figure("pad-window-vorn-first-picture-ms", first["ms"])
        assert first["borrowed"] and not first["own"], (
            "the window's first picture did not come from the grid's leg before its own session's: %s" % first)
        problems = picture_check.check_pictures(program.sampled_pictures("pad-window-vorn-first", 1), PAD)
        assert not problems, "the window's first picture: " + "; ".join(problems)
        assert result["borrowedAfterOwn"] is False, "the window kept the grid's leg after its own first picture"

        # The window's own leg; the device grid's preview legs ask in batches.
        creates = [e for e in emulator.journal(kind="http", service="vorn")
                   if e["method"] == "POST" and not e["path"].endswith("/session/batch")]
        assert creates and creates[0]["query"]["connection_attempt"] == "initial", creates
        assert creates[0]["query"]["tracks"] == "big:recv,small:recv:off,audio:recv,cam:send:off,mic:send:off,weak:recv:off"

        # The click went out on the control channel as broadcasts of the phone's touch messages
        # (batched: the edge's phone says it takes gesture batches).
        touches = []
        for frame in _edge_frames(emulator):
            payload = frame.get("payload") if frame.get("kind") == "broadcast" else None
            if not isinstance(payload, dict):
                continue
            if payload.get("touchType") == "gesture":
                touches.append(payload)
            elif payload.get("touchType") == "gestureBatch":
                touches.extend(e for e in payload.get("events", []) if isinstance(e, dict))
        assert [t["action"] for t in touches[:2]] == [0, 1], touches
        video, screen, at = result["video"], result["screen"], result["clickAt"]
        down = touches[0]
        phone_x = down["coords"][0]["x"] * screen["width"] / down["widthPixels"]
        scale = screen["width"] / video["width"]
        assert abs(phone_x - at["x"] * scale) <= 2 * scale, (down, result)

        # Closing the window tore its session down once, with the connect statistics (the
        # grid's preview legs of the same phone end the same way). A session whose answer the
        # service held past the teardown's budget (the quit below) gets one more delete,
        # without them.
        deletes = [e for e in emulator.journal(kind="http", service="vorn") if e["method"] == "DELETE"]
        by_path = {}
        for d in deletes:
            by_path.setdefault(d["path"], []).append(d)
        assert deletes, deletes
        for path, teardown in by_path.items():
            assert len(teardown) <= 2 and "__rtc_connect_stats" in teardown[0]["body"] \
                and all(not d["body"] for d in teardown[1:]), (path, teardown)
        # The grid's leg still deleted its session at the quit, and the program ended cleanly
        # though the answer came late.
        assert len(deletes) > result["deletesBeforeQuit"], (
            "no delete at the quit: %d before it, %s" % (result["deletesBeforeQuit"], deletes))

        # What the window and the tile showed is the phone's own picture, whole and moving on.
        problems = picture_check.check_pictures(program.sampled_pictures("pad-window-vorn-sample"), PAD)
        assert not problems, "the phone window's picture: " + "; ".join(problems)
        problems = picture_check.check_pictures(program.sampled_pictures("grid-tile-vorn", 6), PAD)
        assert not problems, "the grid tile's picture: " + "; ".join(problems)

        frames = [os.path.join(os.environ["ORVO_ARTIFACTS"], "pad-window-vorn-%d.png" % i) for i in (1, 2)]
        with open(frames[0], "rb") as a, open(frames[1], "rb") as b:
            assert a.read() != b.read(), "the phone's test picture does not move"


FOLLOWER = "EMU0002"

SYNC_BODY = r"""
        const tc = Qt.createQmlObject("import QtTest; TestCase { when: false }", driver)
        let main = null
        let pad = null
        let master = ""
        let follower = ""
        const inPad = name => Driver.find(pad.contentItem, name)
        const inBar = name => Driver.find(pad.appBar, name)
        const missingList = () => inPad("padEventSync").missingList
        run([""" + SIGN_IN + r"""
            function () {
                if (SettingsHelper.get("corvaneToken", "") === "") SettingsHelper.save("corvaneToken", "%(sessionToken)s")
                for (const p of ["%(pad)s", "%(follower)s"]) if (baseModel.getDeviceMap(p).padCode !== p) return 100
                for (const p of ["%(pad)s", "%(follower)s"]) proxyModel.set(p, "checked", true)
                SettingsHelper.save("startSyncPrompt", true)
                SettingsHelper.save("stopSyncPrompt", true)
                // The batch preview routes the phones; here they are known to be Vorn phones.
                Driver.find(main.contentItem, "eventSyncStart").resolveRoutes = codes => ({ vornPods: codes, unresolvedPods: [] })
                Driver.find(main.contentItem, "eventSyncButton").clicked()
            },
            function () {
                if (FluRouter.getWindowCount("/pad") !== 1) return 50
                pad = FluRouter.getWindows("/pad")[0]
                // The first pad of the selection becomes the master; the other one follows.
                master = result.master = pad.windowKey
                follower = result.follower = master === "%(pad)s" ? "%(follower)s" : "%(pad)s"
            },
            function () { return groupControl.eventSyncMasterWindow === pad && groupControl.isEventSyncMaster(master) ? true : 50 },
            // Until the follower can follow, the strip says so and the master takes no input.
            function () { return inPad("groupWaitingStrip").visible ? true : 50 },
            function () {
                result.streamType = groupControl.streamType
                result.waitingText = inPad("groupWaitingText").text
                result.touchWhileWaiting = inPad("padTouchArea").enabled
                result.expected = groupControl.groupExpectedCount
                result.missing = Array.from(groupControl.groupMissingMembers, String)
                pad.contentItem.grabToImage(r => r.saveToFile(artifacts + "/pad-window-vorn-group-waiting.png"))
            },
            // 15 s after the switch the master's input is released; the follower is still not ready.
            function () { return groupControl.groupInputReleased ? true : 100 },
            function () { return inBar("groupWarningButton").visible ? true : 50 },
            function () {
                result.stripAfter = inPad("groupWaitingStrip").visible
                result.touchAfter = inPad("padTouchArea").enabled
                result.timedOut = groupControl.groupTimedOut
                result.warningCount = inBar("groupWarningCount").text
                inBar("groupWarningMouse").clicked(null)
            },
            function () { return missingList().opened ? true : 50 },
            function () { return Driver.find(missingList().contentItem, "groupMissingRemove_" + follower) ? true : 50 },
            function () {
                pad.contentItem.grabToImage(r => { result.grabbed = true; r.saveToFile(artifacts + "/pad-window-vorn-group-missing.png") })
            },
            function () { return result.grabbed ? true : 50 },
            function () { Driver.find(missingList().contentItem, "groupMissingRemove_" + follower).clicked() },
            function () { return groupControl.groupExpectedCount === 0 && !missingList().opened ? true : 50 },
            function () {
                result.followerChecked = baseModel.getDeviceMap(follower).checked === true
                pad.close()
            },
            function () { return FluRouter.getWindowCount("/pad") === 0 && groupControl.isEventSyncMasterEmpty() ? true : 50 },
            function () {
                result.afterClose = groupControl.eventSync
                Driver.find(main.contentItem, "eventSyncButton").clicked()
            },
            function () { return !groupControl.eventSync ? true : 50 },
        ])
"""


def test_a_vorn_master_window_waits_for_its_followers_and_drops_one_that_never_comes():
    os.environ.setdefault("ORVO_ARTIFACTS", tempfile.mkdtemp(prefix="orvo-pad-artifacts-"))
    with EmulatorProcess() as emulator:
        for code in (PAD, FOLLOWER):
            emulator.control("PATCH", "/state/devices/" + code, {"streamType": 4})
            # The service never admits the follower, whichever of the two it is, so it never comes.
            emulator.add_fault(service="sdk", path="/rtc/open/room/vorn/group/join", padCode=code, action="code",
                               code=120013)
        session_token = emulator.api("GET", "/padManage/getSessionToken?deviceKey=m&expireSeconds=86400",
                                     token="fixture-token-10001").json()["data"]["token"]
        body = SYNC_BODY % {"pad": PAD, "follower": FOLLOWER, "sessionToken": session_token}
        result, output = program.run(emulator, body, timeout=180)
        assert "error" not in result, result.get("error", "") + "\n" + output[-6000:]
        master, follower = result["master"], result["follower"]
        assert {master, follower} == {PAD, FOLLOWER} and result["streamType"] == 4, result
        assert result["waitingText"] == "从控连接中 0/1" and result["touchWhileWaiting"] is False, result
        assert result["expected"] == 1 and result["missing"] == [follower], result
        assert result["stripAfter"] is False and result["touchAfter"] is True, result
        assert result["timedOut"] is True and result["warningCount"] == "1", result
        assert result["followerChecked"] is False and result["afterClose"] is True, result

        joins = [json.loads(e["body"]) for e in emulator.journal(kind="http", path="/rtc/open/room/vorn/group/join")]
        assert joins and all(j["masterPadCode"] == master and j["slavePadCodes"] == [follower] for j in joins), joins
        leaves = [json.loads(e["body"]) for e in emulator.journal(kind="http", path="/rtc/open/room/vorn/group/leave")]
        # The removed follower leaves the group; closing the master releases nobody else.
        assert leaves == [{"masterPadCode": master, "slavePadCodes": [follower], "uuid": leaves[0]["uuid"]}], leaves
