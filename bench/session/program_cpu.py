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
Prints one JSON line.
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

BODY = r"""
        const tc = Qt.createQmlObject("import QtTest; TestCase { when: false }", driver)
        let main = null
        let pad = null
        let openedAt = 0
        let cover = null
        const inPad = name => Driver.find(pad.contentItem, name)
        const cpuTicks = function () {
            const xhr = new XMLHttpRequest()
            xhr.open("GET", "file:///proc/self/stat", false)
            xhr.send()
            const fields = xhr.responseText.slice(xhr.responseText.lastIndexOf(")") + 2).split(" ")
            return Number(fields[11]) + Number(fields[12])
        }
        const renders = { main: 0, pad: 0 }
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


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def bare_decode(seconds, width=720, height=1280, fps=30):
    """CPU % of decoding a width x height H.264 stream at fps from loopback. The stream is encoded
    beforehand, so that the sender only paces it out and a loaded machine still gets all of it."""
    port = 5600 + os.getpid() % 300
    clip = tempfile.mktemp(suffix=".mp4", prefix="orvo-bare-decode-")
    caps = "video/x-raw,width=%d,height=%d,framerate=%d/1" % (width, height, fps)
    subprocess.run(["gst-launch-1.0", "-q", "videotestsrc", "num-buffers=%d" % int(fps * (seconds + 5)),
                    "pattern=ball", "!", caps, "!", "x264enc", "tune=zerolatency", "speed-preset=ultrafast",
                    "bitrate=4000", "key-int-max=60", "!", "mp4mux", "!", "filesink", "location=" + clip],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    sender = subprocess.Popen(["gst-launch-1.0", "-q", "filesrc", "location=" + clip, "!", "qtdemux", "!",
                               "h264parse", "!", "rtph264pay", "config-interval=1", "pt=96", "!", "udpsink",
                               "host=127.0.0.1", "port=%d" % port, "sync=true"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    receiver = subprocess.Popen(["gst-launch-1.0", "-q", "udpsrc", "port=%d" % port,
                                 "caps=application/x-rtp,media=video,encoding-name=H264,clock-rate=90000,payload=96",
                                 "!", "rtph264depay", "!", "avdec_h264", "!", "fakesink", "sync=false"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(2)
        start, ticks = time.monotonic(), cpu_ticks(receiver.pid)
        time.sleep(seconds)
        return (cpu_ticks(receiver.pid) - ticks) / os.sysconf("SC_CLK_TCK") / (time.monotonic() - start) * 100
    finally:
        for p in (sender, receiver):
            p.terminate()
            p.wait(10)
        os.unlink(clip)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, default=20)
    args = parser.parse_args()
    ms = int(args.seconds * 1000)
    hz = os.sysconf("SC_CLK_TCK")
    with EmulatorProcess() as emulator:
        result, _ = program.run(emulator, BODY % {"pad": PAD, "ms": ms, "hz": hz}, timeout=2 * args.seconds + 180,
                                extra_env={"ORVO_ICE_LOCAL_ADDRESSES": "127.0.0.1", "QML_XHR_ALLOW_FILE_READ": "1"})
    figures = {k: result.get(k) for k in ("mainBehind", "mainCovered", "mainHidden", "mainGeometry",
                                          "padGeometry", "video", "error")}
    decode = bare_decode(args.seconds)
    figures["bareDecodeCpuPercent"] = decode
    for case in ("mainBehind", "mainCovered", "mainHidden"):
        if figures.get(case) and decode > 0:
            figures[case]["perBareDecode"] = figures[case]["cpuPercent"] / decode
    figures["load"] = os.getloadavg()
    print(json.dumps(figures))


if __name__ == "__main__":
    main()
