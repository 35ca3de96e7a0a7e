#!/usr/bin/python3
"""Whole-program CPU of one phone window streaming, against a bare decode of the same kind of stream.

    ORVO_PROGRAM=build-release/bin/Orvocloud bench/session/program_cpu.py --seconds 20

Run it under an X display (Xvfb) and, as root, in a loopback-only network namespace (as scripts/run-tests
does). The program signs in to the emulator, opens the phone window of a peer-to-peer phone (phone-media,
720x1280 at 30 pictures a second) and, once the picture shows, measures over --seconds each: the main window
behind the phone window as it is (partly covered), then with another window over all of it (the phone window on
top), then hidden. Per case: the program's CPU (% of one core,
from /proc/self/stat), pictures the phone window took and drew per second, renders per second of each
window. Beside it: `rtph264depay ! avdec_h264` decoding an H.264 stream of the same size and rate from
loopback UDP (the decode the program cannot avoid; encoded beforehand), as CPU % and as the ratio program / bare decode.
Then, in a second run of the program, four phone windows of four peer-to-peer phones side by side (the main window
behind them as it is, then hidden) against four such bare decodes at once. The default fixture has only two running
peer-to-peer phones of the test account, so this run's fixture is a copy of it with EMU0005 and EMU0006 running too.
--only one|four runs one of the two. Prints one JSON line.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path[:0] = [os.path.join(ROOT, "tests", "app", "e2e"), os.path.join(ROOT, "emulator")]
import program  # noqa: E402
from orvo_emulator.harness import EmulatorProcess  # noqa: E402

PAD = "EMU0001"  # peer to peer in the default fixture
FOUR_PADS = ["EMU0001", "EMU0005", "EMU0006", "EMU0007"]  # peer to peer; the middle two made running

# The program's own CPU time (user + system clock ticks) from inside it.
CPU_TICKS = r"""        const cpuTicks = function () {
            const xhr = new XMLHttpRequest()
            xhr.open("GET", "file:///proc/self/stat", false)
            xhr.send()
            const fields = xhr.responseText.slice(xhr.responseText.lastIndexOf(")") + 2).split(" ")
            return Number(fields[11]) + Number(fields[12])
        }
"""

BODY = r"""
        const tc = Qt.createQmlObject("import QtTest; TestCase { when: false }", driver)
        let main = null
        let pad = null
        let openedAt = 0
        let cover = null
        const inPad = name => Driver.find(pad.contentItem, name)
%(cpuTicks)s        const renders = { main: 0, pad: 0 }
        let mark = null
        const begin = function () {
            const video = inPad("padVideo")
            mark = { at: Date.now(), ticks: cpuTicks(), taken: video.frameCount(), drawn: video.paintedFrameCount(),
                     main: renders.main, pad: renders.pad }
        }
        const end = function (name) {
            const video = inPad("padVideo")
            const s = (Date.now() - mark.at) / 1000
            result[name] = {
                seconds: s,
                cpuPercent: (cpuTicks() - mark.ticks) / %(hz)d / s * 100,
                picturesTakenPerSecond: (video.frameCount() - mark.taken) / s,
                picturesDrawnPerSecond: (video.paintedFrameCount() - mark.drawn) / s,
                mainRendersPerSecond: (renders.main - mark.main) / s,
                padRendersPerSecond: (renders.pad - mark.pad) / s,
            }
        }
        run([""" + program.sign_in_to_main_window() + r"""
            function () { return Driver.find(main.contentItem, "tileVideo_%(pad)s") ? true : 100 },
""" + program.OPEN_PAD_WINDOW + r"""
            function () {
                const video = inPad("padVideo")
                if (!video.hasVideo) return 50
                main.frameSwapped.connect(() => renders.main++)
                pad.frameSwapped.connect(() => renders.pad++)
                result.mainGeometry = [main.x, main.y, main.width, main.height]
                result.padGeometry = [pad.x, pad.y, pad.width, pad.height]
                result.video = [video.width, video.height]
            },
            pause(3000),
            begin,
            pause(%(ms)d),
            function () { end("mainBehind") },
            // A plain window over all of the main window, the phone window on top.
            function () {
                cover = Qt.createQmlObject("import QtQuick; Window { flags: Qt.FramelessWindowHint; color: 'white' }",
                                           driver)
                cover.x = main.x - 10
                cover.y = main.y - 10
                cover.width = main.width + 20
                cover.height = main.height + 20
                cover.show()
                pad.raise()
            },
            pause(2000),
            begin,
            pause(%(ms)d),
            function () { end("mainCovered") },
            function () {
                cover.hide()
                main.hide()
            },
            pause(2000),
            begin,
            pause(%(ms)d),
            function () { end("mainHidden") },
        ])"""

FOUR_BODY = r"""
        const pads = %(pads)s
        const windows = {}
%(cpuTicks)s        let main = null
        let mark = null
        const videos = () => pads.map(p => Driver.find(windows[p].contentItem, "padVideo"))
        const sum = f => videos().reduce((n, v) => n + f(v), 0)
        const begin = function () {
            mark = { at: Date.now(), ticks: cpuTicks(), taken: sum(v => v.frameCount()),
                     drawn: sum(v => v.paintedFrameCount()) }
        }
        const end = function (name) {
            const s = (Date.now() - mark.at) / 1000
            result[name] = {
                seconds: s,
                cpuPercent: (cpuTicks() - mark.ticks) / %(hz)d / s * 100,
                picturesTakenPerSecond: (sum(v => v.frameCount()) - mark.taken) / s,
                picturesDrawnPerSecond: (sum(v => v.paintedFrameCount()) - mark.drawn) / s,
            }
        }
        // Opens the window of pad i once the one before is there; puts it in its column.
        const open = i => [
            function () {
                if (Driver.answerServicePopups(main)) return 50
                Driver.find(main.contentItem, "gridTiles").openWindowRequested(baseModel.getDeviceMap(pads[i]))
            },
            function () {
                const shown = FluRouter.getWindows("/pad")
                if (shown.length !== i + 1) return 50
                const known = Object.values(windows)
                windows[pads[i]] = shown.find(w => known.indexOf(w) < 0)
                windows[pads[i]].x = 20 + i * 380
                windows[pads[i]].y = 120
            },
        ]
        run([""" + program.sign_in_to_main_window() + r"""
            function () { return pads.every(p => Driver.find(main.contentItem, "tileVideo_" + p)) ? true : 100 },
            ...[].concat(...pads.map((p, i) => open(i))),
            function () {
                if (!videos().every(v => v.hasVideo)) return 50
                result.padGeometry = pads.map(p => [windows[p].x, windows[p].y, windows[p].width, windows[p].height])
                for (const p of pads) windows[p].raise()
            },
            pause(3000),
            begin,
            pause(%(ms)d),
            function () { end("fourMainBehind") },
            function () { main.hide() },
            pause(2000),
            begin,
            pause(%(ms)d),
            function () { end("fourMainHidden") },
        ])"""


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def bare_decode(seconds, count=1, width=720, height=1280, fps=30):
    """CPU % of count decodes at once, each of a width x height H.264 stream at fps from loopback (summed). The
    stream is encoded beforehand, so that the senders only pace it out and a loaded machine still gets all of it."""
    first_port = 5600 + os.getpid() % 300 * 4
    clip = tempfile.mktemp(suffix=".mp4", prefix="orvo-bare-decode-")
    caps = "video/x-raw,width=%d,height=%d,framerate=%d/1" % (width, height, fps)
    subprocess.run(["gst-launch-1.0", "-q", "videotestsrc", "num-buffers=%d" % int(fps * (seconds + 5)),
                    "pattern=ball", "!", caps, "!", "x264enc", "tune=zerolatency", "speed-preset=ultrafast",
                    "bitrate=4000", "key-int-max=60", "!", "mp4mux", "!", "filesink", "location=" + clip],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    senders, receivers = [], []
    try:
        for port in range(first_port, first_port + count):
            senders.append(subprocess.Popen(
                ["gst-launch-1.0", "-q", "filesrc", "location=" + clip, "!", "qtdemux", "!", "h264parse", "!",
                 "rtph264pay", "config-interval=1", "pt=96", "!", "udpsink", "host=127.0.0.1", "port=%d" % port,
                 "sync=true"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            receivers.append(subprocess.Popen(
                ["gst-launch-1.0", "-q", "udpsrc", "port=%d" % port,
                 "caps=application/x-rtp,media=video,encoding-name=H264,clock-rate=90000,payload=96", "!",
                 "rtph264depay", "!", "avdec_h264", "!", "fakesink", "sync=false"],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        time.sleep(2)
        start, ticks = time.monotonic(), sum(cpu_ticks(r.pid) for r in receivers)
        time.sleep(seconds)
        spent = sum(cpu_ticks(r.pid) for r in receivers) - ticks
        return spent / os.sysconf("SC_CLK_TCK") / (time.monotonic() - start) * 100
    finally:
        for p in senders + receivers:
            p.terminate()
            p.wait(10)
        os.unlink(clip)


def four_pads_fixture(folder):
    """The default fixture with the four peer-to-peer phones of FOUR_PADS all running, written into folder."""
    with open(os.path.join(ROOT, "emulator", "fixtures", "default.json"), encoding="utf-8") as f:
        fixture = json.load(f)
    for device in fixture["devices"]:
        if device["padCode"] in FOUR_PADS:
            device.update({"status": 1, "cvmStatus": 100})
    path = os.path.join(folder, "fixture.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(fixture, f)
    return path


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--only", choices=("one", "four"))
    args = parser.parse_args()
    ms = int(args.seconds * 1000)
    hz = os.sysconf("SC_CLK_TCK")
    env = {"ORVO_ICE_LOCAL_ADDRESSES": "127.0.0.1", "QML_XHR_ALLOW_FILE_READ": "1"}
    figures = {}
    if args.only != "four":
        with EmulatorProcess() as emulator:
            result, _ = program.run(emulator, BODY % {"pad": PAD, "ms": ms, "hz": hz, "cpuTicks": CPU_TICKS}, timeout=2 * args.seconds + 180,
                                    extra_env=env)
        figures.update({k: result.get(k) for k in ("mainBehind", "mainCovered", "mainHidden", "mainGeometry",
                                                   "padGeometry", "video", "error")})
        decode = bare_decode(args.seconds)
        figures["bareDecodeCpuPercent"] = decode
        for case in ("mainBehind", "mainCovered", "mainHidden"):
            if figures.get(case) and decode > 0:
                figures[case]["perBareDecode"] = figures[case]["cpuPercent"] / decode
    if args.only != "one":
        with tempfile.TemporaryDirectory(prefix="orvo-program-cpu-") as folder, \
                EmulatorProcess(fixture=four_pads_fixture(folder)) as emulator:
            result, _ = program.run(emulator, FOUR_BODY % {"pads": json.dumps(FOUR_PADS), "ms": ms, "hz": hz, "cpuTicks": CPU_TICKS},
                                    timeout=2 * args.seconds + 240, extra_env=env)
        four = {k: result.get(k) for k in ("fourMainBehind", "fourMainHidden", "padGeometry", "error")}
        decode = bare_decode(args.seconds, count=len(FOUR_PADS))
        four["bareDecodesCpuPercent"] = decode
        for case in ("fourMainBehind", "fourMainHidden"):
            if four.get(case) and decode > 0:
                four[case]["perBareDecodes"] = four[case]["cpuPercent"] / decode
        figures["fourWindows"] = four
    figures["load"] = os.getloadavg()
    print(json.dumps(figures))


if __name__ == "__main__":
    main()
