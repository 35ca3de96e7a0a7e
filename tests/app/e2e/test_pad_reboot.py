"""A phone window while its phone reboots: the phone (phone-media) leaves and comes back."""
import json
import os
import tempfile

import program
from orvo_emulator.harness import EmulatorProcess

PAD = "EMU0001"  # peer to peer in the default fixture
ROOM_PAD = "EMU0002"  # stream type 1
# Long enough that on a busy machine the picture stops and the window reconnects while the phone is
# still down (the reboot request and the last picture took 2.4 s, the reconnect 4.1 s at load 50).
DOWN_MS = 8000


def _emulator():
    with open(os.path.join(program.ROOT, "emulator", "fixtures", "default.json"), encoding="utf-8") as f:
        fixture = json.load(f)
    fixture["rebootDownMs"] = DOWN_MS
    path = tempfile.mktemp(suffix=".json", prefix="orvo-fixture-")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(fixture, f, ensure_ascii=False)
    return EmulatorProcess(fixture=path)


# Opens the phone window, reboots the device from the main window, waits for the picture to stand
# still (the phone has gone), runs %(reconnect)s, then waits for new pictures.
BODY = r"""
        let main = null
        let pad = null
        let stillFrames = -1
        let stillSince = 0
        const inPad = name => Driver.find(pad.contentItem, name)
        const frames = () => Number(inPad("padVideo").paintedFrameCount())
        run([""" + program.sign_in_to_main_window() + r"""
            function () { return baseModel.rowCount() > 0 ? true : 100 },
            function () { pad = main.devicePageRoutes.openWindow(baseModel.getDeviceMap("%(pad)s")) },
            function () {
                result.waiting = { connect: pad.isConnect, video: inPad("padVideo").hasVideo, frames: frames() }
                // The grid's picture may show before the window's own session is connected.
                return pad.isConnect && inPad("padVideo").hasVideo && frames() > 10 ? true : 100
            },
            function () {
                main.deviceOperations.reqBatchReboot(["%(pad)s"], false)
                result.rebootAt = Date.now()
            },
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
                pad.contentItem.grabToImage(r => r.saveToFile(artifacts + "/%(shot)s-left.png"))
            },
            function () {
                result.reconnectAt = Date.now() - result.rebootAt
                %(reconnect)s
            },
            // new pictures, or the phone has been back for %(graceMs)s ms without them
            function () {
                if (frames() > stillFrames + 10) {
                    result.backAfterMs = Date.now() - result.rebootAt
                    return true
                }
                return Date.now() - result.rebootAt > %(downMs)s + %(graceMs)s ? true : 100
            },
            function () { result.connectedAfter = pad.isConnect },
            function () { pad.contentItem.grabToImage(r => r.saveToFile(artifacts + "/%(shot)s-back.png")) },
            pause(300),
        ])"""


def _run(pad, reconnect, shot):
    os.environ.setdefault("ORVO_ARTIFACTS", tempfile.mkdtemp(prefix="orvo-pad-artifacts-"))
    with _emulator() as emulator:
        body = BODY % {"pad": pad, "reconnect": reconnect, "shot": shot, "downMs": DOWN_MS, "graceMs": 20000}
        result, output = program.run(emulator, body, timeout=200)
        assert "error" not in result, result.get("error", "") + "\n" + output[-6000:]
        phone = [e for e in emulator.journal(kind="phone", padCode=pad) if e["event"].get("event") == "reboot"]
        up_at = phone[-1]["time"] if phone else None
        subscribes = [e["time"] for e in emulator.journal(kind="byteRoom", padCode=pad) if e.get("event") == "subscribe"]
    assert [e["event"]["phase"] for e in phone] == ["down", "up"]
    # the picture stopped, and the window reconnected, well before the phone came back
    assert result["leftAfterMs"] < DOWN_MS and result["reconnectAt"] < DOWN_MS, \
        "the picture stopped %s ms and the reconnect began %s ms after the reboot, the phone was down %d ms: %s" % (
            result["leftAfterMs"], result["reconnectAt"], DOWN_MS, result)
    program.record_figure(shot + "-left-ms", result["leftAfterMs"])
    return result, up_at, subscribes


def test_a_rebooted_peer_to_peer_phone_comes_back_on_reconnect():
    # The phone window learns nothing of the phone leaving its room (the SDK ignores "userExitRoom");
    # what "重连" does, a new session, waits in its new room until the phone is back.
    result, _, _ = _run(PAD, 'Driver.find(pad.contentItem, "padSession").reconnect()', "pad-reboot")
    assert result.get("backAfterMs", 0) >= DOWN_MS, result
    assert result["connectedAfter"] is True
    program.record_figure("pad-reboot-back-ms", result["backAfterMs"])


def test_a_rebooted_room_phone_comes_back_by_itself():
    # In a stream-type-1 room the phone leaves and publishes again; the window subscribes anew.
    result, up_at, subscribes = _run(ROOM_PAD, "", "pad-reboot-room")
    assert len(subscribes) == 2 and subscribes[1] >= up_at, (subscribes, up_at)
    assert result.get("backAfterMs", 0) >= DOWN_MS, result
    program.record_figure("pad-reboot-room-back-ms", result["backAfterMs"])
