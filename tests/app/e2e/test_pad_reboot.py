"""A phone window while its phone reboots: the phone (phone-media) leaves and comes back."""
import json
import os
import tempfile

import program
from orvo_emulator.harness import EmulatorProcess

PAD = "EMU0001"  # peer to peer in the default fixture


def _emulator(down_ms):
    with open(os.path.join(program.ROOT, "emulator", "fixtures", "default.json"), encoding="utf-8") as f:
        fixture = json.load(f)
    fixture["rebootDownMs"] = down_ms
    path = tempfile.mktemp(suffix=".json", prefix="orvo-fixture-")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(fixture, f, ensure_ascii=False)
    return EmulatorProcess(fixture=path)


def test_a_rebooted_phone_leaves_the_window_and_comes_back():
    os.environ.setdefault("ORVO_ARTIFACTS", tempfile.mkdtemp(prefix="orvo-pad-artifacts-"))
    with _emulator(4000) as emulator:
        body = r"""
        let main = null
        let pad = null
        let stillFrames = -1
        let stillSince = 0
        const inPad = name => Driver.find(pad.contentItem, name)
        const frames = () => Number(inPad("padVideo").paintedFrameCount())
        run([""" + program.sign_in_to_main_window() + r"""
            function () { return baseModel.rowCount() > 0 ? true : 100 },
            function () { pad = main.devicePageRoutes.openWindow(baseModel.getDeviceMap("%(pad)s")) },
            function () { return pad.isConnect && inPad("padVideo").hasVideo ? true : 100 },
            function () {
                result.connectedBefore = true
                main.deviceOperations.reqBatchReboot(["%(pad)s"], false)
                result.rebootAt = Date.now()
            },
            // The picture stands still once the phone has gone.
            function () {
                const now = frames()
                if (now !== stillFrames) {
                    stillFrames = now
                    stillSince = Date.now()
                    return 100
                }
                return Date.now() - stillSince >= 1500 ? true : 100
            },
            function () {
                result.leftAfterMs = stillSince - result.rebootAt
                pad.contentItem.grabToImage(r => r.saveToFile(artifacts + "/pad-reboot-left.png"))
            },
            // What "重连" of the window does: a new session, whose room waits until the phone is back.
            function () {
                result.reconnectAt = Date.now() - result.rebootAt
                Driver.find(pad.contentItem, "padSession").reconnect()
            },
            function () { return frames() > stillFrames + 10 ? true : 100 },
            function () {
                result.backAfterMs = Date.now() - result.rebootAt
                result.connectedAfter = pad.isConnect
            },
            function () { pad.contentItem.grabToImage(r => r.saveToFile(artifacts + "/pad-reboot-back.png")) },
            pause(300),
        ])""" % {"pad": PAD}
        result, output = program.run(emulator, body, timeout=200)
        assert "error" not in result, result.get("error", "") + "\n" + output[-6000:]
        phases = [e["event"].get("phase") for e in emulator.journal(kind="phone", padCode=PAD)
                  if e["event"].get("event") == "reboot"]
    assert phases == ["down", "up"]
    # the picture stopped well before the phone came back, and came back only with the phone
    assert result["leftAfterMs"] < 4000 and result["reconnectAt"] < 4000, result
    assert result["backAfterMs"] >= 4000, result
    assert result["connectedAfter"] is True
    program.record_figure("pad-reboot-left-ms", result["leftAfterMs"])
    program.record_figure("pad-reboot-back-ms", result["backAfterMs"])
