"""The threat cleanup in the running program: idle, its notice hidden and no threat report written,
at quit included; the notice forced visible once for a screenshot."""
import os

import program
from orvo_emulator.harness import EmulatorProcess

BODY = r"""
        let notice = null
        run([
            function () { return FluRouter.windows.length > 0 && FluApp.launcher ? true : 100 },
            function () {
                notice = FluApp.launcher.cleanupWindow
                result.state = ThreatCleanup.state
                result.busy = ThreatCleanup.busy
                result.visible = notice.visible
                result.objectName = notice.objectName
            },
            // Shown by hand, only to look at it: the controller stays idle and reports nothing.
            function () { notice.visible = true },
            function () { return notice.visible && notice.contentItem.width > 0 ? true : 50 },
            function () { notice.contentItem.grabToImage(r => { result.shot = r.saveToFile(artifacts + "/threat-cleanup-notice.png") }) },
            function () { return result.shot !== undefined ? true : 50 },
            function () {
                notice.visible = false
                result.stateAfter = ThreatCleanup.state
            },
        ])
"""


def outbox_records(home):
    records = []
    for folder, _, files in os.walk(home):
        if "threat-report-outbox-v1" in folder:
            records += [os.path.join(folder, f) for f in files if f.endswith(".json")]
    return records


def test_the_cleanup_stays_idle_and_silent():
    with EmulatorProcess() as emulator:
        result, output = program.run(emulator, BODY, timeout=120)
        assert "error" not in result, result.get("error", "") + "\n" + output[-6000:]
        assert result["state"] == "idle" and result["busy"] is False
        assert result["visible"] is False and result["objectName"] == "threatCleanupWindow"
        assert result["shot"] is True and result["stateAfter"] == "idle"
        # The program has quit: nothing was queued, then or at the exit.
        assert outbox_records(program.last_home()) == []
        assert "Threat report rejected" not in output
