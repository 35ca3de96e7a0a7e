"""Event sync with a master of every stream type, started from the device grid and from the device list:
the batch preview routes the checked phones, the first one's window becomes the master, and a tap and a
key on it reach every follower as the emulator's journal shows. A start whose routes cannot be had shows
an error at once."""
import json
import os
import tempfile

import program
from orvo_emulator.harness import EmulatorProcess

# Three phones of each stream type: the master and two followers.
PADS = {t: ["SYN%d%s" % (t, c) for c in "ABC"] for t in (1, 2, 3, 4)}
CASES = [{"type": t, "view": v} for v in ("window", "list") for t in (2, 1, 4, 3)]
REFUSED = ["SYN9A", "SYN9B"]

SIGN_IN = program.sign_in_to_main_window()

BODY = r"""
        const tc = Qt.createQmlObject("import QtTest; TestCase { when: false }", driver)
        const cases = %(cases)s
        const padsOf = %(pads)s
        const refused = %(refused)s
        let main = null
        let pad = null
        let page = null
        let current = null
        let before = null
        let journal = null
        result.cases = []
        const inPad = name => Driver.find(pad.contentItem, name)
        const askJournal = query => {
            const xhr = new XMLHttpRequest()
            xhr.onreadystatechange = () => { if (xhr.readyState === XMLHttpRequest.DONE) journal = JSON.parse(xhr.responseText) }
            xhr.open("GET", "%(control)s/journal?" + query)
            xhr.send()
        }
        // What reached each follower: taps and keys, whatever the transport's wording.
        const inputOf = entries => {
            const seen = {}
            for (const e of entries) {
                const text = String(e.data || "")
                const s = seen[e.padCode] = seen[e.padCode] || { taps: 0, keys: 0 }
                if (text.indexOf("\"gesture\"") >= 0 || text.indexOf("\"event_touch\"") >= 0) s.taps++
                if (text.indexOf("\"keystroke\"") >= 0 || text.indexOf("\"keyboard\"") >= 0) s.keys++
            }
            return seen
        }
        const followers = () => padsOf[current.type].filter(p => p !== current.master)
        const check = codes => {
            for (const p of [].concat(...Object.keys(padsOf).map(t => padsOf[t]), refused)) proxyModel.set(p, "checked", false)
            for (const p of codes) proxyModel.set(p, "checked", true)
        }
        const oneCase = c => [
            function () {
                current = { type: c.type, view: c.view }
                console.log("event-sync case: type " + c.type + " from the " + c.view + " view")
                page.setViewMode(c.view)
                check(padsOf[c.type])
                Driver.find(main.contentItem, "eventSyncButton").clicked()
            },
            function () {
                if (FluRouter.getWindowCount("/pad") !== 1) return 50
                pad = FluRouter.getWindows("/pad")[0]
                current.master = pad.windowKey
                current.streamType = groupControl.streamType
            },
            function () {
                // What the master still waits for, should this step run out of time.
                result.waiting = { type: c.type, view: c.view, connected: pad.isConnect, video: inPad("padVideo").hasVideo,
                                   master: groupControl.eventSyncMasterWindow === pad, ready: groupControl.eventSyncReady }
                if (!pad.isConnect || !inPad("padVideo").hasVideo || groupControl.eventSyncMasterWindow !== pad) return 50
                // The Vorn master takes input once its followers can follow.
                return c.type !== 4 || groupControl.eventSyncReady ? true : 50
            },
            function () {
                if (journal === null) { askJournal("kind=follower"); return 100 }
                before = inputOf(journal)
                journal = null
                const area = inPad("padTouchArea")
                tc.mouseClick(area, Math.round(area.width / 3), Math.round(area.height / 2))
                inPad("padNavKey3").clicked()
            },
            function () {
                if (journal === null) { askJournal("kind=follower"); return 100 }
                const after = inputOf(journal)
                journal = null
                const grew = followers().map(p => {
                    const a = after[p] || { taps: 0, keys: 0 }, b = before[p] || { taps: 0, keys: 0 }
                    return { pad: p, taps: a.taps - b.taps, keys: a.keys - b.keys }
                })
                current.followers = grew
                return grew.every(g => g.taps > 0 && g.keys > 0) ? true : 200
            },
            function () {
                pad.contentItem.grabToImage(r => r.saveToFile(artifacts + "/event-sync-" + c.type + "-" + c.view + ".png"))
                Driver.find(main.contentItem, "eventSyncButton").clicked()
            },
            function () { return FluRouter.getWindowCount("/pad") === 0 && !groupControl.eventSync ? true : 50 },
            function () { result.cases.push(current) },
        ]
        run([""" + SIGN_IN + r"""
            function () {
                page = Driver.find(main.contentItem, "devicePage")
                // The session-token cycle of the device grid is not built yet: the token it would fetch.
                if (SettingsHelper.get("corvaneToken", "") === "") SettingsHelper.save("corvaneToken", "%(sessionToken)s")
                for (const t of Object.keys(padsOf)) for (const p of padsOf[t]) if (baseModel.getDeviceMap(p).padCode !== p) return 100
                SettingsHelper.save("startSyncPrompt", true)
                SettingsHelper.save("stopSyncPrompt", true)
            },
        ].concat(...cases.map(oneCase), [
            // Phones whose routes the service refuses: the user hears of it long before the 30 s wait ends.
            function () {
                page.setViewMode("list")
                const xhr = new XMLHttpRequest()
                xhr.onreadystatechange = () => { if (xhr.readyState === XMLHttpRequest.DONE) result.faultSet = true }
                xhr.open("POST", "%(control)s/faults")
                xhr.setRequestHeader("Content-Type", "application/json")
                xhr.send(JSON.stringify({ path: "/rtc/open/room/sdk/share/batchApplyToken", action: "code", code: 2031,
                                          msg: "云机未运行" }))
            },
            function () { return result.faultSet ? true : 50 },
            function () {
                check(refused)
                result.refusedStartedAt = Date.now()
                Driver.find(main.contentItem, "eventSyncButton").clicked()
            },
            function () {
                const dialog = main.commonDialog
                if (!dialog.opened) return 50
                result.refusedMessage = dialog.message
                result.refusedAfterMs = Date.now() - result.refusedStartedAt
                result.refusedPreparing = Driver.find(main.contentItem, "eventSyncStart").preparing
                dialog.close()
            },
        ]))
"""


def _fixture():
    with open(os.path.join(program.ROOT, "emulator", "fixtures", "default.json"), encoding="utf-8") as f:
        fixture = json.load(f)
    number = 0
    for stream_type, codes in list(PADS.items()) + [(2, REFUSED)]:
        for code in codes:
            number += 1
            device = {"padCode": code, "equipmentId": 980000 + number, "userId": 10001, "groupId": 1,
                      "padName": "Sync %s" % code, "streamType": stream_type, "status": 1, "cvmStatus": 100}
            if stream_type == 4:
                # A Vorn master leads its group from a data room of its own.
                device["vornDataRoom"] = True
            fixture["devices"].append(device)
    path = os.path.join(tempfile.mkdtemp(prefix="orvo-event-sync-types-"), "fixture.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(fixture, f)
    return path


def test_every_stream_type_mirrors_the_masters_tap_and_key_to_every_follower():
    os.environ.setdefault("ORVO_ARTIFACTS", tempfile.mkdtemp(prefix="orvo-event-sync-types-artifacts-"))
    with EmulatorProcess(fixture=_fixture()) as emulator:
        session_token = emulator.api("GET", "/padManage/getSessionToken?deviceKey=m&expireSeconds=86400",
                                     token="fixture-token-10001").json()["data"]["token"]
        body = BODY % {"cases": json.dumps(CASES), "pads": json.dumps(PADS), "refused": json.dumps(REFUSED),
                       "control": emulator.addresses["control"], "sessionToken": session_token}
        result, output = program.run(emulator, body, timeout=240)
        assert "error" not in result, result.get("error", "") + "\nthe last master waited with " + \
            json.dumps(result.get("waiting")) + "\n" + json.dumps(result.get("cases")) + "\n" + output[-6000:]
        print(json.dumps(result["cases"]), result.get("refusedMessage"), result.get("refusedAfterMs"))
        assert [(c["type"], c["view"]) for c in result["cases"]] == [(c["type"], c["view"]) for c in CASES], result
        for case in result["cases"]:
            where = "the type-%d sync from the %s view" % (case["type"], case["view"])
            assert case["streamType"] == case["type"], "%s ran as type %d" % (where, case["streamType"])
            assert case["master"] == PADS[case["type"]][0], "%s made %s the master" % (where, case["master"])
            assert sorted(f["pad"] for f in case["followers"]) == PADS[case["type"]][1:], \
                "%s had the followers %s" % (where, case["followers"])
        # The service's refusal ends the preparation and is shown, long before the 30 s time-out.
        assert result["refusedAfterMs"] < 15000, "the refused start was reported after %d ms" % result["refusedAfterMs"]
        assert result["refusedPreparing"] is False, "the refused start was still preparing when its error showed"
        assert result["refusedMessage"] == "云机未运行", "the refused start showed %r" % result["refusedMessage"]
