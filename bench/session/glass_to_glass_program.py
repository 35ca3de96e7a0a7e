#!/usr/bin/python3
"""Glass to glass through the whole program: capture on the phone to the picture on the screen.

    unshare -n sh -c 'ip link set lo up && ORVO_PROGRAM=build-release/bin/Orvocloud \
        tests/support/own-display bench/session/glass_to_glass_program.py --seconds 30'

Run it under an X display of its own (Xvfb, as tests/support/own-display starts it, whose server's threads are
watched too) and, as root, in a loopback-only network namespace. The program signs in to the emulator with the default fixture, its main window stays open with its grid
as it comes, and the phone window of the peer-to-peer phone EMU0001 (phone-media, 720x1280 at 30 pictures a
second, each picture stamped with its capture time on the machine's steady clock, see CaptureStamp.h) opens over
it, where the program puts it. Once the picture shows, the driver reports where the phone window draws it on the
screen (the picture item mapped to the screen, the picture fitted into it) and `bench_screen_stamps` (beside the
program, --reader) watches that area of the X server's pixels for --seconds, printing each new stamp as it shows.
Prints capture -> screen p50/p95/p99/max, different pictures a second on screen, pictures never shown (gaps in the
pictures' numbers), the longest time one picture stayed, the program's CPU (% of one core) and the pictures the
phone window took and drew a second over the same stretch, and the threads of the program, the phone's phone-media
and the display server that waited longest for a processor meanwhile; with --bare-decode SECONDS also the CPU of a bare
`rtph264depay ! avdec_h264` of the same kind of stream after the program has ended. Then one JSON line.
"""
import argparse
import http.server
import json
import os
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path[:0] = [HERE, os.path.dirname(HERE), os.path.join(ROOT, "tests", "app", "e2e"), os.path.join(ROOT, "emulator")]
import proc_threads  # noqa: E402
import program  # noqa: E402
import program_cpu  # noqa: E402
from orvo_emulator.harness import EmulatorProcess  # noqa: E402

PAD = "EMU0001"  # peer to peer in the default fixture
SOURCE = (720, 1280)  # what phone-media sends by default
# Pictures on screen in the reader's first second are left out: the stream may still be settling.
SETTLE_US = 1_000_000

BODY = r"""
        const tc = Qt.createQmlObject("import QtTest; TestCase { when: false }", driver)
        let main = null
        let pad = null
        let openedAt = 0
        let waitedAt = 0
        const inPad = name => Driver.find(pad.contentItem, name)
%(cpuTicks)s        // The bench's own little server beside the program: it takes the area and says when the reader is done.
        let readerDone = false
        const ask = function (method, path, text) {
            const xhr = new XMLHttpRequest()
            xhr.onreadystatechange = () => {
                if (xhr.readyState === XMLHttpRequest.DONE && xhr.responseText === "done") readerDone = true
            }
            xhr.open(method, "%(server)s" + path)
            xhr.send(text || "")
        }
        let mark = null
        // Waits for the reader to finish, a chunk at a time (a step may not wait over a minute).
        const untilRead = function () {
            if (!waitedAt) waitedAt = Date.now()
            if (readerDone) return true
            if (Date.now() - waitedAt > 45000) { waitedAt = 0; return true }
            ask("GET", "/done")
            return 500
        }
        run([""" + program.sign_in_to_main_window() + r"""
            function () { return Driver.find(main.contentItem, "tileVideo_%(pad)s") ? true : 100 },
""" + program.OPEN_PAD_WINDOW + r"""
            function () { return inPad("padVideo").hasVideo ? true : 50 },
            pause(3000),
            function () {
                const video = inPad("padVideo")
                const onScreen = video.mapToGlobal(0, 0)
                const inScene = video.mapToItem(null, 0, 0)
                result.item = [onScreen.x, onScreen.y, video.width, video.height]
                result.itemFromWindow = [pad.x + inScene.x, pad.y + inScene.y]
                result.mainGeometry = [main.x, main.y, main.width, main.height]
                result.padGeometry = [pad.x, pad.y, pad.width, pad.height]
                result.mainVisible = main.visible
                mark = { at: Date.now(), ticks: cpuTicks(), taken: video.frameCount(), drawn: video.paintedFrameCount() }
                ask("POST", "/area", JSON.stringify(result.item))
            },
            ...Array(%(chunks)d).fill(untilRead),
            function () {
                if (!readerDone) throw new Error("the screen reader did not finish")
                const video = inPad("padVideo")
                const s = (Date.now() - mark.at) / 1000
                result.seconds = s
                result.cpuPercent = (cpuTicks() - mark.ticks) / %(hz)d / s * 100
                result.picturesTakenPerSecond = (video.frameCount() - mark.taken) / s
                result.picturesDrawnPerSecond = (video.paintedFrameCount() - mark.drawn) / s
            },
        ])"""


def command_of(pid):
    """The process's command line as a list, its first word the program's file name alone."""
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            words = [w.decode(errors="replace") for w in f.read().split(b"\0") if w]
    except OSError:
        return []
    return [os.path.basename(words[0])] + words[1:] if words else []


def children_of(parent, name):
    """Pids of parent's child processes called name."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/stat" % pid) as f:
                command, rest = f.read().split("(", 1)[1].rsplit(")", 1)
            if command == name and int(rest.split()[1]) == parent:
                found.append(int(pid))
        except (OSError, ValueError, IndexError):
            pass
    return found


def thread_times(processes):
    """Per process label and thread name (numbers as N): nanoseconds run, nanoseconds waited for a processor,
    times scheduled, summed over the threads of that name (/proc/<pid>/task/<tid>/schedstat)."""
    times = {}
    for label, pids in processes.items():
        for pid in pids:
            for thread in proc_threads.threads_of(pid):
                if thread.slices is None:
                    continue
                key = label + ":" + thread.name
                old = times.get(key, (0, 0, 0))
                times[key] = (old[0] + thread.ran_ns, old[1] + thread.waited_ns, old[2] + thread.slices)
    return times


def thread_waits(before, after, seconds, top=12):
    """The threads that waited longest for a processor between two thread_times, with their CPU: per thread
    name, % of one core run, ms a second waited and the mean wait each time it was scheduled."""
    rows = []
    for key, (ran, waited, slices) in after.items():
        ran0, waited0, slices0 = before.get(key, (0, 0, 0))
        if slices - slices0 <= 0:
            continue
        rows.append((key, (ran - ran0) / 1e7 / seconds, (waited - waited0) / 1e6 / seconds,
                     (waited - waited0) / 1e6 / (slices - slices0)))
    rows.sort(key=lambda row: -row[2])
    return {key: {"cpuPercent": round(cpu, 1), "waitMsPerSecond": round(wait, 1), "meanWaitMs": round(mean, 3)}
            for key, cpu, wait, mean in rows[:top]}


class ReaderServer:
    """Takes the picture's area from the driver on 127.0.0.1, runs the screen reader on it in a thread of its own
    and answers "done" once it has finished."""

    def __init__(self, command, mark):
        self.command = command  # the reader's command line without the area
        self.mark = mark  # in the program's environment
        self.emulator_pid = None
        self.reading = {}
        self.finished = threading.Event()
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                text = self.rfile.read(int(self.headers.get("Content-Length", 0)))
                if self.path == "/area" and "area" not in owner.reading:
                    owner.reading["area"] = fitted(json.loads(text), SOURCE)
                    threading.Thread(target=owner.read, daemon=True).start()
                self.answer("")

            def do_GET(self):
                self.answer("done" if owner.finished.is_set() else "")

            def answer(self, text):
                data = text.encode()
                self.send_response(200)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def log_message(self, *_):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.address = "http://127.0.0.1:%d" % self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def watched(self):
        """The processes on the picture's way whose threads are watched: the program, the phone and the display."""
        found = {"program": [pid for pid in program.processes_marked(self.mark) if command_of(pid)[:1] == ["Orvocloud"]]}
        if self.emulator_pid:
            found["phone"] = [pid for pid in children_of(self.emulator_pid, "phone-media") if PAD in command_of(pid)]
        # the display server this bench runs under (tests/support/own-display starts it beside this script)
        found["display"] = children_of(os.getppid(), "Xvfb")
        return found

    def read(self):
        try:
            area = self.reading["area"]
            processes = self.watched()
            before, started = thread_times(processes), time.monotonic()
            done = subprocess.run(self.command[:1] + [str(v) for v in area] + self.command[1:],
                                  capture_output=True, text=True, timeout=float(self.command[-1]) + 60)
            self.reading.update(output=done.stdout, errors=done.stderr, code=done.returncode)
            self.reading["threads"] = thread_waits(before, thread_times(processes), time.monotonic() - started)
        finally:
            self.finished.set()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def fitted(item, source):
    """The picture's area on the screen: source fitted into the item, centred, in whole pixels."""
    x, y, width, height = item
    scale = min(width / source[0], height / source[1])
    shown_w, shown_h = source[0] * scale, source[1] * scale
    left, top = x + (width - shown_w) / 2, y + (height - shown_h) / 2
    return [round(left), round(top), int(left + shown_w) - round(left), int(top + shown_h) - round(top)]


def percentile_ms(values, fraction):
    """As the C++ benches: the value at index fraction * n of the sorted values."""
    if not values:
        return 0.0
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))] / 1000.0


def parse_reader(text):
    sightings, polls = [], None
    for line in text.splitlines():
        fields = line.split()
        if fields[:1] == ["seen"] and len(fields) == 4:
            sightings.append((int(fields[1]), int(fields[2]), int(fields[3])))
        elif fields[:1] == ["polls"] and len(fields) == 6:
            polls = dict(zip(("count", "p50Us", "p99Us", "maxUs", "rejected"), map(int, fields[1:])))
    return sightings, polls


def figures_of(sightings):
    """Latency, pictures a second, pictures never shown and the longest stay, over the sightings after the first
    second of watching."""
    if not sightings:
        return {"shown": 0}
    start = sightings[0][1]
    kept = [s for s in sightings if (s[1] - start) & 0xFFFFFFFF >= SETTLE_US]
    if len(kept) < 2:
        return {"shown": len(kept)}
    latencies = [(at - stamp) & 0xFFFFFFFF for stamp, at, _ in kept]
    seconds = ((kept[-1][1] - kept[0][1]) & 0xFFFFFFFF) / 1e6
    numbers = [n for _, _, n in kept if n >= 0]
    steps = [(b - a) & 0xFFFF for a, b in zip(numbers, numbers[1:])]
    stays = [((b[1] - a[1]) & 0xFFFFFFFF) / 1000.0 for a, b in zip(kept, kept[1:])]
    return {
        "shown": len(kept),
        "seconds": seconds,
        "differentPicturesPerSecond": (len(kept) - 1) / seconds if seconds > 0 else 0.0,
        "p50Ms": percentile_ms(latencies, 0.50),
        "p95Ms": percentile_ms(latencies, 0.95),
        "p99Ms": percentile_ms(latencies, 0.99),
        "minMs": min(latencies) / 1000.0,
        "maxMs": max(latencies) / 1000.0,
        # between the first and the last picture seen, by the numbers the phone gave them
        "sent": 1 + sum(steps) if numbers else None,
        "neverShown": sum(step - 1 for step in steps if 0 < step < 0x8000),
        "numbersUnread": len(kept) - len(numbers),
        "longestStayMs": max(stays),
        "staysOver50Ms": sum(1 for stay in stays if stay > 50),
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, default=30, help="how long the screen is watched")
    parser.add_argument("--reader", default=os.path.join(os.path.dirname(os.environ.get("ORVO_PROGRAM", "")),
                                                         "bench_screen_stamps"))
    parser.add_argument("--bare-decode", type=float, default=0, metavar="SECONDS")
    args = parser.parse_args()
    if not os.environ.get("ORVO_PROGRAM") or not os.access(args.reader, os.X_OK):
        sys.exit("needs ORVO_PROGRAM (the program) and bench_screen_stamps (--reader, beside it by default)")
    # marks the program's processes, to find their threads
    mark = ("ORVO_G2G_BENCH", str(os.getpid()))
    server = ReaderServer([args.reader, *map(str, SOURCE), str(args.seconds)], "=".join(mark).encode())
    env = {"ORVO_ICE_LOCAL_ADDRESSES": "127.0.0.1", "QML_XHR_ALLOW_FILE_READ": "1", mark[0]: mark[1]}
    body = BODY % {"pad": PAD, "hz": os.sysconf("SC_CLK_TCK"), "cpuTicks": program_cpu.CPU_TICKS,
                   "server": server.address, "chunks": int(args.seconds // 45) + 3}
    try:
        with EmulatorProcess() as emulator:
            server.emulator_pid = emulator.process.pid
            result, _ = program.run(emulator, body, timeout=args.seconds + 300, extra_env=env)
    finally:
        server.close()
    reading = server.reading
    sightings, polls = parse_reader(reading.get("output", ""))
    figures = {"area": reading.get("area"), "reader": polls, "readerCode": reading.get("code"),
               "readerErrors": reading.get("errors", "")[-2000:] or None, **figures_of(sightings),
               "threads": reading.get("threads")}
    figures.update({k: result.get(k) for k in ("item", "itemFromWindow", "mainGeometry", "padGeometry",
                                               "mainVisible", "cpuPercent", "picturesTakenPerSecond",
                                               "picturesDrawnPerSecond", "error")})
    if args.bare_decode > 0:
        figures["bareDecodeCpuPercent"] = program_cpu.bare_decode(args.bare_decode)
    figures["load"] = os.getloadavg()
    f = figures
    if f.get("seconds"):
        print("glass to glass through the program, %s 720x1280@30 -> phone window over the main window -> "
              "X server's pixels at %s" % (PAD, f["area"]))
        print("capture -> screen  p50 %.2f ms  p95 %.2f ms  p99 %.2f ms  min %.2f  max %.2f ms  (%d over %.1f s)"
              % (f["p50Ms"], f["p95Ms"], f["p99Ms"], f["minMs"], f["maxMs"], f["shown"], f["seconds"]))
        print("different pictures on screen %.1f a second; never shown %s of %s; longest stay %.1f ms; "
              "program CPU %.0f %%, took %.1f drew %.1f a second"
              % (f["differentPicturesPerSecond"], f["neverShown"], f["sent"], f["longestStayMs"],
                 f.get("cpuPercent") or 0, f.get("picturesTakenPerSecond") or 0, f.get("picturesDrawnPerSecond") or 0))
        for name, row in list((f.get("threads") or {}).items())[:6]:
            print("  waited %6.1f ms a second (%.3f ms each time), ran %5.1f %%: %s"
                  % (row["waitMsPerSecond"], row["meanWaitMs"], row["cpuPercent"], name))
    print(json.dumps(figures))
    if not f.get("seconds"):
        sys.exit("too few stamped pictures were seen on the screen")


if __name__ == "__main__":
    main()
