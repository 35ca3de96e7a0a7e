"""The phone window's local screenshot from its expanded tool bar, clicked with the pointer: the service is
asked for the phone's picture and the picture lands in the user's pictures folder."""
import glob
import os

import program
from orvo_emulator.harness import EmulatorProcess

PAD = "EMU0001"

SIGN_IN = program.sign_in_to_main_window()

BODY = r"""
        const tc = Qt.createQmlObject("import QtTest; TestCase { when: false }", driver)
        let main = null
        let pad = null
        let clickedAt = 0
        let walkStart = 0
        let files = null
        const inPad = name => Driver.find(pad.contentItem, name)
        run([""" + SIGN_IN + r"""
            function () { return Driver.find(main.contentItem, "tileMouse_%(pad)s") ? true : 100 },
            function () {
                if (FluRouter.getWindowCount("/pad") === 1) {
                    pad = FluRouter.getWindows("/pad")[0]
                    return true
                }
                if (Driver.answerServicePopups(main) || Date.now() - clickedAt < 2000) return 50
                clickedAt = Date.now()
                const tile = Driver.find(main.contentItem, "tileMouse_%(pad)s")
                tc.mouseDoubleClickSequence(tile, tile.width / 2, tile.height / 2)
                return 50
            },
            function () { return !inPad("windowLoading").visible && inPad("padVideo").hasVideo ? true : 50 },
            function () {
                pad.raise()
                pad.requestActivate()
                const more = inPad("padTool_more")
                tc.mouseClick(more, more.width / 2, more.height / 2)
                walkStart = Date.now()
            },
            function () { return inPad("padTool_screenshot_local") ? true : 50 },
            function () {
                // The pointer travels from the overflow entry to the tool as a hand would.
                const target = inPad("padTool_screenshot_local")
                const more = inPad("padTool_more")
                const from = more.mapToItem(pad.contentItem, more.width / 2, more.height / 2)
                const to = target.mapToItem(pad.contentItem, target.width / 2, target.height / 2)
                const k = Math.min(1, (Date.now() - walkStart) / 1500)
                tc.mouseMove(pad.contentItem, from.x + (to.x - from.x) * k, from.y + (to.y - from.y) * k)
                if (k < 1) return 50
                result.expandedAtClick = inPad("padToolBar").expanded
                tc.mouseClick(target, target.width / 2, target.height / 2)
                result.expandedAfterClick = inPad("padToolBar").expanded
            },
            // The pictures folder, listed afresh each time: it may not exist until the download.
            function () {
                if (files && files.count > 0) return true
                if (files) files.destroy()
                files = Qt.createQmlObject(`
                    import QtQuick
                    import Qt.labs.folderlistmodel
                    FolderListModel { showDirs: false; nameFilters: ["*.png"] }`, driver)
                files.folder = "file://" + main.batchScreenshots.folder
                return 300
            },
            function () { result.files = files.count },
        ])
"""


def test_the_local_screenshot_tool_saves_the_phone_picture():
    with EmulatorProcess() as emulator:
        result, output = program.run(emulator, BODY % {"pad": PAD}, timeout=150)
        assert "error" not in result, result.get("error", "") + "\n" + output[-6000:]
        assert result["expandedAtClick"] is True, "the expanded tool bar was still open when the pointer arrived"
        assert result["expandedAfterClick"] is False, "clicking a tool closes the expanded tool bar"
        asked = [e for e in emulator.journal(kind="http") if e["path"].endswith("/padManage/padScreenshotsNew")]
        assert len(asked) >= 1, "the service was asked for the phone's picture"
        shots = glob.glob(os.path.join(program.last_home(), "**", "*.png"), recursive=True)
        assert shots, "a picture was saved under the program's home folder " + program.last_home()
