"""Event sync end to end: fifty-one checked peer-to-peer phones, one master window, fifty followers
that are agents of the emulator's group room and log what reaches them."""
import json
import os
import tempfile

import program
from orvo_emulator.harness import EmulatorProcess

FOLLOWERS = ["FOL%03d" % i for i in range(1, 51)]
PADS = ["EMU0001"] + FOLLOWERS

SIGN_IN = program.sign_in_to_main_window()

BODY = r"""
        const tc = Qt.createQmlObject("import QtTest; TestCase { when: false }", driver)
        const pads = %(pads)s
        let main = null
        let pad = null
        const inPad = name => Driver.find(pad.contentItem, name)
        let journal = null
        const askJournal = query => {
            journal = null
            const xhr = new XMLHttpRequest()
            xhr.onreadystatechange = () => { if (xhr.readyState === XMLHttpRequest.DONE) journal = JSON.parse(xhr.responseText) }
            xhr.open("GET", "%(control)s/journal?" + query)
            xhr.send()
        }
        // Waits until every pad's agent logged `count` gestures.
        const everyAgentHas = count => function () {
            if (journal === null) { askJournal("kind=follower"); return 100 }
            const seen = {}
            for (const e of journal) {
                let message = null
                try { message = JSON.parse(e.data) } catch (x) { continue }
                if (message && message.touchType === "gesture") seen[e.padCode] = (seen[e.padCode] || 0) + 1
            }
            journal = null
            return pads.every(p => (seen[p] || 0) >= count) ? true : 200
        }
        const tapMaster = () => {
            const area = inPad("padTouchArea")
            tc.mouseClick(area, Math.round(area.width / 3), Math.round(area.height / 2))
        }
        run([""" + SIGN_IN + r"""
            function () {
                // The session-token cycle of the device grid is not built yet: the token it would fetch.
                if (SettingsHelper.get("corvaneToken", "") === "") SettingsHelper.save("corvaneToken", "%(sessionToken)s")
                for (const p of pads) if (baseModel.getDeviceMap(p).padCode !== p) return 100
                for (const p of pads) proxyModel.set(p, "checked", true)
                SettingsHelper.save("startSyncPrompt", true)
                SettingsHelper.save("stopSyncPrompt", true)
                // The batch preview routes the phones; here they are known to be peer-to-peer.
                Driver.find(main.contentItem, "eventSyncStart").resolveRoutes = codes => ({ p2pPods: codes, unresolvedPods: [] })
                Driver.find(main.contentItem, "eventSyncButton").clicked()
            },
            function () {
                if (FluRouter.getWindowCount("/pad") !== 1) return 50
                pad = FluRouter.getWindows("/pad")[0]
                result.master = pad.windowKey
                result.eventSync = groupControl.eventSync
                result.streamType = groupControl.streamType
            },
            function () { return pad.isConnect && inPad("padVideo").hasVideo && groupControl.eventSyncMasterWindow === pad ? true : 50 },
            function () {
                result.pillShown = Driver.find(pad.appBar, "padSyncPill").visible
                result.isMaster = inPad("padEventSync").isEventSyncMaster
                pad.contentItem.grabToImage(r => r.saveToFile(artifacts + "/event-sync-master.png"))
            },
            // The group room's socket is open once its connection is in the journal.
            function () {
                if (journal === null) { askJournal("kind=ws&service=signalling"); return 100 }
                const open = journal.some(e => e.group === true && e.event === "connect")
                journal = null
                return open ? true : 200
            },
            function () { tapMaster() },
            everyAgentHas(2),
            // Paused, the master's input stays with the master.
            function () { Driver.find(pad.appBar, "padSyncPillMouse").clicked(null) },
            function () { return inPad("padEventSync").paused ? true : 50 },
            function () {
                result.pausedLabel = Driver.find(pad.appBar, "padSyncLabel").text
                tapMaster()
            },
            function () {
                if (journal === null) { askJournal("kind=datachannel&padCode=" + result.master); return 100 }
                const own = journal.filter(e => String(e.text || "").indexOf("\"gesture\"") >= 0).length
                journal = null
                return own >= 2 ? true : 200
            },
            function () { Driver.find(pad.appBar, "padSyncPillMouse").clicked(null) },
            function () { return !inPad("padEventSync").paused ? true : 50 },
            function () { tapMaster() },
            everyAgentHas(4),
            // Closing the master window leaves the sync running without a master; the next window takes the role.
            function () { pad.close() },
            function () { return FluRouter.getWindowCount("/pad") === 0 ? true : 50 },
            function () {
                result.afterMasterClosed = { eventSync: groupControl.eventSync, masterEmpty: groupControl.isEventSyncMasterEmpty() }
                const next = pads.find(p => p !== result.master)
                result.nextMaster = next
                Driver.find(main.contentItem, "gridTiles").openWindowRequested(baseModel.getDeviceMap(next))
            },
            function () {
                if (FluRouter.getWindowCount("/pad") !== 1) return 50
                pad = FluRouter.getWindows("/pad")[0]
                return groupControl.eventSyncMasterWindow === pad && groupControl.isEventSyncMaster(result.nextMaster) ? true : 50
            },
            function () { Driver.find(main.contentItem, "eventSyncButton").clicked() },
            function () { return FluRouter.getWindowCount("/pad") === 0 && !groupControl.eventSync ? true : 50 },
        ])
"""


def _fixture():
    with open(os.path.join(program.ROOT, "emulator", "fixtures", "default.json"), encoding="utf-8") as f:
        fixture = json.load(f)
    for i, code in enumerate(FOLLOWERS):
        fixture["devices"].append({"padCode": code, "equipmentId": 990000 + i, "userId": 10001, "groupId": 1,
                                   "padName": "Follower %d" % (i + 1), "streamType": 2, "status": 1,
                                   "cvmStatus": 100})
    path = os.path.join(tempfile.mkdtemp(prefix="orvo-event-sync-"), "fixture.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(fixture, f)
    return path


def _gestures(entries):
    out = []
    for e in entries:
        try:
            message = json.loads(e.get("data") or e.get("text") or "")
        except ValueError:
            continue
        if isinstance(message, dict) and message.get("touchType") == "gesture":
            out.append(message)
    return out


def test_a_tap_on_the_master_reaches_every_follower():
    os.environ.setdefault("ORVO_ARTIFACTS", tempfile.mkdtemp(prefix="orvo-event-sync-artifacts-"))
    with EmulatorProcess(fixture=_fixture()) as emulator:
        session_token = emulator.api("GET", "/padManage/getSessionToken?deviceKey=m&expireSeconds=86400",
                                     token="fixture-token-10001").json()["data"]["token"]
        body = BODY % {"pads": json.dumps(PADS), "control": emulator.addresses["control"], "sessionToken": session_token}
        result, output = program.run(emulator, body, timeout=240)
        assert "error" not in result, result.get("error", "") + "\n" + output[-6000:]
        assert result["eventSync"] is True and result["streamType"] == 2, result
        assert result["master"] in PADS and result["isMaster"] is True and result["pillShown"] is True, result
        assert result["pausedLabel"] == "已暂停"

        # One group token for all fifty-one, then every agent got the master's touch, down and up,
        # the two taps before and after the pause and not the one during it.
        requests = emulator.journal(kind="http", path="/rtc/open/room/sdk/share/applyToken2")
        assert len(requests) == 1
        assert [p["padCode"] for p in json.loads(requests[0]["body"])["pads"]] == PADS or \
            sorted(p["padCode"] for p in json.loads(requests[0]["body"])["pads"]) == sorted(PADS)
        for code in PADS:
            gestures = _gestures(emulator.journal(kind="follower", padCode=code))
            assert [g["action"] for g in gestures] == [0, 1, 0, 1], (code, gestures)
        # The paused tap went to the master's own phone instead.
        own = _gestures(emulator.journal(kind="datachannel", padCode=result["master"]))
        assert [g["action"] for g in own][:2] == [0, 1], own
        assert result["afterMasterClosed"] == {"eventSync": True, "masterEmpty": True}, result
        # The stop closed the group's socket.
        closes = [e for e in emulator.journal(kind="ws", service="signalling") if e.get("group") and e["event"] == "close"]
        assert len(closes) == 1
