#!/usr/bin/python3
"""Scripted scrolling of the device grid over many running light peer-to-peer phones.

    ORVO_PROGRAM=build/bin/Orvocloud ORVO_ICE_LOCAL_ADDRESSES=127.0.0.1 \
        bench/grid/grid_scroll.py --phones 300 --minutes 10

Run it under Xvfb and, as root, in a loopback-only network namespace (as scripts/run-tests
does). `--program-cpus 8-14` keeps the program on CPUs of its own, apart from the emulator's
hundreds of phones (which, for real, run elsewhere). Prints one JSON line: resident memory at the start and the end of the scrolling and its
peak, the longest gap between ticks of a 10 ms timer while scrolling (interface-thread stalls)
and how many gaps were over 50 ms, how many phones were started and how many viewports settled.
Start and end are both taken at the top of the list after the legs settled, with the number of
phones streaming then, so the growth compares like with like.
"""
import argparse
import json
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path[:0] = [os.path.join(ROOT, "tests", "app", "e2e"), os.path.join(ROOT, "emulator"),
                os.path.join(ROOT, "emulator", "tools")]
import generate_fixtures  # noqa: E402
import program  # noqa: E402
from orvo_emulator.harness import EmulatorProcess  # noqa: E402

BODY = r"""
        const main = () => FluRouter.getWindows("/main")[0]
        const grid = () => main().gridStreams.grid
        const rssKb = function () {
            const xhr = new XMLHttpRequest()
            xhr.open("GET", "file:///proc/self/status", false)
            xhr.send()
            const m = /VmRSS:\s+(\d+)/.exec(xhr.responseText)
            return m ? Number(m[1]) : -1
        }
        const legs = function () {
            const video = main().gridStreams.batchVideo
            return main().gridStreams.proxy.getAllPadCodeList().filter(r => video.contains(r.padCode)).length
        }
        let lastTick = 0, longestGap = 0, gapsOver50 = 0, scrolling = false, direction = 1, endAt = 0
        const probe = Qt.createQmlObject("import QtQuick; Timer { interval: 10; repeat: true }", driver)
        probe.triggered.connect(function () {
            const now = Date.now()
            if (scrolling && lastTick) {
                longestGap = Math.max(longestGap, now - lastTick)
                if (now - lastTick > 50) gapsOver50++
            }
            lastTick = now
        })
        // The driver gives a step at most 20 s: the scrolling runs as 10 s pieces.
        const scrollChunk = function () {
            let until = 0
            return function () {
                if (!until) until = Math.min(endAt, Date.now() + 10000)
                const g = grid()
                if (Date.now() >= until) return true
                // Down and up through the list; a pause of a second now and then lets legs start.
                const top = g.view.contentHeight - g.view.height
                const next = g.view.contentY + direction * 60
                if (next >= top || next <= 0) direction = -direction
                g.scrollToOffset(Math.max(0, Math.min(top, next)))
                if (Math.random() < 0.02) {
                    result.rssPeakKb = Math.max(result.rssPeakKb, rssKb())
                    return 1000
                }
                return 30
            }
        }
        run([""" + program.password_sign_in("tester@orvo.test", "Passw0rd!") + r"""
            function () { return FluRouter.getWindowCount("/main") === 1 ? true : 100 },
            function () { return baseModel.rowCount() === %(phones)d ? true : 100 },
            pause(5000),
            function () {
                result.settled = 0
                grid().visibleItemsChanged.connect(() => result.settled++)
                result.rssStartKb = rssKb()
                result.legsStart = legs()
                result.rssPeakKb = result.rssStartKb
                probe.start()
                scrolling = true
                endAt = Date.now() + %(ms)d
            },
        ].concat(Array.from({ length: Math.ceil(%(ms)d / 10000) }, scrollChunk)).concat([
            function () {
                scrolling = false
                probe.stop()
                result.longestTickGapMs = longestGap
                result.gapsOver50 = gapsOver50
                grid().scrollToOffset(0)
            },
            // The teardown debounce and the stops of the legs that left.
            pause(15000),
            function () {
                result.rssEndKb = rssKb()
                result.legsEnd = legs()
                result.rssPeakKb = Math.max(result.rssPeakKb, result.rssEndKb)
            },
        ]))"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--phones", type=int, default=300)
    parser.add_argument("--minutes", type=float, default=10)
    parser.add_argument("--program-cpus", default="", help="CPUs for the program alone, as 8-14 or 8,9")
    args = parser.parse_args()
    cpus = set()
    for part in filter(None, args.program_cpus.split(",")):
        first, _, last = part.partition("-")
        cpus.update(range(int(first), int(last or first) + 1))
    with open(os.path.join(ROOT, "emulator", "fixtures", "default.json"), encoding="utf-8") as f:
        base = json.load(f)
    fixture = generate_fixtures.generate(base, args.phones, 1, 10001, all_running=True, stream_type=2,
                                         light_phones=True)
    path = tempfile.mktemp(suffix=".json", prefix="orvo-grid-bench-")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(fixture, f, ensure_ascii=False)
    ms = int(args.minutes * 60000)
    with EmulatorProcess(fixture=path) as emulator:
        result, _ = program.run(emulator, BODY % {"phones": args.phones, "ms": ms}, timeout=ms / 1000 + 240,
                                extra_env={"ORVO_ICE_LOCAL_ADDRESSES": "127.0.0.1", "QML_XHR_ALLOW_FILE_READ": "1"},
                                cpus=cpus or None)
        starts = emulator.journal(service="sdk", path="/rtc/open/room/sdk/batchApplyToken")
    started = [p["padCode"] for s in starts for p in json.loads(s["body"])["pads"]]
    figures = {k: result.get(k) for k in ("rssStartKb", "rssEndKb", "rssPeakKb", "legsStart", "legsEnd",
                                          "longestTickGapMs", "gapsOver50", "settled")}
    figures.update({"phones": args.phones, "minutes": args.minutes, "started": len(started),
                    "startedTwice": len(started) - len(set(started)), "error": result.get("error")})
    print(json.dumps(figures))


if __name__ == "__main__":
    main()
