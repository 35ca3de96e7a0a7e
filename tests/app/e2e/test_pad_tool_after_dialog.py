"""A phone window's tools after its file dialog closed, clicked with real X input (the XTest extension,
as a mouse gives it): the first click on a tool runs it, on a bare X server and under a window manager."""
import json
import os
import re
import shutil
import subprocess
import tempfile
import time

import pytest

import program
import tiny_apk
from orvo_emulator.harness import EmulatorProcess

PAD = "EMU0001"
DIALOG_TITLE = "选择上传文件"
# the tool under the click that closes the dialog
UNDER = "volume_up"

# The driver writes where the tools are (ready.json) and each click it saw; the test clicks the upload tool and
# closes its dialog (its Cancel button, a double-click on a file, or the file's name typed and Return) with the
# volume tool right under the pointer, as where a desktop centres dialogs on their window (the driver moves the
# window there: place.json, placed.json), then clicks the volume tool without moving, then the upload tool until
# its dialog is back.
BODY = r"""
        const tc = Qt.createQmlObject("import QtTest; TestCase { when: false }", driver)
        let main = null
        let pad = null
        let openedAt = 0
        const inPad = name => Driver.find(pad.contentItem, name)
        const write = (name, value) => {
            const xhr = new XMLHttpRequest()
            xhr.open("PUT", "file://%(work)s/" + name)
            xhr.send(JSON.stringify(value))
        }
        const read = name => {
            const xhr = new XMLHttpRequest()
            xhr.open("GET", "file://%(work)s/" + name, false)
            xhr.send()
            return xhr.responseText ? JSON.parse(xhr.responseText) : null
        }
        const centre = name => {
            const tool = inPad("padTool_" + name)
            const p = tool.mapToGlobal(tool.width / 2, tool.height / 2)
            return { x: Math.round(p.x), y: Math.round(p.y) }
        }
        // Steps that wait for the test's file `name`, up to four minutes: each step of a driver gets one.
        const waitFor = name => {
            let found = false
            const stage = () => {
                let since = 0
                return function () {
                    since = since || Date.now()
                    found = found || read(name) !== null
                    return found || Date.now() - since > 50000 ? true : 200
                }
            }
            return [stage(), stage(), stage(), stage(),
                    function () { if (!found) throw new Error("the test wrote no " + name) }]
        }
        result.clicks = []
        result.tips = []
        run([""" + program.sign_in_to_main_window() + program.OPEN_PAD_WINDOW + r"""
            function () { return !inPad("windowLoading").visible && inPad("padTool_volume_up") ? true : 50 },
            function () {
                inPad("padToolBar").toolClicked.connect(entry => {
                    result.clicks.push(entry.name)
                    write("clicks.json", result.clicks)
                })
                for (const name of ["upload", "volume_up"]) {
                    const tip = inPad("padToolTip_" + name)
                    tip.visibleChanged.connect(() => { if (tip.visible) result.tips.push(name) })
                }
                write("ready.json", { upload: centre("upload"), volume: centre("volume_up") })
            },
            // The tool the dialog's closing click is over, once the test knows where that click goes.
        ].concat(waitFor("place.json"), [
            function () {
                const at = read("place.json")
                pad.x += at.x - centre(at.tool).x
                pad.y += at.y - centre(at.tool).y
            },
            function () {
                const at = read("place.json")
                const c = centre(at.tool)
                if (c.x !== at.x || c.y !== at.y) return 50
                write("placed.json", { upload: centre("upload"), volume: centre("volume_up") })
            },
            // The test says when it is done clicking.
        ], waitFor("done.json"), [
            function () {
                const chooser = inPad("padFileChooser")
                if (chooser.opened) chooser.close()
            },
        ]))
"""


def _xdotool(*args):
    return subprocess.run(["xdotool"] + [str(a) for a in args], capture_output=True, text=True, timeout=30).stdout


def _wait(condition, what, seconds=60):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.2)
    raise AssertionError("waited %d s for %s" % (seconds, what))


def _read(work, name):
    try:
        with open(os.path.join(work, name)) as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def _screenshot(path):
    subprocess.run(["gst-launch-1.0", "-q", "ximagesrc", "use-damage=false", "num-buffers=1", "!", "videoconvert",
                    "!", "pngenc", "!", "filesink", "location=" + path], capture_output=True, timeout=60)


def _dialog_windows():
    """The viewable windows titled as the upload dialog."""
    found = _xdotool("search", "--onlyvisible", "--name", "^%s$" % DIALOG_TITLE).split()
    return found


def _click(point):
    _xdotool("mousemove", "--sync", point["x"], point["y"])
    _xdotool("click", 1)


def _clicks(work):
    return _read(work, "clicks.json") or []


def _use_the_tools(work, report, choose):
    try:
        tools = _wait(lambda: _read(work, "ready.json"), "the phone window's tools", 180)
        # a pointer that comes from elsewhere, as a hand moves it
        _xdotool("mousemove", "--sync", tools["upload"]["x"] - 200, tools["upload"]["y"])
        _click(tools["upload"])
        _wait(lambda: _clicks(work) == ["upload"], "the first click on the upload tool")
        dialog = _wait(_dialog_windows, "the upload dialog's window")[0]
        info = subprocess.run(["xwininfo", "-id", dialog], capture_output=True, text=True, timeout=30).stdout
        at = {k: int(re.search(r"%s:\s+(-?\d+)" % k, info).group(1))
              for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")}
        # Qt's own dialog: its Cancel button in the bottom right corner, the folder's first file at the list's top;
        # a name typed goes to the name field, which has the focus
        if choose == "a file's name typed":
            target = {"x": at["Absolute upper-left X"] + at["Width"] // 2, "y": at["Absolute upper-left Y"] + 71}
        elif choose == "a file double-clicked":
            target = {"x": at["Absolute upper-left X"] + 130, "y": at["Absolute upper-left Y"] + 71}
        else:
            target = {"x": at["Absolute upper-left X"] + at["Width"] - 50,
                      "y": at["Absolute upper-left Y"] + at["Height"] - 22}
        with open(os.path.join(work, "place.json.part"), "w") as f:
            json.dump(dict(target, tool=UNDER), f)
        os.replace(os.path.join(work, "place.json.part"), os.path.join(work, "place.json"))
        tools = _wait(lambda: _read(work, "placed.json"), "the phone window under the dialog")
        _xdotool("mousemove", "--sync", target["x"], target["y"])
        if choose == "a file's name typed":
            # its completion list opens as the name is typed, and Return takes the name
            _xdotool("type", "--delay", 60, "Walk.apk")
            _xdotool("key", "Return")
        elif choose == "a file double-clicked":
            _xdotool("click", "--repeat", 2, "--delay", 80, 1)
        else:
            _xdotool("click", 1)
        _wait(lambda: not _dialog_windows(), "the upload dialog to close")
        report["before"] = list(_clicks(work))
        _click(tools["volume"])
        # The upload tool until it opens its dialog again: each click comes after the volume tool's.
        for _ in range(5):
            _click(tools["upload"])
            try:
                _wait(lambda: _clicks(work)[-1:] == ["upload"] and len(_clicks(work)) > 1, "", 15)
                break
            except AssertionError:
                pass
        report["clicks"] = list(_clicks(work))
    except Exception as e:
        report["error"] = "%r; pointer: %s; tools: %s; clicks: %s" % (
            e, _xdotool("getmouselocation").strip(), _read(work, "ready.json"), _clicks(work))
        _screenshot(os.path.join(os.environ.get("ORVO_ARTIFACTS", work), "tool-after-dialog-failed.png"))
    finally:
        with open(os.path.join(work, "done.json"), "w") as f:
            json.dump(True, f)


def _window_manager_runs():
    """True once a window manager names its check window on the root window, and that window exists (one
    an earlier window manager named goes with it)."""
    found = re.search(r"_NET_SUPPORTING_WM_CHECK\(WINDOW\): window id # (0x[0-9a-f]+)",
                      subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True,
                                     text=True).stdout)
    return bool(found) and subprocess.run(["xwininfo", "-id", found.group(1)], capture_output=True).returncode == 0


@pytest.fixture(params=["bare X server", "openbox"])
def window_manager(request):
    if request.param == "bare X server":
        yield request.param
        return
    wm = subprocess.Popen([shutil.which("openbox"), "--sm-disable"], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)
    try:
        _wait(_window_manager_runs, "openbox to start", 60)
        yield request.param
    finally:
        wm.terminate()
        wm.wait(10)


@pytest.mark.limit(480)
@pytest.mark.parametrize("choose", ["cancelled", "a file double-clicked", "a file's name typed"])
def test_the_first_click_on_a_tool_after_the_file_dialog_closed_runs_the_tool(window_manager, choose):
    work = tempfile.mkdtemp(prefix="orvo-tool-after-dialog-")
    home = os.path.join(work, "home")
    os.makedirs(os.path.join(home, "Downloads"))
    tiny_apk.make(os.path.join(home, "Downloads"), "Walk.apk")
    report = {}
    with EmulatorProcess() as emulator:
        body = BODY % {"work": work, "pad": PAD}
        result, output = program.run(emulator, body, timeout=420,
                                     extra_env={"QML_XHR_ALLOW_FILE_READ": "1", "QML_XHR_ALLOW_FILE_WRITE": "1"},
                                     home=home, during=lambda _: _use_the_tools(work, report, choose))
    assert "error" not in result, "%s\nseen: %r\n%s" % (result["error"], report, output[-4000:])
    assert "error" not in report, "%s\n%s" % (report["error"], output[-4000:])
    assert report["before"] == ["upload"], report
    assert report["clicks"][:3] == ["upload", "volume_up", "upload"], \
        "after the file dialog closed (%s, %s), the clicks on the volume and upload tools ran %s; tool tips shown: %s" % (
            choose, window_manager, report["clicks"][1:], result["tips"])
