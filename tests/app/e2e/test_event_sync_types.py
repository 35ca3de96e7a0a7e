"""Event sync with a master of every stream type, on the demo's own phones, started from the device grid and
from the device list: the batch preview routes the checked phones, the first one's window becomes the master,
a tap and a key on it reach both followers as the emulator's journal shows, none of what it gets while the
sync is paused does, and after resume its input reaches them again. A start whose routes cannot be had shows
an error at once."""
import json
import os
import tempfile

import pytest

import program
from orvo_emulator.harness import EmulatorProcess

# The default fixture's phones of each stream type that sync together: the master and two followers.
PADS = {1: ["EMU0002", "EMU0012", "EMU0013"], 2: ["EMU0001", "EMU0009", "EMU0010"],
        3: ["EMU0015", "EMU0016", "EMU0017"], 4: ["EMU0004", "EMU0018", "EMU0019"]}
CASES = [{"type": t, "view": v} for v in ("window", "list") for t in (2, 1, 4, 3)]
REFUSED = ["EMU0001", "EMU0009"]
# Where the master is tapped, as a share of the picture's width: while the sync runs, and while it is paused.
LIVE_TAP, PAUSED_TAP = 1 / 4, 3 / 4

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
        // The share of the picture's width at which a tap message (of any transport, nested in its frame or
        // not) touches, or -1 for no tap.
        const tapAt = value => {
            if (typeof value === "string") {
                try { return tapAt(JSON.parse(value)) } catch (e) { return -1 }
            }
            if (!value || typeof value !== "object") return -1
            if (value.events) return tapAt(value.events[0])
            const width = value.widthPixels || value.width
            if (value.coords && value.coords.length && width) return value.coords[0].x / width
            if (value.type === "event_touch" && width) return value.x / width
            for (const key of ["data", "text", "payload", "frame", "message", "content"])
                if (value[key] !== undefined && tapAt(value[key]) >= 0) return tapAt(value[key])
            return -1
        }
        const pausedTap = text => Math.abs(tapAt(text) - %(pausedTap)s) < 0.1
        // What reached each follower: taps (those at the paused tap's place apart) and keys, whatever the
        // transport's wording.
        const inputOf = entries => {
            const seen = {}
            for (const e of entries) {
                const text = String(e.data || "")
                const s = seen[e.padCode] = seen[e.padCode] || { taps: 0, pausedTaps: 0, keys: 0 }
                if (text.indexOf("\"gesture\"") >= 0 || text.indexOf("\"event_touch\"") >= 0)
                    pausedTap(text) ? s.pausedTaps++ : s.taps++
                if (text.indexOf("\"keystroke\"") >= 0 || text.indexOf("\"keyboard\"") >= 0) s.keys++
            }
            return seen
        }
        const grewSince = (after, before) => followers().map(p => {
            const a = after[p] || { taps: 0, pausedTaps: 0, keys: 0 }, b = before[p] || { taps: 0, pausedTaps: 0, keys: 0 }
            return { pad: p, taps: a.taps - b.taps, pausedTaps: a.pausedTaps - b.pausedTaps, keys: a.keys - b.keys }
        })
        const tap = share => {
            const area = inPad("padTouchArea")
            tc.mouseClick(area, Math.round(area.width * share), Math.round(area.height / 2))
        }
        const tapAndKey = share => {
            tap(share)
            inPad("padNavKey3").clicked()
        }
        // One round of input: snapshot the followers' journal, give the input, wait until `done` holds
        // for what the followers got since (stored as current[name]).
        const round = (name, share, done) => [
            function () {
                if (journal === null) { askJournal("kind=follower"); return 100 }
                before = inputOf(journal)
                journal = null
                tapAndKey(share)
            },
            function () {
                if (journal === null) { askJournal("kind=follower"); return 100 }
                current[name] = grewSince(inputOf(journal), before)
                journal = null
                return done(current[name]) ? true : 200
            },
        ]
        const syncPill = () => tc.mouseClick(Driver.find(pad.contentItem, "padSyncPillMouse"))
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
                const loading = Driver.find(pad.contentItem, "windowLoading")
                result.waiting = { type: c.type, view: c.view, connected: pad.isConnect, video: inPad("padVideo").hasVideo,
                                   master: groupControl.eventSyncMasterWindow === pad, ready: groupControl.eventSyncReady,
                                   loading: loading.visible, touchable: inPad("padTouchArea").enabled }
                if (!pad.isConnect || !inPad("padVideo").hasVideo || groupControl.eventSyncMasterWindow !== pad) return 50
                // The Vorn master takes input once its followers can follow.
                if (c.type === 4 && !groupControl.eventSyncReady) return 50
                // The window takes taps once it shows its own picture: until then its loading cover is over
                // the grid's picture it borrowed.
                return !loading.visible && inPad("padTouchArea").enabled ? true : 50
            },
        ].concat(round("live", %(liveTap)s, grew => grew.every(g => g.taps > 0 && g.keys > 0)), [
            function () { syncPill() },
            function () { return groupControl.eventSyncPaused && inPad("padEventSync").paused ? true : 50 },
            function () {
                if (journal === null) { askJournal("kind=follower"); return 100 }
                current.pausedFrom = inputOf(journal)
                current.pausedSeq = journal.length ? journal[journal.length - 1].seq : 0
                journal = null
                // the key first: once the master's own phone has the tap, the key was sent too
                inPad("padNavKey3").clicked()
                tap(%(pausedTap)s)
            },
            function () {
                // The paused input goes to the master's own phone alone.
                if (journal === null) { askJournal("since=" + current.pausedSeq); return 100 }
                const mastersOwn = journal.some(e => e.kind !== "follower" && pausedTap(e))
                journal = null
                if (!mastersOwn) return 200
                delete current.pausedSeq
                syncPill()
            },
            function () { return !groupControl.eventSyncPaused && !inPad("padEventSync").paused ? true : 50 },
        ], round("resumed", %(liveTap)s, grew => grew.every(g => g.taps > 0 && g.keys > 0)), [
            function () {
                // What came in since the pause: a paused tap or key would have come before the resumed ones.
                if (journal === null) { askJournal("kind=follower"); return 100 }
                current.sincePause = grewSince(inputOf(journal), current.pausedFrom)
                journal = null
                delete current.pausedFrom
            },
            function () {
                pad.contentItem.grabToImage(r => r.saveToFile(artifacts + "/event-sync-" + c.type + "-" + c.view + ".png"))
                Driver.find(main.contentItem, "eventSyncButton").clicked()
            },
            function () { return FluRouter.getWindowCount("/pad") === 0 && !groupControl.eventSync ? true : 50 },
            function () { result.cases.push(current) },
        ])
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


# Eight syncs and their pauses: minutes on a loaded machine.
@pytest.mark.limit(420)
def test_every_stream_type_mirrors_the_masters_tap_and_key_to_every_follower_until_paused():
    os.environ.setdefault("ORVO_ARTIFACTS", tempfile.mkdtemp(prefix="orvo-event-sync-types-artifacts-"))
    with EmulatorProcess() as emulator:
        session_token = emulator.api("GET", "/padManage/getSessionToken?deviceKey=m&expireSeconds=86400",
                                     token="fixture-token-10001").json()["data"]["token"]
        body = BODY % {"cases": json.dumps(CASES), "pads": json.dumps(PADS), "refused": json.dumps(REFUSED),
                       "control": emulator.addresses["control"], "sessionToken": session_token,
                       "liveTap": LIVE_TAP, "pausedTap": PAUSED_TAP}
        result, output = program.run(emulator, body, timeout=380)
        assert "error" not in result, result.get("error", "") + "\nthe last master waited with " + \
            json.dumps(result.get("waiting")) + "\n" + json.dumps(result.get("cases")) + "\n" + output[-6000:]
        print(json.dumps(result["cases"]), result.get("refusedMessage"), result.get("refusedAfterMs"))
        assert [(c["type"], c["view"]) for c in result["cases"]] == [(c["type"], c["view"]) for c in CASES], result
        for case in result["cases"]:
            where = "the type-%d sync from the %s view" % (case["type"], case["view"])
            assert case["streamType"] == case["type"], "%s ran as type %d" % (where, case["streamType"])
            assert case["master"] in PADS[case["type"]], "%s made %s the master" % (where, case["master"])
            followers = sorted(set(PADS[case["type"]]) - {case["master"]})
            for name in ("live", "resumed"):
                assert sorted(f["pad"] for f in case[name]) == followers, \
                    "%s had the followers %s" % (where, case[name])
            # Paused, nothing reached them: all they got since the pause is what the resumed round gave.
            resumed = {f["pad"]: f for f in case["resumed"]}
            for got in case["sincePause"]:
                assert got["pausedTaps"] == 0 and (got["taps"], got["keys"]) == \
                    (resumed[got["pad"]]["taps"], resumed[got["pad"]]["keys"]), \
                    "%s: %s got %s since the pause, %s of them after the resume" % (
                        where, got["pad"], got, resumed[got["pad"]])
        # The service's refusal ends the preparation and is shown, long before the 30 s time-out.
        assert result["refusedAfterMs"] < 15000, "the refused start was reported after %d ms" % result["refusedAfterMs"]
        assert result["refusedPreparing"] is False, "the refused start was still preparing when its error showed"
        assert result["refusedMessage"] == "云机未运行", "the refused start showed %r" % result["refusedMessage"]
