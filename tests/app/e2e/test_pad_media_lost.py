"""Phone windows whose phones' media goes away, then comes back: a peer-to-peer and a ByteRTC phone
whose phone-media processes are stopped, and a Vorn phone whose media edge is stopped."""
import os
import shutil
import signal
import tempfile
import time

import picture_check
import program
from orvo_emulator.harness import EmulatorProcess

# The default fixture's phones of each kind: peer to peer, ByteRTC, Vorn.
PADS = ("EMU0001", "EMU0002", "EMU0004")
VORN = "EMU0004"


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


def _media_pids(pad):
    """The processes this test's emulator runs for the pad's media: its phone-media processes (the
    window's, the grid tile's), or for the Vorn phone the media edge; other tests on the machine run
    their own."""
    if pad == VORN:
        needles = (b"orvo_emulator.vorn_edge_media",)
    else:
        needles = (b"phone-media", b"--pad-code\0" + pad.encode() + b"\0")
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                line = f.read()
        except OSError:
            continue
        if all(needle in line for needle in needles) and _started_here(int(entry)):
            pids.append(int(entry))
    return pids


def _wait_file(path, limit_s):
    end = time.monotonic() + limit_s
    while time.monotonic() < end:
        if os.path.exists(path):
            return True
        time.sleep(0.05)
    return False


# The driver saves a picture once every window plays and one of each window as it shows the lost
# path, each also as a signal in a folder of this run's own; the helper beside it stops the phones'
# media at the first signal and lets each phone go on at its own, before the path fails. Then each
# window must play again, and its picture is sampled.
BODY = r"""
        let main = null
        const pads = {}
        const codes = %(pads)s
        const framesAtLoss = {}
        const inPad = (code, name) => Driver.find(pads[code].contentItem, name)
        const frames = code => Number(inPad(code, "padVideo").paintedFrameCount())
        const overlay = code => Driver.find(pads[code].contentItem, "windowLoading") || Driver.find(pads[code], "windowLoading")
        result.lost = {}
        run([""" + program.sign_in_to_main_window() + r"""
            function () { return codes.every(code => baseModel.getDeviceMap(code).padCode === code) ? true : 100 },
            function () { for (const code of codes) pads[code] = main.devicePageRoutes.openWindow(baseModel.getDeviceMap(code)) },
            // Side by side: a window covered whole by another one does not render.
            function () { codes.forEach((code, i) => { pads[code].x = 10 + i * 620; pads[code].y = 10 }) },
            function () {
                result.waiting = { stage: "playing" }
                for (const code of codes) {
                    result.waiting[code] = { video: inPad(code, "padVideo").hasVideo, frames: frames(code),
                                             overlay: overlay(code) ? overlay(code).visible : "none" }
                    if (!inPad(code, "padVideo").hasVideo || frames(code) <= 10 || overlay(code).visible) return 100
                }
            },
            function () {
                pads[codes[0]].contentItem.grabToImage(r => {
                    r.saveToFile(artifacts + "/pad-media-playing.png")
                    r.saveToFile("%(signals)s/playing.png")
                })
            },
            function () {
                result.waiting = { stage: "lost", seen: Object.keys(result.lost) }
                for (const code of codes) {
                    if (result.lost[code] || !overlay(code).visible) continue
                    framesAtLoss[code] = frames(code)
                    result.lost[code] = { text: overlay(code).text, connect: pads[code].isConnect, at: Date.now() }
                    pads[code].contentItem.grabToImage(r => {
                        r.saveToFile(artifacts + "/pad-media-lost-" + code + ".png")
                        r.saveToFile("%(signals)s/lost-" + code + ".png")
                    })
                }
                return codes.every(code => result.lost[code]) ? true : 100
            },
            function () {
                result.waiting = { stage: "back" }
                for (const code of codes) {
                    result.waiting[code] = { overlay: overlay(code).visible, connect: pads[code].isConnect,
                                             frames: frames(code) - framesAtLoss[code] }
                    if (overlay(code).visible || frames(code) < framesAtLoss[code] + 10) return 100
                }
                result.back = {}
                for (const code of codes) result.back[code] = { connect: pads[code].isConnect }
            },
""" + "".join(program.sample_pictures('inPad("%s", "padVideo")' % code, "pad-media-back-" + code) for code in PADS) + r"""
            function () { pads[codes[0]].contentItem.grabToImage(r => r.saveToFile(artifacts + "/pad-media-back.png")) },
            pause(300),
        ])"""


def test_phones_whose_media_goes_away_show_the_connecting_state_until_they_are_back():
    os.environ.setdefault("ORVO_ARTIFACTS", tempfile.mkdtemp(prefix="orvo-pad-artifacts-"))
    # Another run of this file may share the artifacts folder: the signals are this run's own.
    signals = tempfile.mkdtemp(prefix="orvo-pad-media-")
    lost_picture = lambda pad: os.path.join(signals, "lost-%s.png" % pad)
    stages = {"pids": {}, "resumed": []}

    def take_media_away(_emulator):
        if not _wait_file(os.path.join(signals, "playing.png"), 150):
            return
        for pad in PADS:
            stages["pids"][pad] = _media_pids(pad)
        stages["stoppedAtMs"] = time.time() * 1000
        for pad in PADS:
            for pid in stages["pids"][pad]:
                os.kill(pid, signal.SIGSTOP)
        try:
            end = time.monotonic() + 60
            waiting = list(PADS)
            while waiting and time.monotonic() < end:
                for pad in [p for p in waiting if os.path.exists(lost_picture(p))]:
                    for pid in stages["pids"][pad]:
                        os.kill(pid, signal.SIGCONT)
                    waiting.remove(pad)
                    stages["resumed"].append(pad)
                time.sleep(0.05)
        finally:
            for pad in PADS:
                if pad not in stages["resumed"]:
                    for pid in stages["pids"][pad]:
                        os.kill(pid, signal.SIGCONT)

    try:
        with EmulatorProcess() as emulator:
            body = BODY % {"pads": "[" + ", ".join('"%s"' % pad for pad in PADS) + "]", "signals": signals}
            result, output = program.run(emulator, body, timeout=240, during=take_media_away)
    finally:
        shutil.rmtree(signals, ignore_errors=True)
    assert "error" not in result, "%s %s %s\n%s" % (result.get("error"), result.get("waiting"), stages, output[-3000:])
    assert all(stages["pids"].get(pad) for pad in PADS), "a phone's media process was not found: %s" % stages
    for pad in PADS:
        lost = result["lost"][pad]
        assert (lost["text"], lost["connect"]) == ("正在连接云机...", False), (pad, result["lost"])
        shown_after_s = (lost["at"] - stages["stoppedAtMs"]) / 1000
        # the client's own timing: lost after 8 s of silence
        assert 7.5 <= shown_after_s < 25, "%s showed the lost path %.1f s after its media went away" % (
            pad, shown_after_s)
        assert result["back"][pad]["connect"] is True, (pad, result["back"])
        # What the window shows once it is back is the phone's own picture, whole and moving on.
        problems = picture_check.check_pictures(program.sampled_pictures("pad-media-back-" + pad), pad)
        assert not problems, "%s's picture after it came back: %s" % (pad, "; ".join(problems))


BYTE = "EMU0002"

# A ByteRTC phone whose media goes away for good: once the path fails, the window offers to
# reconnect as every back-end's window does on a lost connection; the text that the phone was
# parked for inactivity belongs to the service's own notice only.
DEAD_BODY = r"""
        let main = null
        let pad = null
        const dialog = () => Driver.find(pad.contentItem, "padDialog") || Driver.find(pad, "padDialog")
        const overlay = () => Driver.find(pad.contentItem, "windowLoading") || Driver.find(pad, "windowLoading")
        run([""" + program.sign_in_to_main_window() + r"""
            function () { return baseModel.getDeviceMap("%(pad)s").padCode === "%(pad)s" ? true : 100 },
            function () { pad = main.devicePageRoutes.openWindow(baseModel.getDeviceMap("%(pad)s")) },
            function () {
                const video = Driver.find(pad.contentItem, "padVideo")
                result.waiting = { stage: "playing", video: !!(video && video.hasVideo) }
                if (!video || !video.hasVideo || Number(video.paintedFrameCount()) <= 10 || overlay().visible) return 100
                pad.contentItem.grabToImage(r => r.saveToFile("%(signals)s/playing.png"))
            },
            function () {
                result.waiting = { stage: "lost", loading: overlay().visible }
                if (!result.lostAt && overlay().visible) result.lostAt = Date.now()
                return dialog() && dialog().visible ? true : 100
            },
            function () {
                result.dialog = { message: dialog().message, at: Date.now(), connect: pad.isConnect }
                pad.contentItem.grabToImage(r => r.saveToFile(artifacts + "/pad-media-dead-" + "%(pad)s" + ".png"))
            },
            pause(300),
        ])"""


def test_a_bytertc_phone_whose_media_dies_offers_to_reconnect_and_does_not_say_it_was_parked():
    os.environ.setdefault("ORVO_ARTIFACTS", tempfile.mkdtemp(prefix="orvo-pad-artifacts-"))
    signals = tempfile.mkdtemp(prefix="orvo-pad-media-")
    stages = {"pids": []}

    def take_media_away_for_good(_emulator):
        if not _wait_file(os.path.join(signals, "playing.png"), 150):
            return
        stages["pids"] = _media_pids(BYTE)
        stages["stoppedAtMs"] = time.time() * 1000
        for pid in stages["pids"]:
            os.kill(pid, signal.SIGSTOP)

    try:
        with EmulatorProcess() as emulator:
            result, output = program.run(emulator, DEAD_BODY % {"pad": BYTE, "signals": signals}, timeout=180,
                                         during=take_media_away_for_good)
    finally:
        for pid in stages["pids"]:
            try:
                os.kill(pid, signal.SIGCONT)
            except OSError:
                pass
        shutil.rmtree(signals, ignore_errors=True)
    assert "error" not in result, "%s %s %s\n%s" % (result.get("error"), result.get("waiting"), stages, output[-3000:])
    assert stages["pids"], "the phone's media process was not found"
    message = result["dialog"]["message"]
    assert "长时间未操作" not in message, "a lost connection was told as the idle notice: %r" % message
    assert message.startswith("连接云机失败，请重试。"), "the window said %r on a lost connection" % message
    assert result["dialog"]["connect"] is False
    # the stand-in's own timing: silent after 8 s, failed after 15 s
    shown_after_s = (result["dialog"]["at"] - stages["stoppedAtMs"]) / 1000
    assert 14 <= shown_after_s < 40, "the lost connection was told %.1f s after the media stopped" % shown_after_s
