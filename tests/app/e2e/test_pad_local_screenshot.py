"""The phone window's local screenshot from its expanded tool bar, clicked with the pointer: the service is
asked for the phone's picture and the picture lands in the user's pictures folder. The same window then turns to
landscape, where its tool bar, the tips of its tools and the script-recording bar must stay whole and inside it."""
import glob
import json
import os
import re
import subprocess
import tempfile
import time

import program
import pytest
from orvo_emulator.harness import EmulatorProcess

PAD = "EMU0001"
PAD_TITLE = "P2P phone"  # its name in the fixture
MAIN = "Orvocloud"

SIGN_IN = program.sign_in_to_main_window()

# Landscape: the tool bar collapsed and expanded, the tips of the side column hovered one after another,
# then a narrow window recording a script. Geometry is read in the window's coordinates; a rectangle's
# visible part is what the items that clip it leave.
LAYOUT = r"""
        const rectIn = it => { const p = it.mapToItem(pad.contentItem, 0, 0); return [p.x, p.y, it.width, it.height] }
        const shownPart = it => {
            let [x, y, w, h] = rectIn(it)
            let r = [x, y, x + w, y + h]
            for (let p = it.parent; p; p = p.parent) {
                if (!p.clip) continue
                const [cx, cy, cw, ch] = rectIn(p)
                r = [Math.max(r[0], cx), Math.max(r[1], cy), Math.min(r[2], cx + cw), Math.min(r[3], cy + ch)]
            }
            return [r[0], r[1], Math.max(0, r[2] - r[0]), Math.max(0, r[3] - r[1])]
        }
        // The shown texts equal to `text` under the window (its popups included).
        const textsNamed = (item, text, out) => {
            out = out || []
            if (!item || item.visible === false) return out
            if (item.text === text && item.width > 0) out.push(item)
            const kids = item.children
            for (let i = 0; kids && i < kids.length; ++i) textsNamed(kids[i], text, out)
            return out
        }
        const shot = nameOf => function () {
            const name = typeof nameOf === "function" ? nameOf() : nameOf
            if (result[name] === "busy") return 50
            if (result[name] === "saved") return true
            result[name] = "busy"
            pad.contentItem.grabToImage(r => { r.saveToFile(artifacts + "/" + name + ".png"); result[name] = "saved" })
            return 50
        }
        result.tips = []
        // A step that waits for the test to write <work>/<name>.json.
        const files_read = {}
        const readFile = name => function () {
            const xhr = new XMLHttpRequest()
            xhr.open("GET", "file://%(work)s/" + name + ".json", false)
            xhr.send()
            if (!xhr.responseText) return 100
            files_read[name] = xhr.responseText
        }
        // Hovers `name` until its tip `text` shows, then records where the tip is and what of it is shown.
        // `name` and `text` may be functions, read when the step runs.
        const tipOf = (nameOf, textOf) => [
            function () {
                const name = typeof nameOf === "function" ? nameOf() : nameOf
                const text = typeof textOf === "function" ? textOf() : textOf
                const b = inPad(name)
                // a tool of the expanded column is scrolled into its view first
                const column = inPad("toolBarSecondColumn")
                if (column.visible && b.parent === inPad("toolBarSecondList"))
                    column.contentY = Math.max(0, Math.min(b.y, column.contentHeight - column.height))
                tc.mouseMove(b, b.width / 2, b.height / 2)
                const shown = textsNamed(pad.contentItem, text).filter(t => t !== b.contentItem)
                if (shown.length === 0) return 50
                const t = shown[shown.length - 1]
                const box = t.parent && t.parent.width >= t.width ? t.parent : t
                result.tips.push({ tool: name, text: text, rect: rectIn(box), shown: shownPart(box),
                                   window: [pad.width, pad.height] })
            },
            shot(() => "pad-landscape-tip-" + result.tips.length)]
        const LAYOUT_STEPS = [
            function () { pad.rotateWindow() },
            function () { return pad.direction === 1 && pad.width > pad.height && inPad("padToolBar").rows > 1 ? true : 50 },
            shot("pad-landscape"),
        ].concat(tipOf("padCopyCode", "点击复制编码"), tipOf("padHideTools", "隐藏工具栏"),
                 tipOf(() => "padTool_" + inPad("padToolBar").displayModel[0].name,
                       () => inPad("padToolBar").displayModel[0].title), [
            function () { inPad("padTool_more").clicked() },
            function () { return inPad("toolBarSecondColumn").visible && pad.spaceWidth === 80 ? true : 50 },
            shot("pad-landscape-expanded"),
            function () {
                const column = inPad("toolBarSecondColumn")
                const list = inPad("toolBarSecondList")
                result.second = { column: rectIn(column), window: [pad.width, pad.height], buttons: [] }
                for (let i = 0; i < list.children.length; ++i) {
                    const b = list.children[i]
                    if (b.width > 0 && String(b.objectName).indexOf("padTool_") === 0)
                        result.second.buttons.push({ name: b.objectName, rect: rectIn(b), shown: shownPart(b) })
                }
            },
        ], tipOf("padTool_screenshot_local", "本地截图"), tipOf("padTool_operation_script", "操作脚本"), [
            function () { inPad("padTool_more").clicked() },
            function () { return pad.spaceWidth === 40 ? true : 50 },
            // A window that shows the title beside the recording bar, with little room between them.
            function () { pad.width = 360 },
            function () { return pad.scriptReady ? true : 50 },
            function () { pad.toggleRecording() },
            function () {
                const bar = Driver.find(pad.appBar, "scriptRecordingBar")
                const title = Driver.find(pad.appBar, "windowTitleText")
                if (!bar.visible || bar.width === 0) return 50
                result.recording = { bar: rectIn(bar), title: title ? rectIn(title) : null,
                                     titleShown: !!title && title.visible,
                                     titleRight: title ? rectIn(title)[0] + Math.min(title.width, title.contentWidth) : 0 }
            },
            shot("pad-landscape-recording"),
            function () { pad.toggleRecording() },
            // The quit question of the main window, asked while the phone window is in front of it: the test
            // watches the windows' stacking beside the program (files ready and stacking in %(work)s).
            function () { pad.raise(); pad.requestActivate() },
            readFile("ready"),
            function () { main.trayExit.closeClicked() },
            function () { return main.commonDialog.opened ? true : 50 },
            readFile("stacking"),
            function () { result.stacking = JSON.parse(files_read.stacking) },
        ])
"""



BODY = r"""
        const tc = Qt.createQmlObject("import QtTest; TestCase { when: false }", driver)
        let main = null
        let pad = null
        let clickedAt = 0
        let walkStart = 0
        let files = null
        const inPad = name => Driver.find(pad.contentItem, name)
""" + LAYOUT + r"""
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
            // The window says where the picture went.
            function () {
                const folder = main.batchScreenshots.folder
                const texts = Driver.shownTexts(pad.contentItem).filter(t => t.indexOf(folder) >= 0)
                if (texts.length === 0) return 50
                result.savedNotice = { texts: texts, folder: folder }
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
        ].concat(LAYOUT_STEPS))
"""

def _stacking():
    """The titles of the viewable top-level windows, bottom to top."""
    tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True, check=True).stdout
    titles = []
    for m in re.finditer(r'^\s+(0x[0-9a-f]+) "(.*)": ', tree, re.M):
        state = subprocess.run(["xwininfo", "-id", m.group(1)], capture_output=True, text=True).stdout
        if "IsViewable" in state:
            titles.append(m.group(2))
    return titles[::-1]  # xwininfo lists the top one first


def _write(work, name, value):
    with open(os.path.join(work, name + ".json.part"), "w") as f:
        json.dump(value, f)
    os.replace(os.path.join(work, name + ".json.part"), os.path.join(work, name + ".json"))


def _watch_the_quit_question(work):
    """Beside the program: once the phone window is above the main window, says so (ready.json); then reports
    whether the main window, which asks the quit question, comes above it (stacking.json)."""
    def order():
        titles = _stacking()
        return (titles.index(MAIN) if MAIN in titles else -1), (titles.index(PAD_TITLE) if PAD_TITLE in titles else -1)
    deadline = time.monotonic() + 150
    while time.monotonic() < deadline:
        main, pad = order()
        if 0 <= main < pad:
            break
        time.sleep(0.2)
    _write(work, "ready", {})
    # a window that is raised is so within a few turns of the event loop; this bounds the failing case only
    deadline = time.monotonic() + 45  # within the driver's minute per step
    main, pad = order()
    while time.monotonic() < deadline and not main > pad:
        time.sleep(0.2)
        main, pad = order()
    _write(work, "stacking", {"main": main, "pad": pad, "titles": _stacking()})


@pytest.fixture(scope="module")
def run():
    work = tempfile.mkdtemp(prefix="orvo-pad-layout-")
    with EmulatorProcess() as emulator:
        result, output = program.run(emulator, BODY % {"pad": PAD, "work": work}, timeout=150,
                                     extra_env={"QML_XHR_ALLOW_FILE_READ": "1"},
                                     during=lambda _: _watch_the_quit_question(work))
        assert "error" not in result, result.get("error", "") + "\n" + str(result)[:3000] + "\n" + output[-6000:]
        asked = [e for e in emulator.journal(kind="http") if e["path"].endswith("/padManage/padScreenshotsNew")]
        yield result, asked, program.last_home()


def test_the_local_screenshot_tool_saves_the_phone_picture(run):
    result, asked, home = run
    assert result["expandedAtClick"] is True, "the expanded tool bar was still open when the pointer arrived"
    assert result["expandedAfterClick"] is False, "clicking a tool closes the expanded tool bar"
    assert len(asked) >= 1, "the service was asked for the phone's picture"
    shots = glob.glob(os.path.join(home, "**", "*.png"), recursive=True)
    assert shots, "a picture was saved under the program's home folder " + home
    saved = result["savedNotice"]
    assert any(saved["folder"] in text for text in saved["texts"]), \
        "the phone window's notice %s names the folder %s" % (saved["texts"], saved["folder"])
    assert glob.glob(os.path.join(saved["folder"], "*.png")), "no picture in %s, which the notice named" % saved["folder"]


def inside(rect, width, height):
    x, y, w, h = rect
    return x >= -0.5 and y >= -0.5 and x + w <= width + 0.5 and y + h <= height + 0.5


def test_landscape_tool_bar_tips_and_recording_bar_stay_whole(run):
    result, _, _ = run
    assert len(result["tips"]) == 5, "every hovered tool showed its tip: %s" % result["tips"]
    for tip in result["tips"]:
        width, height = tip["window"]
        assert inside(tip["rect"], width, height), \
            "the tip \"%s\" of %s at %s runs past the %d x %d window" % (tip["text"], tip["tool"], tip["rect"], width, height)
        assert [round(v) for v in tip["shown"]] == [round(v) for v in tip["rect"]], \
            "the tip \"%s\" of %s at %s is cut to %s" % (tip["text"], tip["tool"], tip["rect"], tip["shown"])
    second = result["second"]
    width, height = second["window"]
    column = second["column"]
    assert column[1] + column[3] <= height + 0.5, \
        "the expanded column ends at %s px, below the %d px window" % (column[1] + column[3], height)
    assert second["buttons"], "the expanded column holds tools"
    for button in second["buttons"]:
        shown_height = button["shown"][3]
        assert shown_height in (0, button["rect"][3]), \
            "%s of the expanded column shows %s of its %s px" % (button["name"], shown_height, button["rect"][3])
    recording = result["recording"]
    assert not recording["titleShown"] or recording["titleRight"] <= recording["bar"][0], \
        "the title runs to %s px, under the recording bar that starts at %s px" % (
            recording["titleRight"], recording["bar"][0])


def test_the_quit_question_comes_in_front_of_the_phone_window(run):
    result, _, _ = run
    stacking = result["stacking"]
    assert stacking["main"] > stacking["pad"] >= 0, \
        "the main window asking to quit stays behind the phone window (bottom to top: %s)" % stacking["titles"]
