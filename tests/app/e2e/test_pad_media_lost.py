"""A phone window whose phone's media goes silent (its phone-media process stopped), then comes back."""
import os
import signal
import tempfile
import time

import program
from orvo_emulator.harness import EmulatorProcess

PAD = "EMU0001"  # peer to peer in the default fixture


def _parent(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return int(f.read().rsplit(")", 1)[1].split()[1])
    except (OSError, IndexError, ValueError):
        return -1


def _started_here(pid):
    at = _parent(pid)
    while at > 1:
        if at == os.getpid():
            return True
        at = _parent(at)
    return False


def _phone_media_pids(pad):
    """The phone-media processes this test's emulator runs for the pad (the window's, the grid
    tile's); other tests on the machine run their own."""
    needle = b"--pad-code\0" + pad.encode() + b"\0"
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                line = f.read()
        except OSError:
            continue
        if b"phone-media" in line and needle in line and _started_here(int(entry)):
            pids.append(int(entry))
    return pids


def _wait_file(path, limit_s):
    end = time.monotonic() + limit_s
    while time.monotonic() < end:
        if os.path.exists(path):
            return True
        time.sleep(0.05)
    return False


# The driver saves a picture at each stage; the helper beside it stops the phone once the window
# plays and lets it go on once the window shows the lost path.
BODY = r"""
        let main = null
        let pad = null
        let framesAtLoss = 0
        const inPad = name => Driver.find(pad.contentItem, name)
        const frames = () => Number(inPad("padVideo").paintedFrameCount())
        const overlay = () => Driver.find(pad.contentItem, "windowLoading") || Driver.find(pad, "windowLoading")
        run([""" + program.sign_in_to_main_window() + r"""
            function () { return baseModel.rowCount() > 0 ? true : 100 },
            function () { pad = main.devicePageRoutes.openWindow(baseModel.getDeviceMap("%(pad)s")) },
            function () {
                result.waiting = { stage: "playing", video: inPad("padVideo").hasVideo, frames: frames(),
                                   overlay: overlay() ? overlay().visible : "none" }
                return inPad("padVideo").hasVideo && frames() > 10 && !overlay().visible ? true : 100
            },
            function () { pad.contentItem.grabToImage(r => r.saveToFile(artifacts + "/pad-media-playing.png")) },
            function () {
                const o = overlay()
                result.waiting = { stage: "lost", overlay: o.visible, connect: pad.isConnect, frames: frames() }
                if (!o.visible) return 100
                framesAtLoss = frames()
                result.lost = { text: o.text, connect: pad.isConnect }
            },
            function () { pad.contentItem.grabToImage(r => r.saveToFile(artifacts + "/pad-media-lost.png")) },
            function () {
                result.waiting = { stage: "back", overlay: overlay().visible, connect: pad.isConnect,
                                   frames: frames() - framesAtLoss }
                if (overlay().visible || frames() < framesAtLoss + 10) return 100
                result.back = { connect: pad.isConnect, frames: frames() - framesAtLoss }
            },
            function () { pad.contentItem.grabToImage(r => r.saveToFile(artifacts + "/pad-media-back.png")) },
            pause(300),
        ])"""


def test_a_silent_phone_shows_the_connecting_state_until_it_is_back():
    artifacts = os.environ.setdefault("ORVO_ARTIFACTS", tempfile.mkdtemp(prefix="orvo-pad-artifacts-"))
    for name in ("pad-media-playing.png", "pad-media-lost.png"):
        if os.path.exists(os.path.join(artifacts, name)):
            os.remove(os.path.join(artifacts, name))
    stages = {}

    def stop_then_resume(_emulator):
        if not _wait_file(os.path.join(artifacts, "pad-media-playing.png"), 150):
            return
        pids = _phone_media_pids(PAD)
        stages["pids"] = pids
        for pid in pids:
            os.kill(pid, signal.SIGSTOP)
        stages["stopped"] = time.monotonic()
        try:
            stages["shown"] = _wait_file(os.path.join(artifacts, "pad-media-lost.png"), 60)
            stages["shownAfterS"] = time.monotonic() - stages["stopped"]
        finally:
            for pid in pids:
                os.kill(pid, signal.SIGCONT)

    with EmulatorProcess() as emulator:
        result, output = program.run(emulator, BODY % {"pad": PAD}, timeout=240, during=stop_then_resume)
    assert stages.get("pids"), "the phone's phone-media process was not found: %s" % stages
    assert "error" not in result, "%s %s %s\n%s" % (result.get("error"), result.get("waiting"), stages, output[-3000:])
    assert result["lost"] == {"text": "正在连接云机...", "connect": False}, result
    # the client's own timing: lost after 8 s of silence
    assert 7.5 <= stages["shownAfterS"] < 25, stages
    assert result["back"]["connect"] is True, result
