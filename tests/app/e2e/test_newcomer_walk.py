"""A newcomer's first session end to end in one program and the one its restart starts: sign in (not
remembered), open a phone of each stream type, upload a file from a phone window and watch its progress,
switch the language (a restart) and stay signed in, sign out. Each step leaves a screenshot
(walk-*.png in the artifacts folder)."""
import json
import os
import tempfile

import pytest

import program
import tiny_apk
from orvo_emulator.harness import EmulatorProcess

# One phone of each stream type in the fixture: 2 peer-to-peer, 1 ByteRTC, 3 cloud rendering, 4 Vorn.
PADS = ["EMU0001", "EMU0002", "EMU0003", "EMU0004"]
UPLOAD_PAD = "EMU0001"
PHASE_MARK = "E2E-WALK-FIRST "

OPEN_PHONE = r"""
            // The grid makes tiles only near its view: scroll on until the phone's tile is there, then into view.
            function () {
                const grid = Driver.find(main.contentItem, "deviceGrid")
                let cell = Driver.find(main.contentItem, "tileMouse_%(pad)s")
                while (cell && cell.index === undefined) cell = cell.parent
                if (cell) {
                    grid.positionViewAtIndex(cell.index, GridView.Contain)
                    return true
                }
                const next = grid.contentY + grid.height / 2
                grid.contentY = next > grid.contentHeight - grid.height ? 0 : next
                return 100
            },
            function () {
                if (FluRouter.getWindowCount("/pad") === 1) {
                    pad = FluRouter.getWindows("/pad")[0]
                    return true
                }
                if (Driver.answerServicePopups(main) || Date.now() - openedAt < 2000) return 50
                const tile = Driver.find(main.contentItem, "tileMouse_%(pad)s")
                openedAt = Date.now()
                tc.mouseDoubleClickSequence(tile, tile.width / 2, tile.height / 2)
                return 50
            },
            function () { return !inPad("windowLoading").visible && inPad("padVideo").hasVideo ? true : 50 },
            function () { first.opened.push(pad.windowKey) },
            shot(() => pad.contentItem, "walk-2-phone-%(pad)s"),
"""

UPLOAD = r"""
            function () { pad.addUploads(["%(url)s"]) },
            function () { return padUploadText().indexOf("Uploading...") >= 0 ? true : 20 },
            function () { first.uploadTexts.push(padUploadText()) },
            shot(() => pad.contentItem, "walk-3-upload-progress"),
            function () {
                const text = padUploadText()
                if (first.uploadTexts[first.uploadTexts.length - 1] !== text) first.uploadTexts.push(text)
                return /Success|Fast Uploaded|Failed/.test(text) ? true : 20
            },
            shot(() => pad.contentItem, "walk-3-upload-done"),
"""

CLOSE_PHONE = r"""
            function () { pad.close() },
            function () { return FluRouter.getWindowCount("/pad") === 0 ? true : 50 },
"""

BODY = r"""
        const tc = Qt.createQmlObject("import QtTest; TestCase { when: false }", driver)
        let main = null
        let pad = null
        let openedAt = 0
        let signInShownSince = 0
        const first = { opened: [], uploadTexts: [] }
        const inPad = name => Driver.find(pad.contentItem, name)
        const padUploadText = () => {
            const row = inPad("padUpload_0")
            const text = row ? Driver.find(row, "padUploadText") : null
            return text ? String(text.text) : ""
        }
        // A step that saves a screenshot of the item and waits until it is written.
        const shot = (item, name) => {
            let state = null
            return function () {
                if (state === null) {
                    state = "taking"
                    item().grabToImage(r => { state = r.saveToFile(artifacts + "/" + name + ".png") ? "saved" : "failed" })
                }
                if (state === "failed") throw new Error("the screenshot " + name + " could not be saved")
                return state === "saved" ? true : 50
            }
        }
        const mainWindowReady = [
            function () {
                if (FluRouter.getWindowCount("/main") !== 1) return 100
                main = FluRouter.getWindows("/main")[0]
                main.listTimers.phoneListTimer.stop()
            },
            function () { return baseModel.rowCount() > 0 ? true : 100 },
            // the service's notice and activities, modal, come up once per sign-in
            function () { return Driver.answerServicePopups(main) || !main.accountActions.dialog.opened ? true : 50 },
        ]
        if (TranslateHelper.current !== "en") {
            run([""" + program.password_sign_in("tester@orvo.test", "Passw0rd!") + r"""
                function () { first.remembered = String(SettingsHelper.get("isRemember", "0")) },
            ].concat(mainWindowReady, [
                shot(() => main.contentItem, "walk-1-main"),
%(phones)s
                function () { main.askLanguage("en") },
                function () {
                    const ok = Driver.find(main.contentItem, "languageConfirmButton")
                    if (!ok || !ok.visible) return 100
                    console.log("%(mark)s" + JSON.stringify(first))
                    main.contentItem.grabToImage(r => r.saveToFile(artifacts + "/walk-4-language.png"))
                    ok.clicked()
                },
                // the restart ends this program
                function () { return 100 },
            ]))
        } else {
            result.phase = "restarted"
            run([
                // Signed in still: the main window comes without the sign-in window asking.
                function () {
                    if (FluRouter.getWindowCount("/main") === 1) return true
                    const w = FluRouter.windows.find(w => Driver.find(w.contentItem, "emailField"))
                    if (!w) return 100
                    signInShownSince = signInShownSince || Date.now()
                    if (Date.now() - signInShownSince > 15000)
                        throw new Error("the restarted program shows the sign-in window instead of the main window")
                    return 100
                },
            ].concat(mainWindowReady, [
                function () { result.account = String(SettingsHelper.get("mobilePhone", "")) },
                shot(() => main.contentItem, "walk-5-main-after-restart"),
                function () { main.accountActions.accountMenuItem("logout") },
                function () {
                    const w = FluRouter.windows.find(w => Driver.find(w.contentItem, "emailField"))
                    return w && FluRouter.getWindowCount("/main") === 0 ? true : 100
                },
                shot(() => FluRouter.windows[0].contentItem, "walk-6-signed-out"),
                function () { result.tokenAfterSignOut = String(SettingsHelper.get("token", "")) },
            ]))
        }
"""


def _phones(url):
    steps = []
    for pad in PADS:
        steps.append(OPEN_PHONE % {"pad": pad})
        if pad == UPLOAD_PAD:
            steps.append(UPLOAD % {"url": url})
        steps.append(CLOSE_PHONE)
    return "".join(steps)


@pytest.mark.limit(420)
def test_a_newcomer_signs_in_opens_each_kind_of_phone_uploads_switches_language_and_signs_out():
    os.environ.setdefault("ORVO_ARTIFACTS", tempfile.mkdtemp(prefix="orvo-walk-artifacts-"))
    apk = tiny_apk.make(tempfile.mkdtemp(prefix="orvo-walk-files-"), "Walk.apk")
    with EmulatorProcess() as emulator:
        # The storage holds its answer a while, so the window shows the transfer under way.
        emulator.add_fault(service="objectStorage", delayMs=1500, times=1)
        body = BODY % {"phones": _phones("file://" + apk), "mark": PHASE_MARK}
        result, output = program.run(emulator, body, timeout=360, exit_codes=(0, 931 % 256),
                                     extra_env={"ORVO_ICE_LOCAL_ADDRESSES": "127.0.0.1"})
        firsts = [json.loads(line.split(PHASE_MARK, 1)[1]) for line in output.splitlines() if PHASE_MARK in line]
        assert firsts, "the first program did not reach the language switch: %s\n%s" % (
            result.get("error", result), output[-6000:])
        first = firsts[0]
        assert first["remembered"] == "0", "the sign-in was remembered (%r); the walk is about one that is not" % first
        assert first["opened"] == PADS, "the phone windows opened were %s, not %s" % (first["opened"], PADS)
        texts = first["uploadTexts"]
        assert any(t.startswith("Walk.apk\nUploading... ") for t in texts), "the phone window showed %s" % texts
        assert texts[-1] in ("Walk.apk\nSuccess", "Walk.apk\nFast Uploaded"), "the upload ended as %r" % texts[-1]

        assert result.get("phase") == "restarted", "the language switch did not restart the program: %s\n%s" % (
            result, output[-6000:])
        assert "error" not in result, "after the restart: " + result["error"] + "\n" + output[-6000:]
        assert result["account"] == "tester@orvo.test", result
        assert result["tokenAfterSignOut"] == "", "signing out left the token %r" % result["tokenAfterSignOut"]
        logins = [e for e in emulator.journal(kind="http") if e["path"].endswith("/user/login")]
        assert len(logins) == 1, "the walk signed in %d times; the restart should keep the session" % len(logins)
