#!/usr/bin/python3
"""Whole-program CPU of phone windows streaming, against the floor of the same phone stream in the same run.

    ORVO_PROGRAM=build-release/bin/Orvocloud bench/session/program_cpu.py --seconds 20

Run it under an X display (Xvfb) and, as root, in a loopback-only network namespace (as scripts/run-tests
does). The program signs in to the emulator, opens the phone window of a phone of --route (peer-to-peer by
default: phone-media, 720x1280 at 30 pictures a second) and, once the picture shows, measures over --seconds each:
the main window behind the phone window as it is (partly covered), then with another window over all of it (the
phone window on top), then hidden. Per case: the program's CPU (% of one core, from /proc/self/stat), pictures the
phone window took and drew per second, renders per second of each window, the interface thread's stalls (its
event loop without a turn for over 50 ms) and the program's CPU by thread group (programThreads: interface,
render, llvmpipe, decoder, webrtcbin, other; see proc_threads.GROUPS) and by thread name.
The floor (peer-to-peer only, --no-floor leaves it out): beside the program, for the whole run, phone_floor.py
receives a phone-media of its own started as the emulator starts that phone, with a bare webrtcbin and plain
GStreamer decoders; per case floorCpuPercent is its CPU over the same seconds and perFloor the ratio program /
floor (its decode runs on webrtcbin's own threads, so its groups do not split decode from receive).
After the runs, unless --no-bare-decode: `rtph264depay ! avdec_h264` decoding a clip of the same size and rate from
loopback UDP (a heavier stream than the phone's: a ball pattern at 4 Mbit/s), as CPU % and as perBareDecode.
Then, in a second run of the program, four phone windows of four phones side by side (the main window behind them
as it is, then hidden) against four floors at once. The phones are the device page's first ones, made running and
switched to --route in this run's copy of the default fixture; --velk-size WxH gives a cloud-rendering
phone that screen (velkStreams: the pictures its sessions sent, [width, height, fps] each, the grid's too). --only one|four runs one of the two; --backend software|rhi|both sets
QT_QUICK_BACKEND (both: alternated, --rounds times). Prints one JSON line: {"runs": [...]} with the backend each
run reported.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import threading
import time
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path[:0] = [os.path.dirname(HERE), os.path.join(ROOT, "tests", "app", "e2e"), os.path.join(ROOT, "emulator")]
import proc_threads  # noqa: E402
import program  # noqa: E402
from orvo_emulator.harness import EmulatorProcess  # noqa: E402

# The device page's first phones, made running and switched to the route in this run's copy of the fixture (as the
# phone-window tests do): the first of them, or all four.
PAD = "EMU0001"
FOUR_PADS = ["EMU0001", "EMU0005", "EMU0006", "EMU0007"]
STREAM_TYPES = {"bytertc": 1, "p2p": 2, "velk": 3, "vorn": 4}
BACKENDS = ("software", "rhi")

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
%(loopProbe)s        let mark = null
        const begin = function () {
            const video = inPad("padVideo")
            loopProbe.begin(50)
            mark = { at: Date.now(), ticks: cpuTicks(), taken: video.frameCount(), drawn: video.paintedFrameCount(),
                     main: renders.main, pad: renders.pad }
        }
        const end = function (name) {
            const video = inPad("padVideo")
            const now = Date.now()
            const s = (now - mark.at) / 1000
            loopProbe.end()
            result[name] = {
                seconds: s, startedAt: mark.at, endedAt: now,
                stallsOver50: loopProbe.gapsOverThreshold, longestStallMs: loopProbe.longestMs,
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
%(loopProbe)s        const begin = function () {
            loopProbe.begin(50)
            mark = { at: Date.now(), ticks: cpuTicks(), taken: sum(v => v.frameCount()),
                     drawn: sum(v => v.paintedFrameCount()) }
        }
        const end = function (name) {
            const now = Date.now()
            const s = (now - mark.at) / 1000
            loopProbe.end()
            result[name] = {
                seconds: s, startedAt: mark.at, endedAt: now,
                stallsOver50: loopProbe.gapsOverThreshold, longestStallMs: loopProbe.longestMs,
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


# The same loop-gap probe as the grid benchmark's: the interface thread's event loop without a turn.
LOOP_PROBE = """        const loopProbe = Qt.createQmlObject("import Utils; LoopGapProbe {}", driver)
"""


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


class ThreadSampler:
    """Samples the threads of the marked program (and of the floors) twice a second, with the wall time."""

    def __init__(self, mark):
        self.mark = mark
        self.done = threading.Event()
        self.samples = {}  # key: [(wall time, {tid: Thread})]
        self.floors = []

    def __call__(self, _emulator=None):
        while not self.done.is_set():
            pids = program.processes_marked(self.mark)
            root = proc_threads.program_of(pids)
            now = time.time()
            if root:
                self._keep("program", now, root)
            for i, floor in enumerate(self.floors):
                self._keep("floor%d" % i, now, floor.pid)
            self.done.wait(0.5)

    def _keep(self, key, now, pid):
        self.samples.setdefault(key, []).append((now, pid, {t.tid: t for t in proc_threads.threads_of(pid)}))

    def groups_between(self, key, start, end):
        """CPU (% of one core) of each thread group of key's process between two wall times."""
        rows = self.samples.get(key, [])
        before = [r for r in rows if r[0] <= start]
        upto = [r for r in rows if r[0] <= end]
        if not before or not upto or upto[-1][0] <= before[-1][0]:
            return None
        (t0, pid, first), (t1, _, last) = before[-1], upto[-1]
        groups = {}
        for tid, thread in last.items():
            spent = thread.ticks - (first[tid].ticks if tid in first else 0)
            group = proc_threads.group_of(thread, pid)
            groups[group] = groups.get(group, 0) + spent
        hz = os.sysconf("SC_CLK_TCK")
        return {g: round(t / hz / (t1 - t0) * 100, 1) for g, t in sorted(groups.items(), key=lambda kv: -kv[1])}

    def names_between(self, key, start, end, top=12):
        rows = self.samples.get(key, [])
        before = [r for r in rows if r[0] <= start]
        upto = [r for r in rows if r[0] <= end]
        if not before or not upto or upto[-1][0] <= before[-1][0]:
            return None
        (t0, _, first), (t1, _, last) = before[-1], upto[-1]
        names = {}
        for tid, thread in last.items():
            names[thread.name] = names.get(thread.name, 0) + thread.ticks - (first[tid].ticks if tid in first else 0)
        hz = os.sysconf("SC_CLK_TCK")
        ranked = sorted(names.items(), key=lambda kv: -kv[1])[:top]
        return {n: round(t / hz / (t1 - t0) * 100, 1) for n, t in ranked}


class PhoneFloors:
    """count bare webrtcbin receivers (phone_floor.py), each of a phone-media of its own, for the program's run."""

    def __init__(self, count, pad_codes):
        self.processes = [subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "phone_floor.py"),
                                            "--pad-code", pad_codes[i % len(pad_codes)]],
                                           stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                           stderr=subprocess.DEVNULL, text=True) for i in range(count)]
        self.counts = [[] for _ in self.processes]  # (wall time, pictures decoded)
        for i, p in enumerate(self.processes):
            threading.Thread(target=self._read, args=(i, p), daemon=True).start()

    @property
    def pids(self):
        return [p.pid for p in self.processes]

    def _read(self, i, process):
        for line in process.stdout:
            try:
                self.counts[i].append((time.time(), json.loads(line)["video"]))
            except (ValueError, KeyError):
                pass

    def pictures_per_second(self, start, end):
        total = 0
        for rows in self.counts:
            inside = [r for r in rows if start <= r[0] <= end]
            if len(inside) < 2:
                return None
            total += (inside[-1][1] - inside[0][1]) / (inside[-1][0] - inside[0][0])
        return round(total, 1)

    def close(self):
        for p in self.processes:
            p.stdin.close()
        for p in self.processes:
            try:
                p.wait(15)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()


def with_floor(case, sampler, floors):
    """Adds to a case the program's thread groups and the floors' CPU over the same wall time, and the ratio."""
    if not case or "startedAt" not in case:
        return
    start, end = case["startedAt"] / 1000, case["endedAt"] / 1000
    case["programThreads"] = sampler.groups_between("program", start, end)
    case["programThreadNames"] = sampler.names_between("program", start, end)
    if not floors:
        return
    parts = [sampler.groups_between("floor%d" % i, start, end) for i in range(len(floors.processes))]
    case["floorThreadNames"] = sampler.names_between("floor0", start, end)
    if any(p is None for p in parts):
        return
    case["floorCpuPercent"] = round(sum(sum(p.values()) for p in parts), 1)
    case["floorThreads"] = parts[0] if len(parts) == 1 else None
    case["floorPicturesPerSecond"] = floors.pictures_per_second(start, end)
    if case["floorCpuPercent"] > 0:
        case["perFloor"] = round(case["cpuPercent"] / case["floorCpuPercent"], 2)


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


def route_fixture(folder, pads, route):
    """The default fixture with the phones of pads running and of route, written into folder."""
    with open(os.path.join(ROOT, "emulator", "fixtures", "default.json"), encoding="utf-8") as f:
        fixture = json.load(f)
    for device in fixture["devices"]:
        if device["padCode"] in pads:
            device.update({"status": 1, "cvmStatus": 100, "streamType": STREAM_TYPES[route]})
    path = os.path.join(folder, "fixture.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(fixture, f)
    return path




def run_case(args, backend, four):
    """One run of the program with QT_QUICK_BACKEND=backend, with the floors (peer-to-peer) beside it."""
    ms = int(args.seconds * 1000)
    hz = os.sysconf("SC_CLK_TCK")
    mark = "ORVO_BENCH_RUN=" + uuid.uuid4().hex
    env = {"ORVO_ICE_LOCAL_ADDRESSES": "127.0.0.1", "QML_XHR_ALLOW_FILE_READ": "1", "QT_QUICK_BACKEND": backend,
           mark.split("=")[0]: mark.split("=")[1]}
    pads = FOUR_PADS if four else [PAD]
    sampler = ThreadSampler(mark.encode())
    floors = PhoneFloors(len(pads), pads) if args.route == "p2p" and not args.no_floor else None
    if floors:
        sampler.floors = floors.processes
    keys = ("fourMainBehind", "fourMainHidden") if four else ("mainBehind", "mainCovered", "mainHidden")
    with tempfile.TemporaryDirectory(prefix="orvo-program-cpu-") as folder, \
            EmulatorProcess(fixture=route_fixture(folder, pads, args.route)) as emulator:
        stream = None
        try:
            if args.route == "velk" and args.velk_size:
                emulator.control("PUT", "/velk/answerer", {"videoSize": args.velk_size})
            if four:
                body = FOUR_BODY % {"pads": json.dumps(pads), "ms": ms, "hz": hz, "cpuTicks": CPU_TICKS,
                                    "loopProbe": LOOP_PROBE}
            else:
                body = BODY % {"pad": pads[0], "ms": ms, "hz": hz, "cpuTicks": CPU_TICKS, "loopProbe": LOOP_PROBE}
            result, output = program.run(emulator, body, timeout=3 * args.seconds + 240, extra_env=env,
                                         during=sampler)
            if args.route == "velk":
                stream = sorted({(e["video"].get("width"), e["video"].get("height"), e["video"].get("fps"))
                                 for e in emulator.journal(kind="velk") if isinstance(e.get("video"), dict)})
        finally:
            sampler.done.set()
            if floors:
                floors.close()
    figures = {k: result.get(k) for k in keys + ("mainGeometry", "padGeometry", "video", "error")}
    if stream:
        figures["velkStreams"] = stream
    figures["backend"] = next((line.split("] ", 1)[-1] for line in output.splitlines()
                               if "scene graph backend" in line), backend)
    for key in keys:
        with_floor(figures.get(key), sampler, floors)
    return figures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--only", choices=("one", "four"))
    parser.add_argument("--route", choices=sorted(STREAM_TYPES), default="p2p")
    parser.add_argument("--backend", choices=BACKENDS + ("both",), default="both",
                        help="QT_QUICK_BACKEND of the program; both alternates them, software first")
    parser.add_argument("--rounds", type=int, default=1, help="runs of each backend, alternated")
    parser.add_argument("--no-floor", action="store_true", help="no bare webrtcbin receivers beside the program")
    parser.add_argument("--no-bare-decode", action="store_true", help="no decode of a clip after the runs")
    parser.add_argument("--velk-size", default="", help="route velk: the phone's screen, WxH (the emulator's "
                        "default 320x240 is smaller than the window draws it)")
    args = parser.parse_args()
    backends = BACKENDS if args.backend == "both" else (args.backend,)
    figures = {"route": args.route, "loadBefore": os.getloadavg(), "runs": []}
    for _ in range(args.rounds):
        for backend in backends:
            if args.only != "four":
                figures["runs"].append(dict(run_case(args, backend, False), windows=1))
            if args.only != "one":
                figures["runs"].append(dict(run_case(args, backend, True), windows=4))
    if not args.no_bare_decode:
        for count in ((1,) if args.only == "one" else (4,) if args.only == "four" else (1, 4)):
            decode = bare_decode(args.seconds, count=count)
            figures["bareDecodeCpuPercent" if count == 1 else "bareDecodesCpuPercent"] = decode
            for run in figures["runs"]:
                if run["windows"] != count or decode <= 0:
                    continue
                for key, case in run.items():
                    if isinstance(case, dict) and "cpuPercent" in case:
                        case["perBareDecode"] = round(case["cpuPercent"] / decode, 2)
    figures["loadAfter"] = os.getloadavg()
    print(json.dumps(figures))


if __name__ == "__main__":
    main()
