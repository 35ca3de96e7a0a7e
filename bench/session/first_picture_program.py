#!/usr/bin/python3
"""Time to the first picture of a phone window, through the whole program, on every route.

    unshare -n sh -c 'ip link set lo up && ORVO_PROGRAM=build-rel/bin/Orvocloud \
        tests/support/own-display bench/session/first_picture_program.py --opens 10'

Run it under an X display of its own and, as root, in a loopback-only network namespace. The program signs in to
the emulator with the default fixture and, for each route (--routes, default all four: p2p EMU0001, bytertc
EMU0002, velk EMU0003, vorn EMU0004), double-clicks the phone's grid tile, waits for the window's own session's
picture to be drawn, closes the window, lets the phone settle and does it again, --opens times. Each open's steps,
in ms from the double click:
- window: the phone window exists; shown: its first frame was swapped on the screen;
- credential: the service was asked for the window's credential; room: the next request of another service naming
  the phone (its room); socket: the window's signalling socket connected (these three from the emulator's journal,
  as the requests arrived);
- signalled: the window's peer connection had the far side's description (offer or answer) applied;
- ice: its ICE transport connected; dtls: its DTLS handshake was done (the connection's state "connected");
- rtp: the first video RTP packet of the window's own connection arrived;
- keyFrame: the first key frame of it was decoded;
- ownFrame: the session told the window of its first picture; drawn: the first picture the window drew
  (borrowed from the grid's live leg or its own), ownDrawn: the first picture drawn after the session's own;
The peer connection's steps come from the SDK's log (the WebRTC layer's "timeline" lines, by the connection's
number; the window's connection is the one created after the click whose first packet came last before the
session's first picture); for the ByteRTC framework's connections, which log none, ice and dtls are the phone's
side of them from the emulator's journal; a step missing is shown as "-". Per route the median of every step
and each open's row; then one JSON line. --keep-logs DIR keeps the program's log folder.
"""
import argparse
import datetime
import json
import os
import re
import shutil
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path[:0] = [os.path.join(ROOT, "tests", "app", "e2e"), os.path.join(ROOT, "emulator")]
import program  # noqa: E402
from orvo_emulator.harness import EmulatorProcess  # noqa: E402

ROUTES = {"p2p": "EMU0001", "bytertc": "EMU0002", "velk": "EMU0003", "vorn": "EMU0004"}
STEPS = ("window", "shown", "credential", "room", "socket", "signalled", "ice", "dtls", "rtp", "keyFrame", "ownFrame",
         "drawn", "ownDrawn")
# The phone's own session may take its time on a loaded machine.
OPEN_LIMIT_MS = 30000

BODY = r"""
        const tc = Qt.createQmlObject("import QtTest; TestCase { when: false }", driver)
        let main = null
        let pad = null
        let open = null
        let scrolledTo = 0
        const opens = []
        result.opens = opens
        const tileOf = code => Driver.find(main.contentItem, "tileMouse_" + code)
        const inPad = name => Driver.find(pad.contentItem, name)
        // Steps of one open of the window of code.
        const openSteps = (route, code) => [
            // A tile out of view has no item yet: the grid is scrolled on until it has.
            function () {
                const grid = Driver.find(main.contentItem, "deviceGrid")
                if (!tileOf(code)) {
                    if (grid.count > 0) grid.positionViewAtIndex(scrolledTo++ %% grid.count, GridView.Contain)
                    return 100
                }
                scrolledTo = 0
                let cell = tileOf(code)
                while (cell && cell.index === undefined) cell = cell.parent
                if (cell) grid.positionViewAtIndex(cell.index, GridView.Contain)
            },
            // The grid's tile live, when it goes live within a few seconds.
            function () {
                const video = Driver.find(main.contentItem, "tileVideo_" + code)
                if (!open || open.code !== code || open.clickedAt) open = { route: route, code: code, waitFrom: Date.now() }
                if ((!video || !video.hasVideo) && Date.now() - open.waitFrom < 8000) return 100
                open.tileLive = !!(video && video.hasVideo)
            },
            function () {
                if (FluRouter.getWindowCount("/pad") === 1) {
                    pad = FluRouter.getWindows("/pad")[0]
                    open.window = Date.now() - open.clickedAt
                    pad.frameSwapped.connect(() => { if (open && open.shown === undefined) open.shown = Date.now() - open.clickedAt })
                    return true
                }
                if (Driver.answerServicePopups(main) || (open.clickedAt && Date.now() - open.clickedAt < 3000)) return 5
                const tile = tileOf(code)
                open.clickedAt = Date.now()
                open.clickedAtEpochMs = open.clickedAt
                tc.mouseDoubleClickSequence(tile, tile.width / 2, tile.height / 2)
                return 5
            },
            function () {
                const video = inPad("padVideo")
                const session = inPad("padSession")
                const at = Date.now() - open.clickedAt
                if (video && open.drawn === undefined && video.paintedFrameCount() > 0) {
                    open.drawn = at
                    open.drawnBorrowed = session.batchLegBorrowed
                }
                if (session && open.ownFrame === undefined && session.firstFrameReported) {
                    open.ownFrame = at
                    open.paintedAtOwn = video.paintedFrameCount()
                }
                if (open.ownFrame !== undefined && video.paintedFrameCount() > open.paintedAtOwn) open.ownDrawn = at
                if (open.ownDrawn !== undefined) return true
                if (at > %(limit)d) { open.timedOut = true; return true }
                return 5
            },
            function () {
                opens.push(open)
                pad.close()
            },
            function () { return FluRouter.getWindowCount("/pad") === 0 ? true : 50 },
            // The phone lets the last session go before the next open.
            pause(2500),
        ]
        run([""" + program.sign_in_to_main_window() + r"""
            %(opens)s
        ])"""

# spdlog's default pattern: [2026-12-28 08:10:00.123] [logger] [level] message
LOG_LINE = re.compile(r"^\[(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})\] \[[^\]]*\] \[[^\]]*\] (.*)$")
# The WebRTC layer's step lines: "timeline pc=N step=NAME"
TIMELINE = re.compile(r"timeline pc=(\d+) step=(\w+)")


def timeline_of(log_dir):
    """Per connection number: step name -> epoch ms of its first occurrence, from every log file under log_dir."""
    connections = {}
    paths = [os.path.join(folder, name) for folder, _, names in os.walk(log_dir) for name in names
             if name.endswith(".log")]
    for path in paths:
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                m = LOG_LINE.match(line)
                t = TIMELINE.search(line)
                if not m or not t:
                    continue
                at = datetime.datetime.strptime(m.group(1), "%Y-%m-%d %H:%M:%S.%f").timestamp() * 1000
                steps = connections.setdefault(int(t.group(1)), {})
                steps.setdefault(t.group(2), at)
    return connections


def window_connection(open_row, connections):
    """The window's own connection: created after the click, its first video packet the last before the
    session's first picture (a grid leg of the same phone may start meanwhile, but never feeds the window's
    session)."""
    clicked = open_row["clickedAtEpochMs"]
    own = clicked + open_row.get("ownFrame", OPEN_LIMIT_MS)
    candidates = [s for s in connections.values()
                  if s.get("created", 0) >= clicked and s.get("rtp", own + 1) <= own]
    return max(candidates, key=lambda s: s["rtp"]) if candidates else {}


def fill_steps(opens, connections):
    for row in opens:
        steps = window_connection(row, connections)
        for name in ("signalled", "ice", "dtls", "rtp", "keyFrame"):
            if name in steps:
                row[name] = round(steps[name] - row["clickedAtEpochMs"])


def fill_from_journal(opens, entries):
    """The requests of each open from the emulator's journal (entries of the phone, in order) and the steps the
    SDK's log lacks (the ByteRTC framework's connections log none) from the phone's side: its ICE and its
    connection state "connected", the first after the click."""
    for row in opens:
        clicked = row["clickedAtEpochMs"]
        for entry in entries.get(row["code"], []):
            at = round(entry["time"] * 1000 - clicked)
            if at < 0:
                continue
            event = entry.get("event") if isinstance(entry.get("event"), dict) else {}
            if entry["kind"] == "http" and str(entry.get("path")).endswith("/padManage/getStsTokenByPadCode"):
                row.setdefault("credential", at)
            elif entry["kind"] == "http" and "credential" in row and entry.get("service") != "api":
                row.setdefault("room", at)
            elif entry["kind"] == "ws" and entry.get("event") == "connect":
                row.setdefault("socket", at)
            # Another connection of the phone (the grid's) may change state later: only those before the picture.
            elif (entry["kind"] == "phone" and event.get("event") == "state" and event.get("value") == "connected"
                  and at <= row.get("ownFrame", OPEN_LIMIT_MS)):
                step = "ice" if event.get("name") == "ice" else "dtls"
                if step not in row:
                    row[step] = at
                    row.setdefault("fromPhone", []).append(step)


def print_journal(row, entries):
    clicked = row["clickedAtEpochMs"]
    for entry in entries:
        at = entry["time"] * 1000 - clicked
        if 0 <= at <= row.get("ownDrawn", OPEN_LIMIT_MS):
            what = entry.get("path") or entry.get("event") or ""
            print("    %6d  %s %s %s" % (at, entry["kind"], entry.get("service", ""), json.dumps(what)[:100]))


def median_of(rows, step):
    values = [r[step] for r in rows if isinstance(r.get(step), (int, float))]
    return statistics.median(values) if values else None


def print_route(route, rows):
    def cell(v):
        return "%6d" % v if isinstance(v, (int, float)) else "%6s" % "-"
    print("%s (%s), %d opens, tile live at %d; ms from the double click:" % (
        route, ROUTES[route], len(rows), sum(1 for r in rows if r.get("tileLive"))))
    print("        " + " ".join("%9s" % s for s in STEPS))
    print("median  " + " ".join("%9s" % cell(median_of(rows, s)).strip() for s in STEPS))
    for i, r in enumerate(rows):
        mark = " borrowed" if r.get("drawnBorrowed") else ""
        mark += " (%s: the phone's)" % ", ".join(r["fromPhone"]) if r.get("fromPhone") else ""
        mark += " TIMED OUT" if r.get("timedOut") else ""
        print("%6d  " % (i + 1) + " ".join("%9s" % cell(r.get(s)).strip() for s in STEPS) + mark)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--opens", type=int, default=10)
    parser.add_argument("--routes", default=",".join(ROUTES), help="comma-separated: " + ", ".join(ROUTES))
    parser.add_argument("--keep-logs", metavar="DIR")
    parser.add_argument("--journal", action="store_true", help="print the phone's journal entries of each open")
    args = parser.parse_args()
    routes = [r for r in args.routes.split(",") if r]
    unknown = [r for r in routes if r not in ROUTES]
    if unknown or not os.environ.get("ORVO_PROGRAM"):
        sys.exit("needs ORVO_PROGRAM and routes among %s (not %s)" % (", ".join(ROUTES), unknown))
    steps = []
    for route in routes:
        steps += ["...openSteps(%s, %s)" % (json.dumps(route), json.dumps(ROUTES[route]))] * args.opens
    body = BODY % {"limit": OPEN_LIMIT_MS, "opens": ",\n            ".join(steps) + ","}
    # The WebRTC layer's lines reach the logs at these levels.
    env = {"ORVO_ICE_LOCAL_ADDRESSES": "127.0.0.1", "CRVLOG_LEVEL": "debug", "VELK_LOG_LEVEL": "1"}
    with EmulatorProcess() as emulator:
        result, _ = program.run(emulator, body, timeout=60 + len(steps) * (OPEN_LIMIT_MS / 1000 + 10),
                                extra_env=env)
        entries = {ROUTES[r]: emulator.journal(padCode=ROUTES[r]) for r in routes}
    home = program.last_home()
    if args.keep_logs:
        shutil.copytree(home, args.keep_logs, dirs_exist_ok=True)
    opens = result.get("opens", [])
    fill_steps(opens, timeline_of(home))
    fill_from_journal(opens, entries)
    figures = {"opens": args.opens, "load": os.getloadavg(), "error": result.get("error"), "routes": {}}
    for route in routes:
        rows = [r for r in opens if r["route"] == route]
        print_route(route, rows)
        for row in rows if args.journal else []:
            print_journal(row, entries.get(row["code"], []))
        figures["routes"][route] = {"median": {s: median_of(rows, s) for s in STEPS}, "opens": rows}
    print("load average at the end: %.1f %.1f %.1f" % figures["load"])
    print(json.dumps(figures))
    if result.get("error"):
        sys.exit(result["error"])


if __name__ == "__main__":
    main()
