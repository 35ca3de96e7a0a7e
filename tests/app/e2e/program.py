"""Runs the program in end-to-end mode against the emulator with a driver QML file."""
import json
import os
import subprocess
import tempfile
import threading

import hang_report

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
DRIVER_LIBRARY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "Driver.js")


_last_home = None
_last_opened = None


def opened_urls():
    """The addresses the last run asked the desktop to open."""
    if not _last_opened or not os.path.exists(_last_opened):
        return []
    with open(_last_opened) as f:
        return [line.strip() for line in f if line.strip()]


def last_home():
    """The home folder of the last run (settings, logs, caches)."""
    return _last_home


def run(emulator, driver_body, timeout=120, extra_env=None, home=None, during=None, exit_codes=(0,), cpus=None):
    """Writes a driver from driver_body (QML JavaScript run when the program is up),
    starts the program and returns (result object, program output). `home` reuses
    the home folder of an earlier run; `during(emulator)` runs beside the program;
    `exit_codes` are the codes the program may end with (a restart ends with its own,
    and the output then also holds the restarted program's); `cpus` (a set of CPU
    numbers) keeps the program on those CPUs."""
    work = tempfile.mkdtemp(prefix="orvo-e2e-")
    # Addresses the program hands to the desktop are recorded, never opened.
    bin_dir = os.path.join(work, "bin")
    os.makedirs(bin_dir)
    opener = os.path.join(bin_dir, "xdg-open")
    with open(opener, "w") as f:
        f.write('#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' % os.path.join(work, "opened.txt"))
    os.chmod(opener, 0o755)
    artifacts = os.environ.get("ORVO_ARTIFACTS", os.path.join(work, "artifacts"))
    os.makedirs(artifacts, exist_ok=True)
    driver = os.path.join(work, "driver.qml")
    with open(driver, "w") as f:
        f.write(DRIVER_TEMPLATE % {
            "library": json.dumps("file://" + DRIVER_LIBRARY),
            "artifacts": json.dumps(artifacts),
            "body": driver_body,
        })
    a = emulator.addresses
    env = dict(os.environ)
    home = home or os.path.join(work, "home")
    env.update({
        "PATH": bin_dir + os.pathsep + env.get("PATH", ""),
        "BROWSER": opener,
        "HOME": home,
        "XDG_RUNTIME_DIR": os.path.join(work, "run"),
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "ORVO_QT_E2E_FILE": driver,
        "ORVO_API_HOST": a["apiHttp"],
        "ORVO_WEB_HOST": a["webHttp"],
        "ORVO_WEBSITE_HOST": a["webHttp"],
        "ORVO_AUTOMATION_HOST": a["apiHttp"],
        "ORVO_ANALYTICS_HOST": a.get("eventHttp", a["apiHttp"]),
        "ORVO_SDK_HOST": a.get("sdkHttp", a["apiHttp"]),
        "ORVO_BYTERTC_ROOM_URL": a.get("byteRoom", ""),
        "QTWEBENGINE_DISABLE_SANDBOX": "1" if os.geteuid() == 0 else env.get("QTWEBENGINE_DISABLE_SANDBOX", ""),
    })
    env.update(extra_env or {})
    global _last_home, _last_opened
    _last_home = home
    _last_opened = os.path.join(work, "opened.txt")
    os.makedirs(home, mode=0o700, exist_ok=True)
    os.makedirs(os.path.join(work, "run"), mode=0o700, exist_ok=True)
    # A session of its own: a restarted program shares the output pipe, and both are ended together.
    proc = subprocess.Popen([os.environ["ORVO_PROGRAM"]], env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, start_new_session=True,
                            preexec_fn=(lambda: os.sched_setaffinity(0, cpus)) if cpus else None)
    helper = None
    try:
        if during is not None:
            helper = threading.Thread(target=during, args=(emulator,), daemon=True)
            helper.start()
        try:
            output, _ = proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            # a restarted program may be the one that hangs
            name = os.path.basename(os.environ["ORVO_PROGRAM"])[:15]
            stacks = "".join(hang_report.thread_stacks(pid) for pid in _programs_of(driver, name))
            _end(proc, driver)
            raise AssertionError(hang_report.describe(timeout, _rest_of_output(proc), stacks, artifacts,
                                                      driver_body))
    finally:
        _end(proc, driver)
    if helper is not None:
        helper.join(10)
    if proc.returncode not in exit_codes:
        raise AssertionError("the program ended with %d:\n%s" % (proc.returncode, output[-6000:]))
    for line in output.splitlines():
        if RESULT_MARK in line:
            return json.loads(line.split(RESULT_MARK, 1)[1]), output
    raise AssertionError("the driver reported no result; program output:\n" + output[-6000:])


RESULT_MARK = "E2E-RESULT "


def _end(proc, driver):
    """Ends the program and every program it started (a restart may leave its session)."""
    try:
        os.killpg(proc.pid, 9)
    except (ProcessLookupError, PermissionError):
        pass
    for pid in _programs_of(driver):
        try:
            os.kill(pid, 9)
        except OSError:
            pass


def processes_marked(mark):
    """Pids of the processes whose environment holds `mark` (bytes, "NAME=value")."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/environ" % pid, "rb") as f:
                if mark in f.read().split(b"\0"):
                    found.append(int(pid))
        except OSError:
            pass
    return found


def _programs_of(driver, name=None):
    """The running processes of this driver: the program, a restarted one and their helpers (those called `name`)."""
    found = []
    for pid in processes_marked(("ORVO_QT_E2E_FILE=" + driver).encode()):
        try:
            with open("/proc/%d/stat" % pid) as f:
                command, state = f.read().split("(", 1)[1].rsplit(")", 1)
            if state.split()[0] != "Z" and name in (None, command):
                found.append(pid)
        except OSError:
            pass
    return found


def _rest_of_output(proc):
    """What the ended program wrote and was not read yet."""
    try:
        output, _ = proc.communicate(timeout=10)
        return output or ""
    except subprocess.TimeoutExpired:
        # something else still holds the pipe
        proc.stdout.close()
        return ""


def record_figure(name, value):
    """Appends a measured figure to figures.txt in the artifacts folder (and prints it) for people to read."""
    folder = os.environ.get("ORVO_ARTIFACTS")
    print(f"figure {name} {value}")
    if folder:
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "figures.txt"), "a", encoding="utf-8") as f:
            f.write(f"{name} {value}\n")


def fixture_offering_an_update():
    """The path of a copy of the default fixture whose service offers a newer version of the program."""
    with open(os.path.join(ROOT, "emulator", "fixtures", "default.json"), encoding="utf-8") as f:
        fixture = json.load(f)
    fixture["update"] = {"versionCode": 999999999, "versionName": "99.0.0", "forceUpdate": False,
                         "updateContent": "Faster phones"}
    path = tempfile.mktemp(suffix=".json", prefix="orvo-fixture-")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(fixture, f, ensure_ascii=False)
    return path


def password_sign_in(email, password, password_expression=None):
    """Driver steps: wait for the sign-in window, enter the address, then the password (or the value of a
    driver expression, for a password the driver file must not hold in the clear)."""
    return r"""
            function () { return FluRouter.windows.length > 0 && Driver.find(FluRouter.windows[0].contentItem, "emailField") ? true : 100 },
            function () {
                const w = FluRouter.windows[0]
                Driver.find(w.contentItem, "emailField").text = "%(email)s"
                Driver.find(w.contentItem, "checkEmailButton").clicked()
            },
            function () { return FluRouter.windows[0].currentPage === 1 ? true : 100 },
            function () {
                const w = FluRouter.windows[0]
                Driver.find(w.contentItem, "passwordField").text = %(password)s
                Driver.find(w.contentItem, "passwordLoginButton").clicked()
            },
""" % {"email": email, "password": password_expression or json.dumps(password)}


DRIVER_TEMPLATE = """import QtQuick
import FluentUI
import "qrc:/qml"
import %(library)s as Driver

Item {
    id: driver
    property string artifacts: %(artifacts)s
    property var result: ({ steps: [] })

    function finish() {
        console.log("E2E-RESULT " + JSON.stringify(result))
        Qt.exit(0)
    }
    function fail(message) {
        result.error = String(message)
        finish()
    }

    // Runs the steps one after another; a step returns true when done, a
    // number to be called again after that many ms, or throws to fail. A step
    // may wait a minute: on a loaded machine a phone session takes its time.
    // Each step is logged as it starts, so a program that hangs names the step it was in.
    function run(steps) {
        let i = 0
        let logged = -1
        let started = Date.now()
        const next = function () {
            if (i >= steps.length) return finish()
            let outcome
            if (logged !== i) {
                logged = i
                console.log("E2E-STEP " + i + " of " + steps.length)
            }
            try {
                outcome = steps[i].call(driver)
            } catch (e) {
                return fail("step " + i + ": " + e + (e.stack ? "\\n" + e.stack : ""))
            }
            if (outcome === true || outcome === undefined) {
                result.steps.push(i)
                i++
                started = Date.now()
                Driver.later(driver, next, 50)
            } else if (Date.now() - started > 60000) {
                fail("step " + i + " timed out")
            } else {
                Driver.later(driver, next, typeof outcome === "number" ? outcome : 100)
            }
        }
        Driver.later(driver, next, 200)
    }

    // A step that waits ms milliseconds.
    function pause(ms) {
        let start = 0
        return function () {
            if (!start) start = Date.now()
            return Date.now() - start > ms ? true : 100
        }
    }

    Component.onCompleted: {
%(body)s
    }
}
"""


def sign_in_to_main_window(email="tester@orvo.test", password="Passw0rd!"):
    """Driver steps: sign in, keep the main window in the driver's `main`, stop its periodic list refresh and
    close the fixture's system notice, a modal dialog that would otherwise take the clicks meant for the grid."""
    return password_sign_in(email, password) + r"""
            function () {
                if (FluRouter.getWindowCount("/main") !== 1) return 100
                main = FluRouter.getWindows("/main")[0]
                main.listTimers.phoneListTimer.stop()
            },
            function () { return main.accountActions.dialog.opened ? true : 100 },
            // closed again should the notice come back at once
            function () {
                if (!main.accountActions.dialog.visible) return true
                main.accountActions.dialog.close()
                return 50
            },
"""


def journal_reader(control, pad):
    """Driver declarations: `askJournal()` fetches the emulator's data-channel journal of `pad` into
    `journalReply`; `untilGestures(n)` is a step that waits until the phone has logged n gesture messages."""
    return r"""
        let journalReply = null
        const askJournal = () => {
            const xhr = new XMLHttpRequest()
            xhr.onreadystatechange = () => { if (xhr.readyState === XMLHttpRequest.DONE) journalReply = xhr.responseText }
            xhr.open("GET", "%(control)s/journal?kind=datachannel&padCode=%(pad)s")
            xhr.send()
        }
        const gestureCount = () => JSON.parse(journalReply).filter(e => (e.text || "").indexOf("\"touchType\":\"gesture\"") >= 0).length
        const untilGestures = n => function () {
            if (journalReply !== null && gestureCount() >= n) return true
            journalReply = null
            askJournal()
            return 200
        }
""" % {"control": control, "pad": pad}


def gestures(texts):
    """The "gesture" messages among the texts a phone received, in order."""
    out = []
    for text in texts:
        try:
            message = json.loads(text or "")
        except ValueError:
            continue
        if isinstance(message, dict) and message.get("touchType") == "gesture":
            out.append(message)
    return out


# Driver steps that open the phone window of tile %(pad)s (needs `tc`, `main`, `pad`, `openedAt`).
# The service's notice and activities may come up first and take the clicks: a double-click that
# opened nothing within two seconds is given again once they are answered.
def sample_pictures(item_expression, name, count=10, apart_ms=120):
    """Driver steps that save `count` screenshots of a picture item as `<artifacts>/<name>-N.ppm`, `apart_ms`
    apart, for picture_check; the item must be showing video first."""
    return r"""
            function () {
                const item = %(item)s
                if (!item || !item.hasVideo) return 50
                const taken = result["%(name)s"] || 0
                if (taken >= %(count)d) return true
                if (result["%(name)s-busy"]) return 20
                result["%(name)s-busy"] = true
                item.grabToImage(r => {
                    r.saveToFile(artifacts + "/%(name)s-" + taken + ".ppm")
                    result["%(name)s"] = taken + 1
                    result["%(name)s-busy"] = false
                })
                return %(apart)d
            },
            function () { return (result["%(name)s"] || 0) >= %(count)d && !result["%(name)s-busy"] ? true : 20 },
""" % {"item": item_expression, "name": name, "count": count, "apart": apart_ms}


def sampled_pictures(name, count=10):
    return [os.path.join(os.environ["ORVO_ARTIFACTS"], "%s-%d.ppm" % (name, i)) for i in range(count)]


OPEN_PAD_WINDOW = r"""
            function () { return Driver.find(main.contentItem, "tileMouse_%(pad)s") ? true : 100 },
            function () {
                if (FluRouter.getWindowCount("/pad") === 1) {
                    pad = FluRouter.getWindows("/pad")[0]
                    result.windowKey = pad.windowKey
                    return true
                }
                if (Driver.answerServicePopups(main) || Date.now() - openedAt < 2000) return 50
                const tile = Driver.find(main.contentItem, "tileMouse_%(pad)s")
                openedAt = Date.now()
                tc.mouseDoubleClickSequence(tile, tile.width / 2, tile.height / 2)
                return 50
            },
"""


# Driver declarations (need `tc` and `main`): `padOf(code)` finds the phone window of a device,
# `inWin(w, name)` an item in a window, `openSteps(code)` opens a tile's phone window,
# `streaming(w)` tells a window shows its phone's picture.
OPEN_BY_CODE = r"""
        const padOf = code => FluRouter.getWindows("/pad").find(w => w.windowKey === code)
        const inWin = (w, name) => Driver.find(w.contentItem, name)
        // Steps that scroll a tile into view, wait until it holds still and double-click it (again
        // after two seconds that opened nothing, once the service's popups are answered).
        let lastPos = null
        let clickedAt = 0
        const tileOf = code => Driver.find(main.contentItem, "tileMouse_" + code)
        const openSteps = code => [
            function () {
                let cell = tileOf(code)
                while (cell && cell.index === undefined) cell = cell.parent
                Driver.find(main.contentItem, "deviceGrid").positionViewAtIndex(cell.index, GridView.Contain)
                lastPos = null
            },
            function () {
                const tile = tileOf(code)
                const p = tile ? tile.mapToItem(null, 0, 0) : null
                const still = p && lastPos && p.x === lastPos.x && p.y === lastPos.y
                        && !Driver.find(main.contentItem, "deviceGrid").moving
                lastPos = p
                return still ? true : 100
            },
            function () {
                if (padOf(code)) return true
                if (Driver.answerServicePopups(main) || Date.now() - clickedAt < 2000) return 50
                clickedAt = Date.now()
                const tile = tileOf(code)
                tc.mouseDoubleClickSequence(tile, tile.width / 2, tile.height / 2)
                return 50
            },
        ]
        const streaming = w => !inWin(w, "windowLoading").visible && inWin(w, "padVideo").hasVideo
"""
