"""A newcomer's first session end to end in one program and the one its restart starts: sign in (not
remembered), take the update the service offers (downloaded, verified, offered to install), open a phone of
each stream type, upload a file from a phone window and watch its progress, lose the sign-in at the service
and sign in again, switch the language (a restart) and stay signed in, open the phones again, sign out.
Every window it opens is read in the language of its program: in Chinese no English but the brand, the
language menu's own names and what the service's data holds; in English no Chinese; in both no text cut,
painted over another or leaving its window. Each step leaves a screenshot (walk-*.png in the artifacts
folder)."""
import json
import os
import tempfile

import pytest

import program
import shown_languages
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
            function () { phase.opened.push(pad.windowKey) },
            readWindow("phone-%(pad)s", () => pad.contentItem,
                       () => inPad("padToolBar").toolModel.map(t => t.title || "")),
            shot(() => pad.contentItem, "walk-%(n)s-phone-%(pad)s"),
"""

UPLOAD = r"""
            function () { pad.addUploads(["%(url)s"]) },
            function () { return padUploadText().indexOf("上传中...") >= 0 ? true : 20 },
            function () { first.uploadTexts.push(padUploadText()) },
            readWindow("phone-upload", () => pad.contentItem),
            shot(() => pad.contentItem, "walk-3-upload-progress"),
            function () {
                const text = padUploadText()
                if (first.uploadTexts[first.uploadTexts.length - 1] !== text) first.uploadTexts.push(text)
                return /上传成功|秒传成功|上传失败/.test(text) ? true : 20
            },
            shot(() => pad.contentItem, "walk-3-upload-done"),
"""

CLOSE_PHONE = r"""
            function () { pad.close() },
            function () { return FluRouter.getWindowCount("/pad") === 0 ? true : 50 },
"""

BODY = r"""
        const tc = Qt.createQmlObject("import QtTest; TestCase { when: false }", driver)
        const control = %(control)s
        let main = null
        let pad = null
        let openedAt = 0
        let signInShownSince = 0
        const english = TranslateHelper.current === "en"
        const first = { opened: [], uploadTexts: [], texts: {}, faults: {}, signInWindows: 0 }
        // What this program reads: the first one's goes out at the language switch, the restarted one's in the result.
        const phase = english ? Object.assign(result, { opened: [], texts: {}, faults: {}, signInWindows: 0 }) : first
        FluRouter.windowsChanged.connect(() => {
            phase.signInWindows = Math.max(phase.signInWindows, FluRouter.getWindowCount("/"))
        })
        const inPad = name => Driver.find(pad.contentItem, name)
        const padUploadText = () => {
            const row = inPad("padUpload_0")
            const text = row ? Driver.find(row, "padUploadText") : null
            return text ? String(text.text) : ""
        }
        const signInWindow = () => FluRouter.windows.find(w => Driver.find(w.contentItem, "emailField"))
        const upgrade = () => main ? Driver.find(main.contentItem, "upgradePopup") : null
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
        // A step that reads a window (or popup) once it is there: its texts (and `extra()`, such as tool tips)
        // and those cut, painted over a neighbour or leaving it.
        const readWindow = (name, item, extra) => function () {
            const it = item()
            if (!it || it.visible === false || it.opened === false) return 100
            phase.texts[name] = Driver.shownTexts(it).concat(extra ? extra() : [])
            phase.faults[name] = Driver.layoutFaults(it)
        }
        // A control request to the emulator; the step is done once it answered 200.
        const ask = (verb, path) => {
            let status = 0
            return function () {
                if (status === 200) return true
                if (status > 0) throw new Error("the emulator answered " + verb + " " + path + " with " + status)
                if (status === 0) {
                    status = -1
                    const xhr = new XMLHttpRequest()
                    xhr.onreadystatechange = () => { if (xhr.readyState === XMLHttpRequest.DONE) status = xhr.status || 1 }
                    xhr.open(verb, control + path)
                    xhr.send()
                }
                return 50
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
            // and the update it offers, once it asked
            function () { return upgrade().opened ? true : 100 },
        ]
        // The update offered is read, then put off.
        const laterUpdate = name => [
            readWindow(name, () => upgrade()),
            function () { Driver.find(upgrade().contentItem, "upgradeLater").clicked() },
            function () { return !upgrade().opened ? true : 50 },
        ]
        const mainWindowRead = name => [
            function () { return Driver.answerServicePopups(main) ? 50 : true },
            readWindow(name, () => main.contentItem),
        ]
        if (!english) {
            run([
                function () { return signInWindow() ? true : 100 },
                readWindow("sign-in", () => signInWindow().contentItem),
                shot(() => signInWindow().contentItem, "walk-0-sign-in"),
""" + program.password_sign_in("tester@orvo.test", "Passw0rd!") + r"""
                function () { first.remembered = String(SettingsHelper.get("isRemember", "0")) },
            ].concat(mainWindowReady, [
                // The update: downloaded, its signature checked, the installer's start asked for (and not run here).
                readWindow("update-offered", () => upgrade()),
                function () {
                    const p = upgrade()
                    first.update = { version: p.upgradeInfo.versionName, states: [p.state] }
                    p.stateChanged.connect(() => first.update.states.push(p.state))
                    p.launch = path => { first.update.launched = String(path) }
                    Driver.find(p.contentItem, "upgradeStart").clicked()
                },
                function () {
                    const p = upgrade()
                    if (p.state === 3 || p.state === 4) throw new Error("the update failed: " + p.detail())
                    return first.update.launched !== undefined ? true : 100
                },
                readWindow("update-installing", () => upgrade()),
                shot(() => main.contentItem, "walk-1-update-installing"),
                function () { upgrade().close() },
            ], mainWindowRead("main"), [
                shot(() => main.contentItem, "walk-1-main"),
%(phones)s
                // The sign-in expires at the service: the next refresh opens one sign-in window, and signing
                // in again lands in the main window.
                ask("DELETE", "/state/signInTokens"),
                function () { Driver.find(main.contentItem, "refreshButton").clicked() },
                function () { return FluRouter.getWindowCount("/main") === 0 && signInWindow() ? true : 100 },
                readWindow("sign-in-expired", () => signInWindow().contentItem),
                shot(() => signInWindow().contentItem, "walk-4-sign-in-expired"),
""" + program.password_sign_in("tester@orvo.test", "Passw0rd!") + r"""
            ], mainWindowReady, laterUpdate("update-after-sign-in"), [
                function () { first.mainAfterExpiry = FluRouter.getWindowCount("/main") },
                function () { main.askLanguage("en") },
                function () {
                    const ok = Driver.find(main.contentItem, "languageConfirmButton")
                    if (!ok || !ok.visible) return 100
                    first.texts["language"] = Driver.shownTexts(Driver.find(main.contentItem, "languageDialog"))
                    first.faults["language"] = Driver.layoutFaults(Driver.find(main.contentItem, "languageDialog"))
                    console.log("%(mark)s" + JSON.stringify(first))
                    main.contentItem.grabToImage(r => r.saveToFile(artifacts + "/walk-5-language.png"))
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
                    if (!signInWindow()) return 100
                    signInShownSince = signInShownSince || Date.now()
                    if (Date.now() - signInShownSince > 15000)
                        throw new Error("the restarted program shows the sign-in window instead of the main window")
                    return 100
                },
            ].concat(mainWindowReady, laterUpdate("update-offered"), mainWindowRead("main"), [
                function () { result.account = String(SettingsHelper.get("mobilePhone", "")) },
                shot(() => main.contentItem, "walk-6-main-after-restart"),
%(phones_again)s
                function () { main.accountActions.accountMenuItem("logout") },
                function () { return signInWindow() && FluRouter.getWindowCount("/main") === 0 ? true : 100 },
                readWindow("sign-in", () => signInWindow().contentItem),
                shot(() => signInWindow().contentItem, "walk-8-signed-out"),
                function () { result.tokenAfterSignOut = String(SettingsHelper.get("token", "")) },
            ]))
        }
"""


def _phones(url, again=False):
    steps = []
    for pad in PADS:
        steps.append(OPEN_PHONE % {"pad": pad, "n": 7 if again else 2})
        if pad == UPLOAD_PAD and not again:
            steps.append(UPLOAD % {"url": url})
        steps.append(CLOSE_PHONE)
    return "".join(steps)


@pytest.mark.limit(560)
def test_a_newcomer_signs_in_updates_opens_each_kind_of_phone_uploads_signs_in_again_switches_language_and_signs_out():
    os.environ.setdefault("ORVO_ARTIFACTS", tempfile.mkdtemp(prefix="orvo-walk-artifacts-"))
    apk = tiny_apk.make(tempfile.mkdtemp(prefix="orvo-walk-files-"), "Walk.apk")
    fixture_path = program.fixture_offering_an_update()
    with open(fixture_path, encoding="utf-8") as f:
        fixture = json.load(f)
    with EmulatorProcess(fixture=fixture_path) as emulator:
        # The storage holds its answer a while, so the window shows the transfer under way.
        emulator.add_fault(service="objectStorage", delayMs=1500, times=1)
        body = BODY % {"phones": _phones("file://" + apk), "phones_again": _phones("", again=True), "mark": PHASE_MARK,
                       "control": json.dumps(emulator.addresses["control"])}
        result, output = program.run(emulator, body, timeout=480, exit_codes=(0, 931 % 256),
                                     extra_env={"ORVO_ICE_LOCAL_ADDRESSES": "127.0.0.1"})
        firsts = [json.loads(line.split(PHASE_MARK, 1)[1]) for line in output.splitlines() if PHASE_MARK in line]
        assert firsts, "the first program did not reach the language switch: %s\n%s" % (
            result.get("error", result), output[-6000:])
        first = firsts[0]
        assert first["remembered"] == "0", "the sign-in was remembered (%r); the walk is about one that is not" % first
        assert first["opened"] == PADS, "the phone windows opened were %s, not %s" % (first["opened"], PADS)
        texts = first["uploadTexts"]
        assert any(t.startswith("Walk.apk\n上传中... ") for t in texts), "the phone window showed %s" % texts
        assert texts[-1] in ("Walk.apk\n上传成功", "Walk.apk\n秒传成功"), "the upload ended as %r" % texts[-1]

        update = first["update"]
        assert update["version"] == "99.0.0", update
        assert update["states"][:1] == [0] and update["states"][-1] == 5 and 2 in update["states"], \
            "the update went through the states %s, not offered, downloaded, verified, installing" % update["states"]
        assert update["launched"].endswith("Orvocloud-99.0.0.run"), "the installer asked for is %r" % update["launched"]

        assert first["signInWindows"] == 1, "the expired sign-in opened %d sign-in windows" % first["signInWindows"]
        assert first["mainAfterExpiry"] == 1, first

        assert result.get("phase") == "restarted", "the language switch did not restart the program: %s\n%s" % (
            result, output[-6000:])
        assert "error" not in result, "after the restart: " + result["error"] + "\n" + output[-6000:]
        assert result["account"] == "tester@orvo.test", result
        assert result["opened"] == PADS, "the restarted program opened %s, not %s" % (result["opened"], PADS)
        assert result["tokenAfterSignOut"] == "", "signing out left the token %r" % result["tokenAfterSignOut"]
        logins = [e for e in emulator.journal(kind="http") if e["path"].endswith("/user/login")]
        # one main window at a time: the router logs who opened a second one
        assert "another window of /main" not in output, "a second main window opened:\n" + "\n".join(
            line for line in output.splitlines() if "another window of" in line)
        assert len(logins) == 2, "the walk signed in %d times, not twice (before and after the expiry); " \
                                 "the restart should keep the session" % len(logins)

    windows = ["sign-in", "update-offered", "update-installing", "main"] + ["phone-" + p for p in PADS] + \
        ["phone-upload", "sign-in-expired", "update-after-sign-in", "language"]
    assert sorted(first["texts"]) == sorted(windows), sorted(first["texts"])
    assert sorted(result["texts"]) == sorted(["update-offered", "main", "sign-in"] + ["phone-" + p for p in PADS]), \
        sorted(result["texts"])
    english = {name: shown_languages.english_in(t, fixture, ["Walk.apk"]) for name, t in first["texts"].items()}
    assert {n: e for n, e in english.items() if e} == {}, "the Chinese windows show English: %s" % english
    chinese = {name: shown_languages.chinese_in(t) for name, t in result["texts"].items()}
    assert {n: c for n, c in chinese.items() if c} == {}, "the English windows show Chinese: %s" % chinese
    for language, phase in (("Chinese", first), ("English", result)):
        faults = {name: found for name, found in phase["faults"].items() if found}
        assert faults == {}, "%s texts are cut, overlapped or leave their window: %s" % (language, faults)
