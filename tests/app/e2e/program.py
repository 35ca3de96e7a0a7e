"""Runs the program in end-to-end mode against the emulator with a driver QML file."""
import json
import os
import subprocess
import tempfile

DRIVER_LIBRARY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "Driver.js")


_last_home = None


def last_home():
    """The home folder of the last run (settings, logs, caches)."""
    return _last_home


def run(emulator, driver_body, timeout=120, extra_env=None):
    """Writes a driver from driver_body (QML JavaScript run when the program is up),
    starts the program and returns (result object, program output)."""
    work = tempfile.mkdtemp(prefix="orvo-e2e-")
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
    env.update({
        "HOME": os.path.join(work, "home"),
        "XDG_RUNTIME_DIR": os.path.join(work, "run"),
        "XDG_CONFIG_HOME": os.path.join(work, "home", ".config"),
        "XDG_DATA_HOME": os.path.join(work, "home", ".local", "share"),
        "XDG_CACHE_HOME": os.path.join(work, "home", ".cache"),
        "ORVO_QT_E2E_FILE": driver,
        "ORVO_API_HOST": a["apiHttp"],
        "ORVO_WEB_HOST": a["webHttp"],
        "ORVO_WEBSITE_HOST": a["webHttp"],
        "ORVO_AUTOMATION_HOST": a["apiHttp"],
        "ORVO_ANALYTICS_HOST": a.get("eventHttp", a["apiHttp"]),
        "ORVO_SDK_HOST": a.get("sdkHttp", a["apiHttp"]),
        "QTWEBENGINE_DISABLE_SANDBOX": "1" if os.geteuid() == 0 else env.get("QTWEBENGINE_DISABLE_SANDBOX", ""),
    })
    env.update(extra_env or {})
    global _last_home
    _last_home = os.path.join(work, "home")
    for d in ("home", "run"):
        os.makedirs(os.path.join(work, d), mode=0o700, exist_ok=True)
    proc = subprocess.run([os.environ["ORVO_PROGRAM"]], env=env, capture_output=True, text=True, timeout=timeout)
    output = proc.stdout + proc.stderr
    for line in output.splitlines():
        if RESULT_MARK in line:
            return json.loads(line.split(RESULT_MARK, 1)[1]), output
    raise AssertionError("the driver reported no result; program output:\n" + output[-6000:])


RESULT_MARK = "E2E-RESULT "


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
    // number to be called again after that many ms, or throws to fail.
    function run(steps) {
        let i = 0
        let started = Date.now()
        const next = function () {
            if (i >= steps.length) return finish()
            let outcome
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
            } else if (Date.now() - started > 20000) {
                fail("step " + i + " timed out")
            } else {
                Driver.later(driver, next, typeof outcome === "number" ? outcome : 100)
            }
        }
        Driver.later(driver, next, 200)
    }

    Component.onCompleted: {
%(body)s
    }
}
"""
