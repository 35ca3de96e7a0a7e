import re

import pytest

import program
import shown_languages
from orvo_emulator.harness import EmulatorProcess

CHINESE = shown_languages.CHINESE

# The service answers in the language the program asks for (its Accept-Language header): the
# account's status labels, notices, group and task names come in English.
@pytest.fixture()
def english_service():
    with EmulatorProcess() as emu:
        yield emu


# The windows, popups and menus read in English after the main window, each into result.windows
# under its name, each with a screenshot. A popup is read once it is open, then closed.
READ_WINDOWS = r"""
            function () {
                main = FluRouter.getWindows("/main")[0]
                routes = main.devicePageRoutes
                result.windows = {}
                result.faults = {}
                main.listTimers.phoneListTimer.stop()
            },
            function () { return Driver.answerServicePopups(main) ? 50 : true },
""" + "".join(r"""
            function () { %(open)s },
            function () {
                const item = %(item)s
                if (!item || item.visible === false || (item.opened === false)) return 50
                const shown = typeof item.grabToImage === "function" ? item : item.contentItem
                result.windows["%(name)s"] = Driver.shownTexts(item).concat(%(extra)s)
                result.faults["%(name)s"] = Driver.layoutFaults(item, %(root)s)
                shown.grabToImage(r => r.saveToFile(artifacts + "/" + shotPrefix + "-%(name)s.png"))
            },
            function () { %(close)s },
""" % dict(step, extra=step.get("extra", "[]"), root=step.get("root", "null")) for step in [
    {"name": "context-menu", "open": "routes.openContextMenu(baseModel.getDeviceMap(\"EMU0001\"))",
     "item": "routes.openMenus[\"DeviceContextMenu.qml\"]", "close": "routes.openMenus[\"DeviceContextMenu.qml\"].close()"},
    {"name": "batch-menu", "open": "proxyModel.set(\"EMU0001\", \"checked\", true); "
                                   "routes.openBatchMenu(Driver.find(main.contentItem, \"devicePage\"))",
     "item": "routes.openMenus[\"DeviceBatchMenu.qml\"]", "close": "routes.openMenus[\"DeviceBatchMenu.qml\"].close()"},
    # A batch task's card in the main window's corner.
    {"name": "task-card", "open": "", "item": "taskCard()", "close": "TaskProgress.apply([], false)"},
    # The quit question of the main window.
    {"name": "quit", "open": "main.trayExit.closeClicked()",
     "item": "main.commonDialog.opened ? main.commonDialog : null", "close": "main.commonDialog.close()"},
    {"name": "activities", "open": "main.openActivityPopup()", "item": "Driver.find(main.contentItem, \"activityPopup\")",
     "close": "Driver.find(main.contentItem, \"activityPopup\").close()"},
    {"name": "update", "open": "main.openUpdate({ versionName: \"9.9.9\", updateContent: \"Faster phones\" })",
     "item": "Driver.find(main.contentItem, \"upgradePopup\")",
     "close": "Driver.find(Driver.find(main.contentItem, \"upgradePopup\").contentItem, \"upgradeLater\").clicked()"},
    # The update popup after a package failed its signature check: its advice is read whole.
    {"name": "update-refused", "open": "main.openUpdate({ versionName: \"9.9.9\", updateContent: \"Faster phones\" }); "
                                       "const up = Driver.find(main.contentItem, \"upgradePopup\"); "
                                       "up.removePackage = () => true; up.rejectPackage()",
     "item": "Driver.find(main.contentItem, \"upgradePopup\")",
     "close": "Driver.find(Driver.find(main.contentItem, \"upgradePopup\").contentItem, \"upgradeLater\").clicked()"},
    {"name": "team", "open": "const team = Driver.find(main.contentItem, \"teamManager\"); "
                             "tc.mouseClick(team, team.width / 2, team.height / 2)",
     "item": "openPopupOf(Driver.find(main.contentItem, \"teamManager\"))",
     "close": "openPopupOf(Driver.find(main.contentItem, \"teamManager\")).close()"},
    # Renewing opens the service's page inside the main window.
    {"name": "renew", "open": "routes.renew(\"/renew\", [[\"padCode\", \"EMU0001\"]])",
     "item": "Driver.find(main.contentItem, \"pageStack\").currentIndex === 1 ? main.contentItem : null",
     "close": "main.showDevicePage()"},
    {"name": "settings", "open": "main.openSettingsPage()", "item": "Driver.find(main.contentItem, \"settingsView\")",
     "close": "main.showDevicePage()"},
    {"name": "support", "open": "FluRouter.navigate(\"/contact\")",
     "item": "FluRouter.getWindowCount(\"/contact\") === 1 ? FluRouter.getWindows(\"/contact\")[0].contentItem : null",
     "extra": "[FluRouter.getWindows(\"/contact\")[0].title]", "close": "FluRouter.getWindows(\"/contact\")[0].close()"},
    {"name": "messages", "open": "main.openMessages()",
     "item": "FluRouter.getWindowCount(\"/webview\") === 1 ? FluRouter.getWindows(\"/webview\")[0].contentItem : null",
     "extra": "[FluRouter.getWindows(\"/webview\")[0].title]", "close": "FluRouter.getWindows(\"/webview\")[0].close()"},
    # The phone window with its tool bar expanded; the tools' titles are their tool tips.
    {"name": "phone", "open": "routes.openWindow(baseModel.getDeviceMap(\"EMU0001\"))",
     "item": "phoneWithTools()",
     "extra": "inPad(\"padToolBar\").displayModel.map(t => t.title || \"\")", "close": ""},
    {"name": "scripts", "open": "inPad(\"padTool_operation_script\").clicked()",
     "item": "pad.scriptWindow ? pad.scriptWindow.contentItem : null", "extra": "[pad.scriptWindow.title]",
     "close": "pad.scriptWindow.close()"},
    # The upload list as a file on its way shows it.
    {"name": "upload", "open": "inPad(\"padUploadList\").items = [{ fileName: \"Walk.apk\", status: 3, progress: 40 }]",
     "item": "inPad(\"padUploadList\")", "close": "inPad(\"padUploadList\").items = []"},
    # The title bar's strip while a script records, in the window's own area.
    {"name": "recording", "open": "", "item": "recordingBar()", "root": "pad.contentItem",
     "close": "pad.toggleRecording(); pad.scriptCloseConfirmed = true"},
    {"name": "key-mapping", "open": "inPad(\"padTool_keymap\").clicked()",
     "item": "inPad(\"padKeyMapOverlay\") && inPad(\"padKeyMapOverlay\").visible ? pad.contentItem : null",
     "close": "pad.close()"},
]) + r"""
            function () { return FluRouter.getWindowCount("/pad") === 0 ? true : 50 },
"""

# The first program picks English in the sign-in window and restarts; the restarted one
# (the same driver, now in English) reads the sign-in window and, after signing in, the main window.
SWITCH_AND_READ = r"""
        const reading = TranslateHelper.current === "LANGUAGE"
        const shotPrefix = TranslateHelper.current === "en" ? "english" : "chinese"
        const tc = Qt.createQmlObject("import QtTest; TestCase { when: false }", driver)
        let main = null
        let routes = null
        let pad = null
        const inPad = name => Driver.find(pad.contentItem, name)
        // The phone window once its tools are there, with the tool bar expanded.
        const phoneWithTools = () => {
            if (FluRouter.getWindowCount("/pad") !== 1) return null
            pad = FluRouter.getWindows("/pad")[0]
            const bar = inPad("padToolBar")
            if (!bar || !bar.displayModel.length) return null
            if (bar.moreButtonNeeded) bar.expanded = true
            result.toolTitles = bar.displayModel.map(t => t.title || "")
            return pad.contentItem
        }
        // A running scheduled restart's card, put back if the service's list came in over it.
        const taskCard = () => {
            if (TaskProgress.cards.count > 0) return Driver.find(main.contentItem, "taskProgressCards")
            TaskProgress.apply([{ batchId: 901, taskType: 8, deviceCount: 2, doingSize: 1, successSize: 1,
                                  createTime: Date.now() }], false)
            return null
        }
        // The title bar's recording strip, once a recording could start and has.
        const recordingBar = () => {
            if (!pad.scriptReady) return null
            const bar = Driver.find(pad.appBar, "scriptRecordingBar")
            if (!bar.visible) pad.toggleRecording()
            return bar.visible ? bar : null
        }
        const openPopupOf = item => {
            for (let i = 0; i < item.data.length; ++i) if (item.data[i].opened) return item.data[i]
            return null
        }
        result.phase = reading ? "read" : "switch"
        run(reading ? [
            function () { return FluRouter.windows.length > 0 && Driver.find(FluRouter.windows[0].contentItem, "emailField") ? true : 100 },
            pause(500),
            function () {
                const w = FluRouter.windows[0]
                result.signIn = Driver.shownTexts(w.contentItem)
                w.contentItem.grabToImage(r => r.saveToFile(artifacts + "/" + shotPrefix + "-sign-in.png"))
            },
""" + program.password_sign_in("tester@orvo.test", "Passw0rd!") + r"""
            function () { return FluRouter.getWindowCount("/main") === 1 ? true : 100 },
            function () { return baseModel.rowCount() > 0 ? true : 100 },
            pause(1500),
            function () {
                // Every group of the left menu open, so that its entries are read too.
                const left = Driver.find(FluRouter.getWindows("/main")[0].contentItem, "leftPage")
                left.menuModel.forEach((e, i) => { if (e.children && e.children.length) left.setExpanded(i, true) })
            },
            pause(300),
            function () {
                const main = FluRouter.getWindows("/main")[0]
                result.main = Driver.shownTexts(main.contentItem)
                result.mainFaults = Driver.layoutFaults(main.contentItem)
                main.contentItem.grabToImage(r => r.saveToFile(artifacts + "/" + shotPrefix + "-main.png"))
                // Texts cut with an ellipsis, and the batch search button against its panel's edge.
                const cut = (item, out) => {
                    out = out || []
                    if (!item || item.visible === false) return out
                    if (item.truncated === true) out.push(item.text)
                    for (let i = 0; i < item.children.length; ++i) cut(item.children[i], out)
                    return out
                }
                const side = Driver.find(main.contentItem, "sidePanel")
                const button = Driver.find(side, "batchSearchButton")
                result.cut = { navigation: cut(Driver.find(main.contentItem, "navigationList")),
                               banner: cut(Driver.find(main.contentItem, "securityBanner")),
                               batchSearch: cut(button) }
                result.batchSearch = { right: button.mapToItem(side, button.width, 0).x, panel: side.width }
            },
""" + READ_WINDOWS + r"""
            pause(500),
        ] : [
            function () { return FluRouter.windows.length > 0 && Driver.find(FluRouter.windows[0].contentItem, "languagePicker") ? true : 100 },
            function () { Driver.find(FluRouter.windows[0].contentItem, "languagePicker").menuSelected("en") },
            function () {
                const ok = Driver.find(FluRouter.windows[0].contentItem, "positiveButton")
                if (!ok || !ok.visible) return 100
                ok.clicked()
            },
            function () { return 100 },
        ])"""


def read_in(language):
    """The driver that reads the windows in `language` ("en" after a switch and a restart, "zh" as the program starts)."""
    return SWITCH_AND_READ.replace("LANGUAGE", language)


WINDOWS = ["context-menu", "batch-menu", "activities", "update", "team", "settings", "renew", "support", "messages",
           "phone", "scripts", "upload", "key-mapping", "task-card", "quit", "recording", "update-refused"]


def test_english_shows_no_chinese_in_the_sign_in_and_main_windows(english_service):
    result, output = program.run(english_service, read_in("en"), exit_codes=(0, 931 % 256), timeout=150)  # the restart's exit code
    assert "error" not in result, result.get("error", "") + "\n" + output[-4000:]
    assert result["phase"] == "read", output[-4000:]
    assert "Sign in / Sign up" in result["signIn"] or "Log in / Sign up" in result["signIn"], result["signIn"]
    assert [t for t in result["signIn"] if CHINESE.search(t)] == []
    assert "My Phones" in result["main"], result["main"]
    assert [t for t in result["main"] if CHINESE.search(t)] == []
    windows = result["windows"]
    assert sorted(windows) == sorted(WINDOWS), sorted(windows)
    chinese = {name: [t for t in texts if CHINESE.search(t)] for name, texts in windows.items()}
    assert chinese == {name: [] for name in windows}, "these windows show Chinese in English: %s" % {
        name: texts for name, texts in chinese.items() if texts}
    for name, expected in [("scripts", "Record"), ("key-mapping", "Add key"), ("update", "New version available")]:
        assert expected in windows[name], "the %s window shows no \"%s\": %s" % (name, expected, windows[name])
    assert result["cut"] == {"navigation": [], "banner": [], "batchSearch": []}, \
        "English texts of the main window are cut: %s" % result["cut"]
    assert result["batchSearch"]["right"] <= result["batchSearch"]["panel"], \
        "the batch search button ends at %s px, past its %s px panel" % (
            result["batchSearch"]["right"], result["batchSearch"]["panel"])
    # Texts read whole: none elided, painted over a neighbour or leaving its window.
    faults = {name: found for name, found in dict(result["faults"], main=result["mainFaults"]).items() if found}
    assert faults == {}, "English texts are cut, overlapped or leave their window: %s" % faults
    assert len(set(result["toolTitles"])) == len(result["toolTitles"]), \
        "phone tools share a title: %s" % result["toolTitles"]
    assert [t for t in windows["quit"] if re.fullmatch(r"Quit [^?]+\?", t)], \
        "the quit question is not one English sentence: %s" % windows["quit"]


def test_chinese_shows_no_english_of_its_own_and_no_cut_text_in_the_sign_in_and_main_windows(english_service):
    result, output = program.run(english_service, read_in("zh"), timeout=150)
    assert "error" not in result, result.get("error", "") + "\n" + output[-4000:]
    assert result["phase"] == "read", output[-4000:]
    windows = dict(result["windows"], **{"sign-in": result["signIn"], "main": result["main"]})
    assert sorted(result["windows"]) == sorted(WINDOWS), sorted(result["windows"])
    fixture = shown_languages.default_fixture()
    # the upload list's file, the update's version and notes the driver gave
    data = ["Walk.apk", "9.9.9", "Faster phones"]
    english = {name: shown_languages.english_in(texts, fixture, data) for name, texts in windows.items()}
    assert {name: found for name, found in english.items() if found} == {}, \
        "these windows show English in Chinese: %s" % {name: found for name, found in english.items() if found}
    faults = {name: found for name, found in dict(result["faults"], main=result["mainFaults"]).items() if found}
    assert faults == {}, "Chinese texts are cut, overlapped or leave their window: %s" % faults
