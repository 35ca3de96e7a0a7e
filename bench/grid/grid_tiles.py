#!/usr/bin/python3
"""The device grid's live tiles of one route while a user scrolls: whole-program CPU, freezes, stalls.

    unshare -n sh -c 'ip link set lo up && ORVO_PROGRAM=build-release/bin/Orvocloud \
        bench/grid/grid_tiles.py --route vorn --minutes 10 --program-cpus 13,14'

As root, in a loopback-only network namespace; the script starts a virtual display of its own, big enough
for the main window to show --tiles tiles at once. The fixture holds --phones running phones of one
route (p2p, bytertc, velk or vorn), which the grid previews at its own level. The program runs pinned to
--program-cpus; the emulator, its phones and media edges and the display run on the other cores.
The driver wheels the grid up and down as a user does: a few notches, a look of a second or two, now
and then a longer look, turning at the ends.

Prints one JSON line:
- cpuPercentOf2Cores: the program and every process it started, as a share of its pinned cores;
- liveMin / liveMinStill: the fewest tiles on screen showing new pictures (one in the last 2 s), over
  all samples and over the samples at the end of the long looks, beside the tiles on screen then;
- freezes: tiles whose picture stopped for more than 2 s while on screen (after their first picture);
  neverStarted: tiles on screen for 10 s without a first picture; firstPictureMs: the time from coming on
  screen to the first picture (median, max);
- liveShare: the mean share of the tiles on screen that show new pictures, over all samples;
- longestStallMs, stallsOver50: the interface thread's event loop without a turn, from a precise 5 ms
  timer the program offers to the driver; interfaceThreadCpuPercent: that thread's CPU (% of one core);
- longestFrameMs, framesOver50: gaps of the window's animation clock (a QML timer of 16 ms, which ticks
  once a frame while the window animates, as when the grid scrolls): the stutter a user sees;
  framesPerSecond: the main window's; the same in the long looks, when only the tiles' pictures change:
  stallsOver50InLooks, framesOver50InLooks, framesPerSecondInLooks (over lookSeconds);
- threadsCpuPercent: the program's busiest threads by name, % of one core; threadGroupsCpuPercent: the same by
  group (interface, render, llvmpipe, decoder, webrtcbin, other: see proc_threads.GROUPS);
- darkAtStart: the tiles on screen still without a picture when the wheeling began, after DARK_WAIT_MS
  (absent when all showed one);
- hostsContacted: non-loopback addresses the program's sockets reached (should be empty);
- vornEdge (route vorn): the emulator's media edge sampled every 10 s over the run: its processes, the
  sessions they hold and their resident memory (max and at the end), and their CPU (% of one core);
  sessionsAfterQuit: the sessions the service still held once the program had quit (each should have
  been deleted by it), with their rooms; sessionsCreated / sessionsDeleted: from the journal, the sessions
  the service made (single creates and batches) and those the program sent a delete for;
  sessionsEndedByTheService: the others that the service ended itself (no answer in time, the create's
  client gone before it, the edge's end of an idle session);
- quitSeconds: from the driver's last step (it then asks the program to quit) to the program's exit;
  programHome: the program's home folder of the run, with its logs.
--journal FILE keeps a copy of the emulator's journal (every request it received) there.
On a machine with few cores for the emulator, --phones 60 --phone-fps 2 keeps its phones sending (48 tiles on
screen and a row to scroll to); --display-cpus gives the display cores of its own.
--render-times (software backend): softwareRenders, from the renderer's own log of each render over the run:
  renders, empty (nothing to draw), the region's rectangles (median, max) and the milliseconds of each render's
  list building, dirty-region work and drawing (median, 90th percentile, max, sum), and the renders over 50 ms.
"""
import argparse
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path[:0] = [os.path.dirname(HERE), os.path.join(ROOT, "tests", "app", "e2e"), os.path.join(ROOT, "emulator"),
                os.path.join(ROOT, "emulator", "tools")]
import generate_fixtures  # noqa: E402
import proc_threads  # noqa: E402
import program  # noqa: E402
from orvo_emulator.harness import EmulatorProcess  # noqa: E402

STREAM_TYPES = {"bytertc": 1, "p2p": 2, "velk": 3, "vorn": 4}
FREEZE_MS = 2000
NEVER_STARTED_MS = 10000
# The tiles on screen at the start get this long to show their first pictures (a driver step's limit is a minute).
DARK_WAIT_MS = 55000

BODY = r"""
        let main = null
        const grid = () => main.gridStreams.grid
        // Interface thread: its loop's gaps, measured by the program.
        const loopProbe = Qt.createQmlObject("import Utils; LoopGapProbe {}", driver)
        // Frames: a QML timer follows the animation clock, once a frame while the window animates.
        let lastTick = 0, longestGap = 0, gapsOver50 = 0, measuring = false
        const probe = Qt.createQmlObject("import QtQuick; Timer { interval: 16; repeat: true }", driver)
        probe.triggered.connect(function () {
            const now = Date.now()
            if (measuring && lastTick) {
                longestGap = Math.max(longestGap, now - lastTick)
                if (now - lastTick > 50) gapsOver50++
            }
            lastTick = now
        })
        // Tiles on screen: when each came, its last picture count and when that changed.
        let tiles = {}
        let freezes = 0, neverStarted = 0, firstPicture = [], liveSamples = [], frozenPads = {}
        let sampleNo = 0, stillSample = false, frames = 0
        // The long looks alone: what the tiles' own renders cost the interface.
        const looks = { stalls: 0, gaps: 0, frames: 0, ms: 0 }
        const lookMark = () => [loopProbe.gapsOverThreshold, gapsOver50, frames, Date.now()]
        const lookEnd = function (start) {
            const end = lookMark()
            looks.stalls += end[0] - start[0]
            looks.gaps += end[1] - start[1]
            looks.frames += end[2] - start[2]
            looks.ms += end[3] - start[3]
        }
        const sampleTiles = function () {
            const now = Date.now()
            const seen = {}
            let onScreen = 0, live = 0
            for (const d of grid().visibleDelegates()) {
                if (!d.running || !d.videoItem) continue
                const v = d.videoItem, pad = d.padCode
                const n = v.frameCount()
                seen[pad] = true
                onScreen++
                let t = tiles[pad]
                if (!t || t.item !== v) {
                    tiles[pad] = t = { item: v, count: n, since: now, changedAt: now, shown: false, frozen: false,
                                       late: false }
                } else if (n !== t.count) {
                    if (!t.shown) firstPicture.push(now - t.since)
                    t.count = n
                    t.changedAt = now
                    t.shown = true
                    t.frozen = false
                } else if (t.shown && !t.frozen && now - t.changedAt > %(freeze)d) {
                    t.frozen = true
                    freezes++
                    frozenPads[pad] = (frozenPads[pad] || 0) + 1
                } else if (!t.shown && !t.late && now - t.since > %(never)d) {
                    t.late = true
                    neverStarted++
                }
                if (t.shown && now - t.changedAt <= %(freeze)d) live++
            }
            for (const pad in tiles) if (!seen[pad]) delete tiles[pad]
            if (++sampleNo %% 4 === 0 || stillSample) liveSamples.push([live, onScreen, stillSample ? 1 : 0])
            stillSample = false
        }
        const sampler = Qt.createQmlObject("import QtQuick; Timer { interval: 250; repeat: true }", driver)
        sampler.triggered.connect(sampleTiles)
        // A user at the wheel: a few notches, a look, now and then a longer look; turning at the ends.
        let direction = 1, endAt = 0, notches = 0, longLookEvery = 30000, lastLongLook = 0
        let firstWait = 0
        const wheel = Qt.createQmlObject("import QtTest; TestCase { when: false }", driver)
        const scrollPiece = function () {
            let until = 0
            return function () {
                const now = Date.now()
                if (!until) until = Math.min(endAt, now + 20000)
                if (now >= until) return true
                const view = grid().view
                if (notches > 0) {
                    notches--
                    wheel.mouseWheel(view, view.width / 2, view.height / 2, 0, -120 * direction)
                    return 40 + Math.floor(Math.random() * 60)
                }
                if (view.moving) return 50
                const top = view.contentHeight - view.height
                if (direction > 0 && view.contentY >= top - 1) direction = -1
                else if (direction < 0 && view.contentY <= 1) direction = 1
                notches = 2 + Math.floor(Math.random() * 5)
                if (now - lastLongLook > longLookEvery) {
                    lastLongLook = now
                    // the last sample of the look counts as a still one; the second after the wheel stopped
                    // moving the view is left out
                    Driver.later(driver, () => {
                        const start = lookMark()
                        Driver.later(driver, () => { stillSample = true; lookEnd(start) }, 6750)
                    }, 1000)
                    return 8000
                }
                return 500 + Math.floor(Math.random() * 2000)
            }
        }
        run([""" + program.sign_in_to_main_window() + r"""
            function () {
                main.x = 0
                main.y = 0
                main.width = %(width)d
                main.height = %(height)d
            },
            function () { return baseModel.rowCount() === %(phones)d ? true : 100 },
            function () {
                const visible = grid().getVisibleItems()
                result.tilesOnScreen = visible.length
                const dark = visible.filter(pad => { const t = grid().getItemByPadCode(pad); return !t || !t.hasVideo })
                result.waitingFor = dark
                // A loaded machine may take longer than a step's minute: the wheeling starts with the tiles lit then.
                if (!firstWait) firstWait = Date.now()
                if (dark.length && Date.now() - firstWait > %(darkWaitMs)d) {
                    result.darkAtStart = dark.length
                    return true
                }
                return dark.length === 0 ? true : 500
            },
            pause(5000),
            function () {
                main.frameSwapped.connect(() => frames++)
                loopProbe.begin(50)
                probe.start()
                sampler.start()
                measuring = true
                lastLongLook = Date.now()
                result.startedAt = Date.now()
                endAt = Date.now() + %(ms)d
            },
        ].concat(Array.from({ length: Math.ceil(%(ms)d / 20000) }, scrollPiece)).concat([
            function () {
                measuring = false
                result.endedAt = Date.now()
                loopProbe.end()
                probe.stop()
                sampler.stop()
                result.longestStallMs = loopProbe.longestMs
                result.stallsOver50 = loopProbe.gapsOverThreshold
                result.longestFrameMs = longestGap
                result.framesOver50 = gapsOver50
                result.framesPerSecond = Math.round(frames / ((result.endedAt - result.startedAt) / 1000) * 10) / 10
                result.stallsOver50InLooks = looks.stalls
                result.framesOver50InLooks = looks.gaps
                result.lookSeconds = Math.round(looks.ms / 1000)
                result.framesPerSecondInLooks = looks.ms ? Math.round(looks.frames / (looks.ms / 1000) * 10) / 10 : null
                result.liveShare = liveSamples.length
                    ? Math.round(liveSamples.reduce((a, r) => a + (r[1] ? r[0] / r[1] : 1), 0) / liveSamples.length * 100) / 100
                    : null
                result.freezes = freezes
                result.frozenPads = frozenPads
                result.neverStarted = neverStarted
                firstPicture.sort((a, b) => a - b)
                result.firstPictureMs = firstPicture.length
                    ? [firstPicture[Math.floor(firstPicture.length / 2)], firstPicture[firstPicture.length - 1]] : null
                const pick = rows => rows.reduce((m, r) => !m || r[0] < m[0] ? r : m, null)
                const all = pick(liveSamples), still = pick(liveSamples.filter(r => r[2]))
                result.liveMin = all ? all[0] : null
                result.onScreenAtLiveMin = all ? all[1] : null
                result.liveMinStill = still ? still[0] : null
                result.onScreenAtLiveMinStill = still ? still[1] : null
                result.stillLooks = liveSamples.filter(r => r[2]).length
            },
        ]))"""


def cpu_set(text):
    cpus = set()
    for part in filter(None, text.split(",")):
        first, _, last = part.partition("-")
        cpus.update(range(int(first), int(last or first) + 1))
    return cpus


def ticks_of(pid, task=""):
    try:
        with open("/proc/%d%s/stat" % (pid, task)) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])
    except (OSError, IndexError):
        return None


def resident_mb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024
    except (OSError, ValueError, IndexError):
        pass
    return 0


class EdgeWatcher:
    """The Vorn edge's media processes (control API `GET /vorn/edge`): count, sessions, memory, CPU."""

    def __init__(self):
        self.samples = []  # (wall time, processes, sessions, resident MB)
        self._ticks = {}   # pid: last CPU ticks seen
        self._first = None
        self.left = None
        self.journal = None  # edge_sessions of the run

    def sample(self, emulator):
        try:
            held = emulator.control("GET", "/vorn/edge")
        except (OSError, ValueError):
            return
        for m in held:
            ticks = ticks_of(m["pid"])
            if ticks is not None:
                self._ticks[m["pid"]] = ticks
        now = time.time()
        if self._first is None:
            self._first = (now, sum(self._ticks.values()))
        self.samples.append((now, len(held), sum(len(m["sessions"]) for m in held),
                             sum(resident_mb(m["pid"]) for m in held)))

    def after_quit(self, emulator):
        """The sessions the service still holds: the program quit, every one should have been deleted."""
        try:
            self.left = emulator.control("GET", "/vorn/sessions")
        except (OSError, ValueError):
            self.left = None

    def figures(self):
        if not self.samples:
            return None
        sessions = dict(self.journal or {})
        if "notDeleted" in sessions:
            sessions["sessionsEndedByTheService"] = len(sessions.pop("notDeleted") - set(self.left or {}))
        span = self.samples[-1][0] - self._first[0]
        cpu = (sum(self._ticks.values()) - self._first[1]) / os.sysconf("SC_CLK_TCK") / span * 100 if span else None
        return {"processesMax": max(s[1] for s in self.samples), "processesEnd": self.samples[-1][1],
                "sessionsMax": max(s[2] for s in self.samples), "residentMaxMB": round(max(s[3] for s in self.samples)),
                "residentEndMB": round(self.samples[-1][3]), "cpuPercentOfOneCore": cpu and round(cpu),
                "sessionsAfterQuit": None if self.left is None else
                {sid: s.get("room") for sid, s in sorted(self.left.items())}, **sessions}


def edge_sessions(journal_path):
    """The Vorn sessions the service made and those the program sent a delete for, from its journal."""
    created, deleted = set(), set()
    try:
        with open(journal_path, encoding="utf-8") as f:
            for line in f:
                if '"vornSession"' not in line and '"DELETE"' not in line:
                    continue
                entry = json.loads(line)
                if entry["kind"] == "vornSession":
                    created.add(entry["session"])
                elif entry["kind"] == "http" and entry.get("method") == "DELETE" and \
                        entry.get("path", "").startswith("/session/"):
                    deleted.add(entry["path"].rsplit("/", 1)[1])
    except (OSError, ValueError, KeyError):
        return None
    return {"sessionsCreated": len(created), "sessionsDeleted": len(deleted & created), "notDeleted": created - deleted}


def remote_peers(pid):
    """Non-loopback remote addresses of the process's TCP and UDP sockets."""
    try:
        inodes = set()
        for fd in os.listdir("/proc/%d/fd" % pid):
            target = os.readlink("/proc/%d/fd/%s" % (pid, fd))
            if target.startswith("socket:["):
                inodes.add(target[8:-1])
    except OSError:
        return set()
    peers = set()
    for table in ("tcp", "udp", "tcp6", "udp6"):
        try:
            with open("/proc/%d/net/%s" % (pid, table)) as f:
                rows = f.read().splitlines()[1:]
        except OSError:
            continue
        for row in rows:
            cols = row.split()
            if len(cols) < 10 or cols[9] not in inodes:
                continue
            address = cols[2].split(":")[0]
            if address.strip("0") == "":
                continue
            if address[-2:] == "7F" and (len(address) == 8 or address.startswith("0000000000000000FFFF0000")):
                continue  # 127.x.x.x (little-endian), also as an IPv4-mapped address
            if address == "00000000000000000000000001000000":  # ::1
                continue
            peers.add(address)
    return peers


class Watcher:
    """Samples the CPU ticks of the marked processes (every second) and the peers their sockets reach."""

    def __init__(self, mark, edge=None):
        self.mark = mark
        self.edge = edge  # EdgeWatcher, sampled every 10 s
        self.samples = []  # (wall time, summed ticks of every process seen so far, the program's interface thread)
        self.peers = set()
        self.done = threading.Event()
        self._last = {}
        self.threads = {}  # tid: (name, [(wall time, ticks)])
        self.root = None
        self.exited_at = None  # wall time the program's process ended, once seen

    def __call__(self, emulator):
        seconds = 0
        while not self.done.is_set():
            if self.edge is not None and seconds % 10 == 0:
                self.edge.sample(emulator)
            seconds += 1
            pids = program.processes_marked(self.mark)
            for pid in pids:
                ticks = ticks_of(pid)
                if ticks is not None:
                    self._last[pid] = ticks
                self.peers |= remote_peers(pid)
            # the program's main thread is the interface thread
            root = proc_threads.program_of(pids)
            main_thread = ticks_of(root, "/task/%d" % root) if root else None
            now = time.time()
            self.samples.append((now, sum(self._last.values()), main_thread or 0))
            if root:
                if self.root is None:
                    threading.Thread(target=self._wait_exit, args=(root,), daemon=True).start()
                self.root = root
                self._sample_threads(root, now)
            self.done.wait(1)

    def _wait_exit(self, pid):
        try:
            fd = os.pidfd_open(pid)
        except OSError:
            return
        try:
            select.select([fd], [], [])
            self.exited_at = time.time()
        finally:
            os.close(fd)

    def _sample_threads(self, pid, now):
        for thread in proc_threads.threads_of(pid):
            self.threads.setdefault(thread.tid, (proc_threads.group_of(thread, pid), thread.name, []))[2].append(
                (now, thread.ticks))

    def threads_between(self, start, end, top=8, column=1):
        """CPU of the program's threads by name (numbers as N), or by group (column 0), % of one core."""
        by_name = {}
        for row in self.threads.values():
            name, history = row[column], row[2]
            before = [t for at, t in history if at <= start]
            upto = [t for at, t in history if at <= end]
            if not upto:
                continue
            by_name[name] = by_name.get(name, 0) + upto[-1] - (before[-1] if before else 0)
        span = end - start
        ranked = sorted(by_name.items(), key=lambda kv: -kv[1])[:top]
        return {name: round(ticks / os.sysconf("SC_CLK_TCK") / span * 100, 1) for name, ticks in ranked}

    def cpu_seconds_between(self, start, end, column=1):
        inside = [s for s in self.samples if start <= s[0] <= end]
        if len(inside) < 2:
            return None, 0
        return (inside[-1][column] - inside[0][column]) / os.sysconf("SC_CLK_TCK"), inside[-1][0] - inside[0][0]


def start_display(width, height):
    reader, writer = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(writer), "-screen", "0", "%dx%dx24" % (width, height),
                               "-nolisten", "tcp", "-noreset"], pass_fds=(writer,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(writer)
    with os.fdopen(reader) as f:
        number = f.readline().strip()
    if not number:
        raise RuntimeError("Xvfb did not start")
    return server, ":" + number


RENDER_LOG = "qt.scenegraph.softwarecontext.renderer: render "


def render_times(output, start_ms, end_ms):
    """The software renderer's renders between two wall-clock times (ms), from its log lines."""
    rows = []
    for line in output.splitlines():
        if RENDER_LOG not in line:
            continue
        stamp, _, rest = line.partition(" ")
        try:
            at = time.mktime(time.strptime(stamp[:19], "%Y-%m-%dT%H:%M:%S")) * 1000 + int(stamp[20:23])
            build, optimize, draw = (int(x) for x in rest.rsplit(None, 3)[1:])
        except ValueError:
            continue
        if not start_ms <= at <= end_ms:
            continue
        head = rest.split(RENDER_LOG, 1)[1]
        rects = int(head.split("size=", 1)[1].split(",", 1)[0]) if head.startswith("QRegion(size=") else 0
        rows.append((rects, build, optimize, draw))
    if not rows:
        return None

    def spread(values):
        values = sorted(values)
        return {"median": values[len(values) // 2], "p90": values[int(len(values) * 0.9)], "max": values[-1],
                "sum": sum(values)}
    return {"renders": len(rows), "empty": sum(1 for r in rows if r[0] == 0),
            "rects": {"median": sorted(r[0] for r in rows)[len(rows) // 2], "max": max(r[0] for r in rows)},
            "buildMs": spread(r[1] for r in rows), "regionMs": spread(r[2] for r in rows),
            "drawMs": spread(r[3] for r in rows), "over50": sum(1 for r in rows if r[1] + r[2] + r[3] > 50)}


def load():
    return [round(x, 2) for x in os.getloadavg()]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--route", choices=sorted(STREAM_TYPES), default="p2p")
    parser.add_argument("--phones", type=int, default=96)
    parser.add_argument("--minutes", type=float, default=10)
    parser.add_argument("--program-cpus", default="13,14", help="the program's two CPUs, as 13,14")
    parser.add_argument("--emulator-cpus", default="", help="CPUs of the emulator and the display; the others")
    parser.add_argument("--display-cpus", default="", help="CPUs of the display alone (default: the emulator's)")
    parser.add_argument("--window", default="3050x1700", help="the main window's size; 48 tiles at 3050x1700")
    parser.add_argument("--journal", default="", help="a file to keep the emulator's journal in")
    parser.add_argument("--backend", choices=("software", "rhi"), help="QT_QUICK_BACKEND of the program")
    parser.add_argument("--output", default="", help="a file to keep the program's output in")
    parser.add_argument("--phone-fps", type=int, default=0,
                        help="the phones' picture rate, for an emulator given few cores (their own default: 0)")
    parser.add_argument("--render-times", action="store_true", help="the software renderer's own timing of each render")
    args = parser.parse_args()
    program_cpus = cpu_set(args.program_cpus)
    others = cpu_set(args.emulator_cpus) or set(range(os.cpu_count())) - program_cpus
    if not program_cpus or not others or others & program_cpus:
        parser.error("name some, not all, of the machine's CPUs, the emulator's apart from the program's")
    width, height = (int(x) for x in args.window.split("x"))
    # The display, the emulator and its phones inherit the other cores.
    display_cpus = cpu_set(args.display_cpus)
    if display_cpus & program_cpus:
        parser.error("the display's CPUs must not be the program's")
    os.sched_setaffinity(0, display_cpus or others)
    display, name = start_display(width + 40, height + 40)
    os.sched_setaffinity(0, others)
    os.environ["DISPLAY"] = name
    with open(os.path.join(ROOT, "emulator", "fixtures", "default.json"), encoding="utf-8") as f:
        base = json.load(f)
    fixture = generate_fixtures.generate(base, args.phones, 1, 10001, all_running=True,
                                         stream_type=STREAM_TYPES[args.route], light_phones=True)
    if args.phone_fps:
        for device in fixture["devices"]:
            device["phoneMedia"] = dict(device.get("phoneMedia", {}), fps=args.phone_fps)
    if args.route == "vorn":
        # The edge sends its small tier at half its picture: the grid's 288x512 at one picture a second,
        # instead of its default 720x1280 at 30, whose encoders outgrow the machine's memory.
        for device in fixture["devices"]:
            device["vornEdge"] = {"width": 576, "height": 1024, "fps": 1}
    path = tempfile.mktemp(suffix=".json", prefix="orvo-grid-tiles-")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(fixture, f, ensure_ascii=False)
    ms = int(args.minutes * 60000)
    mark = "ORVO_BENCH_RUN=" + uuid.uuid4().hex
    watcher = Watcher(mark.encode(), EdgeWatcher() if args.route == "vorn" else None)
    reports = tempfile.mkdtemp(prefix="orvo-grid-tiles-reports-")
    load_before = load()
    try:
        with EmulatorProcess(fixture=path) as emulator:
            a = emulator.addresses
            env = {"ORVO_ICE_LOCAL_ADDRESSES": "127.0.0.1", mark.split("=")[0]: mark.split("=")[1],
                   # reports of both libraries stay on this machine
                   "VELK_REPORT_OFFLINE": "1", "VELK_REPORT_CACHE_DIR": reports,
                   "CORVANE_MONITOR_HOST": a.get("sdkHttp", a["apiHttp"])}
            if args.backend:
                env["QT_QUICK_BACKEND"] = args.backend
            if args.render_times:
                env["QT_LOGGING_RULES"] = "qt.scenegraph.softwarecontext.renderer.debug=true"
                env["QT_MESSAGE_PATTERN"] = "%{time yyyy-MM-ddTHH:mm:ss.zzz} %{if-category}%{category}: %{endif}%{message}"
            body = BODY % {"phones": args.phones, "ms": ms, "width": width, "height": height,
                           "freeze": FREEZE_MS, "never": NEVER_STARTED_MS, "darkWaitMs": DARK_WAIT_MS}
            try:
                result, output = program.run(emulator, body, timeout=ms / 1000 + 300, extra_env=env,
                                             during=watcher, cpus=program_cpus)
                if args.output:
                    with open(args.output, "w", encoding="utf-8") as f:
                        f.write(output)
            finally:
                watcher.done.set()
                if watcher.edge is not None:
                    watcher.edge.after_quit(emulator)
                    watcher.edge.journal = edge_sessions(os.path.join(emulator.state_dir, "journal.jsonl"))
                if args.journal:
                    shutil.copyfile(os.path.join(emulator.state_dir, "journal.jsonl"), args.journal)
    finally:
        display.terminate()
        display.wait(10)
        os.unlink(path)
    figures = {"route": args.route, "backend": args.backend or os.environ.get("QT_QUICK_BACKEND"),
               "phones": args.phones, "minutes": args.minutes,
               "programCpus": sorted(program_cpus), "window": args.window, "error": result.get("error")}
    for key in ("tilesOnScreen", "darkAtStart", "liveMin", "onScreenAtLiveMin", "liveMinStill", "onScreenAtLiveMinStill",
                "stillLooks", "freezes", "frozenPads", "neverStarted", "firstPictureMs", "longestStallMs",
                "stallsOver50", "longestFrameMs", "framesOver50", "framesPerSecond", "stallsOver50InLooks",
                "framesOver50InLooks", "framesPerSecondInLooks", "lookSeconds", "liveShare"):
        figures[key] = result.get(key)
    if result.get("startedAt") and result.get("endedAt"):
        seconds_cpu, span = watcher.cpu_seconds_between(result["startedAt"] / 1000, result["endedAt"] / 1000)
        if seconds_cpu is not None and span > 0:
            figures["cpuPercentOf2Cores"] = round(seconds_cpu / span / len(program_cpus) * 100, 1)
            main_cpu, _ = watcher.cpu_seconds_between(result["startedAt"] / 1000, result["endedAt"] / 1000, 2)
            figures["interfaceThreadCpuPercent"] = round(main_cpu / span * 100, 1)
            figures["threadsCpuPercent"] = watcher.threads_between(result["startedAt"] / 1000,
                                                                   result["endedAt"] / 1000)
            figures["threadGroupsCpuPercent"] = watcher.threads_between(result["startedAt"] / 1000,
                                                                        result["endedAt"] / 1000, column=0)
    else:
        figures["waitingFor"] = result.get("waitingFor")
    if result.get("endedAt") and watcher.exited_at:
        figures["quitSeconds"] = round(watcher.exited_at - result["endedAt"] / 1000, 2)
    figures["programHome"] = program.last_home()
    if args.render_times and result.get("startedAt") and result.get("endedAt"):
        figures["softwareRenders"] = render_times(output, result["startedAt"], result["endedAt"])
    figures["hostsContacted"] = sorted(watcher.peers)
    if watcher.edge is not None:
        figures["vornEdge"] = watcher.edge.figures()
    figures["loadBefore"], figures["loadAfter"] = load_before, load()
    print(json.dumps(figures))


if __name__ == "__main__":
    main()
