"""Hostile replies and messages from the service and the phones, in one run of the program: each phone window
meets one of them, and the program keeps running, shows what it shows for a bad reply and opens the next window.

The texts are the ones the libraries were found to crash on: JSON nested past jsoncpp's 1,000 levels, a session
that gives its ICE ufrag twice (webrtcbin asserts on it), an expiry far before 1970 and a download address
whose name escapes the download folder."""
import json
import os
import tempfile

import program
from orvo_emulator.harness import EmulatorProcess

DEEP = "[" * 1001
DUPLICATE_UFRAG_SDP = (
    "v=0\r\no=- 1 0 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\na=ice-ufrag:a\r\na=ice-ufrag:b\r\na=ice-pwd:p\r\n"
    "m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=setup:actpass\r\na=mid:0\r\na=sendrecv\r\n"
    "a=fingerprint:sha-256 D7:6B:6F:8B:D1:C1:A3:19:14:E1:91:9B:2B:29:7B:5F:79:7E:EC:04:C2:A1:2C:BA:87:EB:2A:66:BA:"
    "E3:D6:3A\r\n")
VICTIM = "victim.txt"
NO_UPDATE_ADDRESS = "未获取到有效的更新地址"

# What each phone window meets, and what it is then expected to show:
#   video    the hostile text is dropped and the phone streams
#   dialog   the window's error dialog, with the session's `message` and the device code
#   loading  the window keeps connecting once `delivered` shows the hostile text arrived: `more` entries of the
#            journal `counter` beyond those before the window opened (a refused description is only logged, and
#            a Vorn leg connects again)
# `devices` are the device options set before the run, `before` names a driver action run before the window opens,
# `during` one run once the window shows the phone.
CASES = [
    # The room service's frame, a room message of the phone and a phone message's data: each nested too deep,
    # before the phone greets and publishes on the same socket.
    {"name": "room-frame-deep", "pad": "EMU0002", "expect": "video",
     "devices": {"EMU0002": {"byteRoom": {"framesAfterJoin": [
         DEEP, json.dumps({"type": "roomMessage", "uid": "EMU0002", "message": DEEP}),
         json.dumps({"type": "userMessage", "uid": "EMU0002", "message": json.dumps({"key": "clipboard", "data": DEEP})})]}}}},
    {"name": "velk-access-deep", "pad": "EMU0003", "expect": "dialog", "before": "velkAccessDeep",
     "message": "Failed to connect: Failed to parse JSON response"},
    # The phone's agent sends a message nested too deep and one whose data is, then switches the camera on: the
    # window's indicator shows the channel read on past them.
    {"name": "velk-channel-deep", "pad": "EMU0003", "expect": "video", "before": "clearFaults",
     "during": "velkChannelDeep"},
    {"name": "p2p-offer-duplicate-ufrag", "pad": "EMU0001", "expect": "loading",
     "delivered": {"counter": "offer", "more": 1},
     "devices": {"EMU0001": {"phoneMedia": {"offerSdp": DUPLICATE_UFRAG_SDP}}}},
    {"name": "p2p-re-offer-duplicate-ufrag", "pad": "EMU0007", "expect": "video", "during": "reOffer",
     "devices": {"EMU0007": {"phoneMedia": {"reOfferSdp": DUPLICATE_UFRAG_SDP}}}},
    # The expiry has the leg refresh its token at once; the refresh is answered with JSON nested too deep.
    {"name": "vorn-expiry-before-1970", "pad": "EMU0004", "expect": "video", "before": "vornRefreshDeep",
     "during": "vornRefreshed",
     "devices": {"EMU0004": {"vornAccess": {"expires_at": -1e19}}}},
    {"name": "vorn-access-deep", "pad": "EMU0006", "expect": "dialog", "message": "vorn access_info parse failed",
     "before": "clearFaults",
     "devices": {"EMU0006": {"streamType": 4, "status": 1, "vornAccessText": DEEP}}},
    {"name": "vorn-answer-duplicate-ufrag", "pad": "EMU0004", "expect": "loading", "before": "vornAnswer",
     "delivered": {"counter": "vornCreates", "more": 2}},
    # After all of them a healthy phone still opens and streams.
    {"name": "healthy-after-all", "pad": "EMU0005", "expect": "video", "before": "clearAll",
     "devices": {"EMU0005": {"cvmStatus": 100}}},
]

BODY = r"""
        let main = null
        let pad = null
        const inPad = name => Driver.find(pad.contentItem, name)
        const cases = %(cases)s
        result.cases = {}
        // One request to the emulator's control API; `done(text)` gets the reply.
        let pending = 0
        const control = (method, path, body, done) => {
            const xhr = new XMLHttpRequest()
            pending++
            xhr.onreadystatechange = () => {
                if (xhr.readyState !== XMLHttpRequest.DONE) return
                pending--
                if (done) done(xhr.responseText)
            }
            xhr.open(method, "%(control)s" + path)
            xhr.setRequestHeader("Content-Type", "application/json")
            xhr.send(body === undefined ? null : JSON.stringify(body))
        }
        // Journal counts of what reached the phone or the service; `counted` holds the last one read.
        let counted = -1
        const counters = {
            offer: pad => ["kind=phone&padCode=" + pad, e => e.event && e.event.event === "hostileSdp" && e.event.key === "offer"],
            reOffer: pad => ["kind=phone&padCode=" + pad, e => e.event && e.event.event === "hostileSdp" && e.event.key === "re_offer"],
            vornCreates: pad => ["kind=http&service=vorn", e => e.method === "POST" && e.path.indexOf("/session/" + pad + "/") === 0],
        }
        const count = (name, pad) => {
            const [query, wanted] = counters[name](pad)
            control("GET", "/journal?" + query, undefined, text => { counted = JSON.parse(text).filter(wanted).length })
        }
        let velkSession = ""
        const actions = {
            velkAccessDeep: () => control("POST", "/faults", %(velkFault)s),
            clearFaults: () => control("DELETE", "/faults"),
            vornRefreshDeep: () => control("POST", "/faults", { service: "vorn", path: "/api/v1/manager/auth/refresh",
                                                                action: "body", contentType: "application/json", body: %(deep)s }),
            vornAnswer: () => control("PUT", "/vorn/scenario", { answerSdp: %(sdp)s }),
            // Before the last window: how many hostile descriptions the phones and the Vorn edge had sent by now.
            clearAll: () => {
                control("DELETE", "/vorn/scenario")
                control("DELETE", "/faults")
                control("GET", "/journal?kind=phone", undefined, text => {
                    result.descriptionsSent = JSON.parse(text).filter(e => e.event && e.event.event === "hostileSdp").length
                })
                control("GET", "/journal?kind=hostile&service=vorn", undefined, text => {
                    result.answersSent = JSON.parse(text).length
                })
            },
        }
        // Steps run once the window shows the phone; each returns true when done.
        const during = {
            reOffer: () => {
                let before = -1
                return [
                    function () { counted = -1; count("reOffer", pad.windowKey) },
                    function () {
                        if (counted < 0) return 50
                        before = counted
                        control("POST", "/phones/" + pad.windowKey + "/reoffer", {})
                    },
                    function () {
                        if (counted > before) return true
                        if (pending === 0) count("reOffer", pad.windowKey)
                        return 200
                    },
                ]
            },
            // The window's leg (or the grid's of the same phone) asked for a new token and got the deep reply.
            vornRefreshed: () => [
                function () {
                    if (result.refreshFaultHits > 0) return true
                    if (pending === 0) control("GET", "/faults", undefined, text => {
                        result.refreshFaultHits = JSON.parse(text).filter(f => f.service === "vorn")
                                                                  .reduce((n, f) => n + f.hits, 0)
                    })
                    return 200
                },
            ],
            velkChannelDeep: () => [
                function () {
                    if (velkSession) return true
                    if (pending === 0) control("GET", "/journal?kind=velk", undefined, text => {
                        const sessions = JSON.parse(text).filter(e => !e.what && e.instances && e.instances[0] === pad.windowKey)
                        if (sessions.length) velkSession = sessions[sessions.length - 1].session
                    })
                    return 100
                },
                function () {
                    const label = "cs_android_23332"
                    const camera = JSON.stringify({ key: "videoAndAudioControl", data: JSON.stringify({ isOpen: true, isFront: true }) })
                    control("POST", "/velk/sessions/" + velkSession + "/script", { steps: [
                        { label: label, text: %(deep)s },
                        { label: label, text: JSON.stringify({ key: "clipboard", data: %(deep)s }) },
                        { label: label, text: camera }] })
                },
                function () { return inPad("captureIndicator").visible ? true : 50 },
            ],
        }
        const steps = []
        for (const c of cases) {
            const seen = { }
            result.cases[c.name] = seen
            let started = 0
            let before = -1
            steps.push(function () {
                if (pending > 0) return 50
                if (c.before) actions[c.before]()
                if (c.delivered) { counted = -1; count(c.delivered.counter, c.pad) }
            })
            steps.push(function () {
                if (pending > 0) return 50
                before = counted
                Driver.find(main.contentItem, "gridTiles").openWindowRequested(baseModel.getDeviceMap(c.pad))
                started = Date.now()
            })
            steps.push(function () {
                if (FluRouter.getWindowCount("/pad") !== 1) return 50
                pad = FluRouter.getWindows("/pad")[0]
                seen.windowKey = pad.windowKey
            })
            // The first of video, the error dialog or (for "loading") the hostile offer delivered.
            steps.push(function () {
                const video = inPad("padVideo")
                const dialog = inPad("padDialog")
                if (dialog && dialog.opened) {
                    seen.outcome = "dialog"
                    seen.title = dialog.title
                    seen.message = dialog.message
                } else if (video && video.hasVideo && !inPad("windowLoading").visible) {
                    seen.outcome = "video"
                } else if (c.delivered && counted >= before + c.delivered.more) {
                    seen.outcome = inPad("windowLoading").visible ? "loading" : "neither"
                } else {
                    if (c.delivered && pending === 0) count(c.delivered.counter, c.pad)
                    if (c.delivered) seen.waiting = { before: before, counted: counted, pending: pending }
                    return 100
                }
                seen.ms = Date.now() - started
                pad.contentItem.grabToImage(r => r.saveToFile(artifacts + "/hostile-" + c.name + ".png"))
            })
            if (c.during) {
                for (const s of during[c.during]()) steps.push(s)
                // Still streaming, with no dialog, after what the phone sent.
                steps.push(function () {
                    const dialog = inPad("padDialog")
                    seen.dialogAfter = !!(dialog && dialog.opened)
                    if (seen.dialogAfter) seen.messageAfter = dialog.message
                    seen.videoAfter = inPad("padVideo").hasVideo
                })
            }
            steps.push(function () { pad.close() })
            steps.push(function () { return FluRouter.getWindowCount("/pad") === 0 ? true : 50 })
        }
        run([""" + program.sign_in_to_main_window() + r"""
            // The update popup opened by the version check: its download refuses the address.
            function () {
                const popup = Driver.find(main.contentItem, "upgradePopup")
                return popup && popup.opened ? true : 100
            },
            function () { Driver.find(Driver.find(main.contentItem, "upgradePopup").contentItem, "upgradeStart").clicked() },
            function () {
                const popup = Driver.find(main.contentItem, "upgradePopup")
                if (popup.state !== 3) return 50
                result.update = { title: Driver.find(popup.contentItem, "upgradeStateTitle").text, detail: popup.detail(),
                                  path: popup.downloadPath }
                main.contentItem.grabToImage(r => r.saveToFile(artifacts + "/hostile-update.png"))
            },
            function () { Driver.find(Driver.find(main.contentItem, "upgradePopup").contentItem, "upgradeLater").clicked() },
            function () { return Driver.find(main.contentItem, "upgradePopup").opened ? 50 : true },
        ].concat(steps).concat([
            function () {
                result.mainWindows = FluRouter.getWindowCount("/main")
                result.rows = baseModel.rowCount()
            },
        ]))
"""


def _run_cases(emulator, home):
    for case in CASES:
        for pad, options in case.get("devices", {}).items():
            emulator.control("PATCH", "/state/devices/" + pad, options)
    web = emulator.addresses["webHttp"]
    update = {"code": 200, "msg": "success", "data": {
        "versionCode": 999999999, "versionName": "99.0.0", "forceUpdate": False, "updateContent": "",
        "downloadUrl": web + "/dl/..%2F" + VICTIM}}
    emulator.add_fault(service="api", path="/ravcloud/api/pcVersion/pcCheckForceUpdateInfo", action="body",
                       contentType="application/json", body=json.dumps(update))
    # Were the address fetched after all, the service would give a file for it.
    emulator.add_fault(service="web", pathPrefix="/dl/", action="body", body="written outside the download folder")
    velk_fault = {"service": "velk", "path": "/play", "action": "body", "contentType": "application/json",
                  "body": DEEP}
    body = BODY % {"control": emulator.addresses["control"], "deep": json.dumps(DEEP), "sdp": json.dumps(DUPLICATE_UFRAG_SDP),
                   "velkFault": json.dumps(velk_fault),
                   "cases": json.dumps([{k: c.get(k) for k in ("name", "pad", "expect", "before", "during", "delivered")} for c in CASES])}
    return program.run(emulator, body, timeout=400, home=home)


def test_hostile_replies_leave_the_program_running_with_the_errors_of_bad_replies():
    os.environ.setdefault("ORVO_ARTIFACTS", tempfile.mkdtemp(prefix="orvo-hostile-artifacts-"))
    work = tempfile.mkdtemp(prefix="orvo-hostile-")
    home = os.path.join(work, "home")
    with EmulatorProcess() as emulator:
        result, output = _run_cases(emulator, home)
        if "error" in result:
            raise AssertionError("the driver failed: %s\ncases so far: %s\n%s"
                                 % (result["error"], json.dumps(result.get("cases"), ensure_ascii=False), output[-6000:]))
        sent = [e for e in emulator.journal(kind="byteRoom") if e.get("event") == "hostileFrame"]
        downloads = [e["path"] for e in emulator.journal(kind="http", service="web") if e["path"].startswith("/dl/")]
        accesses = {e["padCode"] for e in emulator.journal(kind="hostile", service="sdk")}

    assert {"EMU0004", "EMU0006"} <= accesses, "the hostile access information went only to %s" % sorted(accesses)
    assert len(sent) >= 3, "the room service sent %d hostile frames, not the 3 of a join" % len(sent)
    update = result["update"]
    assert update["detail"] == NO_UPDATE_ADDRESS and update["title"] == "下载失败", \
        "the update popup showed %r instead of the missing-address failure" % update
    assert downloads == [], "the program fetched the hostile download address: %s" % downloads
    written = [p for p in (os.path.join(home, VICTIM), os.path.join(home, "Downloads", VICTIM),
                           os.path.join(work, VICTIM)) if os.path.exists(p)]
    assert not written, "the download wrote %s" % written

    failures = []
    for case in CASES:
        seen = result["cases"][case["name"]]
        if seen.get("windowKey") != case["pad"]:
            failures.append("%s: the window opened for %s, not %s" % (case["name"], seen.get("windowKey"), case["pad"]))
        if seen.get("outcome") != case["expect"]:
            failures.append("%s: expected %s, the window showed %s (%s)" % (case["name"], case["expect"],
                                                                             seen.get("outcome"), seen))
        elif case["expect"] == "dialog" and (seen.get("title"), seen.get("message")) != \
                ("系统提示", case["message"] + "\n\r" + case["pad"]):
            failures.append("%s: the error dialog read %r / %r" % (case["name"], seen.get("title"), seen.get("message")))
        if case.get("during") and (seen.get("dialogAfter") or not seen.get("videoAfter")):
            failures.append("%s: after the hostile text the window lost its phone: %s" % (case["name"], seen))
    assert not failures, "\n".join(failures)

    # The refused descriptions are logged: the phones' offers and re-offers, the Vorn edge's answers.
    logs = os.path.join(home, ".local", "share", "Orvocloud", "logs")
    lines = []
    for name in sorted(os.listdir(logs)):
        if name.startswith("corvane"):
            with open(os.path.join(logs, name), encoding="utf-8", errors="replace") as f:
                lines += [line for line in f if "ice-ufrag more than once" in line]
    p2p = [line for line in lines if "SetRemoteDescription faild" in line]
    vorn = [line for line in lines if "VornRtcClient SetRemoteDescription fail" in line]
    # Every hostile description the phones and the edge had sent before the last window (the grid's legs get the
    # phones' too) was refused.
    assert len(p2p) >= result["descriptionsSent"] >= 2 and len(vorn) >= result["answersSent"] >= 2, \
        "the SDK's log holds %d peer-to-peer and %d Vorn refusals of the duplicate ufrag for %d and %d sent before " \
        "the last window:\n%s" % (len(p2p), len(vorn), result["descriptionsSent"], result["answersSent"], "".join(lines))
    assert result["mainWindows"] == 1 and result["rows"] > 0, result
