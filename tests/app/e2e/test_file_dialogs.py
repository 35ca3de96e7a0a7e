"""Every file dialog of the program, opened in the real program against the emulator: each comes up as a window
of its own at a usable size, in a folder that exists, and the program lives on; a dialog whose implementation
cannot load shows the phone window's error notice instead."""
import json
import os
import re
import subprocess
import tempfile
import time

import program
from orvo_emulator.harness import EmulatorProcess

PAD = "EMU0001"

# The dialogs in the order the driver opens them: the name of its screenshot, the window title, the folder it
# should start in. The download folder is made between the first and the second.
CASES = [
    ("pad-upload", "选择上传文件", "home"),
    ("pad-install-app", "选择安装应用", "Downloads"),
    ("pad-upload-video", "选择上传视频", "home"),
    ("web-page-file", "选择上传文件", "home"),
    ("device-ip-export", "导出IP信息", "Downloads"),
]

# Smallest size at which the list's name, size, type and date columns, the path and the buttons fit.
USABLE = (800, 500)

FAILED_TEXT = "无法打开文件选择窗口，请检查程序的安装是否完整"

BODY = r"""
        const tc = Qt.createQmlObject("import QtTest; TestCase { when: false }", driver)
        let main = null
        let pad = null
        let openedAt = 0
        let web = null
        const inPad = name => Driver.find(pad.contentItem, name)
        const clickTool = name => {
            if (!inPad("padTool_" + name)) inPad("padTool_more").clicked()
            inPad("padTool_" + name).clicked()
        }
        result.cases = []
        let chooser = null
        // Waits until the test has looked at the open dialog (it writes seen-<name>.json), then closes it.
        let ack = null
        const seen = name => function () {
            if (ack !== null && ack.name === name) return true
            const xhr = new XMLHttpRequest()
            xhr.open("GET", "file://%(work)s/seen-" + name + ".json", false)
            xhr.send()
            if (xhr.responseText) ack = JSON.parse(xhr.responseText)
            return 100
        }
        const opened = (name, found) => function () {
            chooser = found()
            if (!chooser || !chooser.opened) return 100
            result.cases.push({ name: name, title: chooser.title, folder: String(chooser.startedIn),
                                proposed: chooser.saving ? String(chooser.dialog.currentFile) : "" })
        }
        const closed = function () {
            chooser.close()
            return !chooser.opened && FluRouter.getWindowCount("/pad") === 1 && FluRouter.getWindowCount("/main") === 1
                ? true : 50
        }
        run([""" + program.sign_in_to_main_window() + program.OPEN_PAD_WINDOW + r"""
            function () { return !inPad("windowLoading").visible ? true : 50 },
            // A dialog whose document cannot load: an error notice, no dialog, the window stays.
            function () {
                chooser = inPad("padFileChooser")
                result.defaultSource = String(chooser.dialogSource)
                chooser.dialogSource = "file://%(broken)s"
                clickTool("upload")
            },
            function () {
                const notice = inPad("notice_error")
                if (!notice || !notice.visible) return 50
                result.failedNotice = Driver.shownTexts(notice).join(" ")
                result.failedOpened = chooser.opened
                pad.contentItem.grabToImage(r => { result.failedShot = r.saveToFile(artifacts + "/file-dialog-failed.png") })
                chooser.dialogSource = result.defaultSource
            },
            function () { return result.failedShot !== undefined ? true : 50 },

            function () { clickTool("upload") },
            opened("pad-upload", () => inPad("padFileChooser")),
            seen("pad-upload"),
            closed,
            function () { result.madeDownloads = Utils.createDirectory("%(home)s/Downloads") },
            function () { clickTool("app") },
            opened("pad-install-app", () => inPad("padFileChooser")),
            seen("pad-install-app"),
            closed,
            function () { inPad("padSidePanel").uploadVideoRequested() },
            opened("pad-upload-video", () => inPad("padFileChooser")),
            seen("pad-upload-video"),
            closed,

            // A page's file field, clicked: the web view's own dialog.
            function () {
                web = Qt.createQmlObject(`
                    import QtQuick
                    import "qrc:/qml"
                    Window {
                        x: 0; y: 0; width: 400; height: 200; visible: true
                        property alias view: view
                        ServiceWebView { id: view; anchors.fill: parent }
                    }`, main)
                web.view.loadHtml('<body style="margin:0"><input type="file" style="width:400px;height:200px"></body>',
                                  "http://127.0.0.1/")
            },
            function () {
                result.webProgress = web.view.loadProgress
                return web.view.loadProgress === 100 && !web.view.loading ? true : 50
            },
            function () {
                chooser = Driver.find(web.view, "webFileChooser")
                if (chooser.opened) return true
                result.webClicks = (result.webClicks || 0) + 1
                tc.mouseClick(web.contentItem, 200, 100)
                return 2000
            },
            opened("web-page-file", () => Driver.find(web.view, "webFileChooser")),
            seen("web-page-file"),
            closed,
            function () { web.destroy() },

            // The export of the devices' network facts asks where to save.
            function () {
                proxyModel.selectAll(true)
                main.devicePageRoutes.openBatchMenu(Driver.find(main.contentItem, "devicePage"))
                main.devicePageRoutes.openMenus["DeviceBatchMenu.qml"].choose("exportIp")
            },
            opened("device-ip-export", () => Driver.find(main.contentItem, "deviceIpExportChooser")),
            seen("device-ip-export"),
            closed,
            function () { result.alive = pad.visible && main.visible },
        ])
"""


def _top_level_windows():
    """(id, title, width, height) of the viewable windows directly under the root window."""
    tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True, check=True).stdout
    out = []
    for m in re.finditer(r'^\s+(0x[0-9a-f]+) "(.*)": .*?\s(\d+)x(\d+)\+', tree, re.M):
        state = subprocess.run(["xwininfo", "-id", m.group(1)], capture_output=True, text=True).stdout
        if "IsViewable" in state:
            out.append((m.group(1), m.group(2), int(m.group(3)), int(m.group(4))))
    return out


def _screenshot(window_id, path):
    subprocess.run(["gst-launch-1.0", "-q", "ximagesrc", "xid=" + window_id, "use-damage=false", "num-buffers=1",
                    "!", "videoconvert", "!", "pngenc", "!", "filesink", "location=" + path],
                   check=True, capture_output=True, timeout=60)


def _look_at_dialogs(work, artifacts, report):
    """Beside the program: finds each dialog's window by its title once its size stops changing, measures it and
    takes its picture, then tells the driver (seen-<name>.json)."""
    for name, title, _ in CASES:
        deadline = time.monotonic() + 120
        last = None
        while time.monotonic() < deadline:
            hits = [w for w in _top_level_windows() if w[1] == title]
            if len(hits) == 1 and hits[0] == last:
                break
            last = hits[0] if len(hits) == 1 else None
            time.sleep(0.3)
        else:
            report[name] = {"error": "no window titled %r appeared" % title}
            return
        window_id, _, width, height = last
        shot = os.path.join(artifacts, "file-dialog-%s.png" % name)
        _screenshot(window_id, shot)
        report[name] = {"width": width, "height": height, "shot": shot}
        with open(os.path.join(work, "seen-%s.json.part" % name), "w") as f:
            json.dump({"name": name}, f)
        os.replace(os.path.join(work, "seen-%s.json.part" % name), os.path.join(work, "seen-%s.json" % name))
        # the driver closes it before the next one opens; the phone window's next one is the same window retitled
        deadline = time.monotonic() + 60
        while any(w[:2] == (window_id, title) for w in _top_level_windows()) and time.monotonic() < deadline:
            time.sleep(0.2)


def _look_at_dialogs_or_say_why(work, artifacts, report):
    try:
        _look_at_dialogs(work, artifacts, report)
    except Exception as e:  # the driver then waits in vain; its failure prints this
        report["error"] = repr(e)


def test_every_file_dialog_opens_as_a_window_of_its_own_and_a_broken_one_shows_a_notice():
    artifacts = os.environ.setdefault("ORVO_ARTIFACTS", tempfile.mkdtemp(prefix="orvo-dialog-artifacts-"))
    os.makedirs(artifacts, exist_ok=True)
    work = tempfile.mkdtemp(prefix="orvo-dialogs-")
    home = os.path.join(work, "home")
    os.makedirs(home)
    broken = os.path.join(work, "BrokenDialog.qml")
    with open(broken, "w") as f:
        # as when a module the dialog's implementation needs is not installed
        f.write("import Qt.labs.notinstalled\nimport QtQuick\nItem {}\n")
    report = {}
    with EmulatorProcess() as emulator:
        body = BODY % {"pad": PAD, "work": work, "home": home, "broken": broken}
        result, output = program.run(emulator, body, timeout=400, home=home,
                                     extra_env={"QML_XHR_ALLOW_FILE_READ": "1"},
                                     during=lambda _: _look_at_dialogs_or_say_why(work, artifacts, report))
    assert "error" not in result, "%s\nresult: %r\nseen: %r\n%s" % (result["error"], result, report, output[-6000:])

    assert FAILED_TEXT in result["failedNotice"], \
        "the phone window showed %r when the dialog could not load" % result["failedNotice"]
    assert result["failedOpened"] is False and result["failedShot"] is True
    assert "file dialog unavailable" in output and "Qt.labs.notinstalled" in output, output[-3000:]

    assert result["madeDownloads"] is True
    assert [c["name"] for c in result["cases"]] == [c[0] for c in CASES], result["cases"]
    for (name, title, folder), case in zip(CASES, result["cases"]):
        seen = report.get(name)
        assert seen and "error" not in seen, "%s: %r" % (name, seen)
        assert case["title"] == title, case
        started = case["folder"]
        expected = home if folder == "home" else os.path.join(home, folder)
        assert started == "file://" + expected and os.path.isdir(expected), \
            "%s started in %s, not in the existing folder %s" % (name, started, expected)
        assert seen["width"] >= USABLE[0] and seen["height"] >= USABLE[1], \
            "%s opened at %dx%d, smaller than %dx%d" % (name, seen["width"], seen["height"], *USABLE)
        assert os.path.getsize(seen["shot"]) > 0
    proposed = result["cases"][-1]["proposed"]
    assert re.fullmatch(r"file://%s/Downloads/device-ip-[0-9T-]+Z\.xlsx" % re.escape(home), proposed), \
        "the export proposed %r" % proposed
    assert result["alive"] is True
