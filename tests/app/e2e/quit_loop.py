#!/usr/bin/python3
"""Quits the program again and again with work in flight: a phone window playing, the grid's
live tiles, and a device-list reply that the emulator holds back so that it lands while the
program quits (each run another delay). Every quit must end with status 0, and no list may go into the models once the quit has begun.

    ORVO_PROGRAM=build-asan/bin/Orvocloud ORVO_ICE_LOCAL_ADDRESSES=127.0.0.1 \
    ASAN_OPTIONS=detect_leaks=0:new_delete_type_mismatch=0:alloc_dealloc_mismatch=0 \
        tests/support/own-display tests/app/shell/with-keyring tests/app/e2e/quit_loop.py --runs 200

(the web engine's own sized deletes trip ASan's type-mismatch check; as root also
QTWEBENGINE_DISABLE_SANDBOX=1, and `unshare -n` keeps it on loopback).

Under a sanitizer build a report makes the program end with another status; the run's output is
then kept in ORVO_ARTIFACTS (default build/artifacts) as quit-loop-N.txt."""
import argparse
import json
import os
import random
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
sys.path.insert(0, os.path.join(ROOT, "emulator"))
sys.path.insert(0, HERE)

import program  # noqa: E402
from orvo_emulator.harness import EmulatorProcess  # noqa: E402

LIST_PATH = "/ravcloud/api/userEquipment/list"
QUIT_MARK = "The program quits"
PHONE = "EMU0001"

BODY = r"""
        let main = null
        let pad = null
        const control = %(control)s
        let faultStatus = 0
        // the default fixture's phones
        const codes = ["EMU0001", "EMU0002", "EMU0003", "EMU0004", "EMU0005", "EMU0006", "EMU0007"]
        const liveTiles = () => codes.filter(code => {
            const tile = Driver.find(main.contentItem, "tileVideo_" + code)
            return tile && tile.hasVideo
        }).length
        run([""" + program.sign_in_to_main_window() + r"""
            function () { return baseModel.getDeviceMap("%(phone)s").padCode === "%(phone)s" ? true : 100 },
            function () { pad = main.devicePageRoutes.openWindow(baseModel.getDeviceMap("%(phone)s")) },
            function () { pad.x = 900; pad.y = 10 },
            // the phone window plays and the grid shows live tiles
            function () {
                const video = Driver.find(pad.contentItem, "padVideo")
                result.waiting = { padVideo: !!(video && video.hasVideo), liveTiles: liveTiles() }
                return video && video.hasVideo && liveTiles() > 0 ? true : 100
            },
            function () {
                if (faultStatus === 200) return true
                if (faultStatus > 0) throw new Error("the emulator refused the fault: " + faultStatus)
                if (faultStatus < 0) return 20
                faultStatus = -1
                const xhr = new XMLHttpRequest()
                xhr.onreadystatechange = () => { if (xhr.readyState === XMLHttpRequest.DONE) faultStatus = xhr.status || 1 }
                xhr.open("POST", control + "/faults")
                xhr.setRequestHeader("Content-Type", "application/json")
                xhr.send(JSON.stringify({ service: "api", path: "%(list)s", delayMs: %(delay)d, times: 1 }))
                return 20
            },
            function () {
                // -1: the quit starts as the reply comes in, while the list is being prepared.
                if (%(quitAfter)d < 0) {
                    const loader = main.deviceLoader
                    loader.listPreparationPendingChanged.connect(() => { if (loader.listPreparationPending) finish() })
                }
                main.reqRefreshList(false)
            },
            pause(%(quitAfter)d < 0 ? %(delay)d + 30000 : %(quitAfter)d),
        ])"""


def quit_once(emulator, delay_ms, quit_after_ms):
    """One run: the list reply held `delay_ms`, the quit `quit_after_ms` after the refresh (-1: as the
    reply comes in). Returns
    (problem or None, whether a list went into the models after the quit began, output)."""
    emulator.clear_faults()
    body = BODY % {"control": json.dumps(emulator.addresses["control"]), "phone": PHONE, "list": LIST_PATH,
                   "delay": delay_ms, "quitAfter": quit_after_ms}
    try:
        result, output = program.run(emulator, body, timeout=180)
        problem = result.get("error")
    except AssertionError as e:
        problem, output = str(e).splitlines()[0], str(e)
    # The program's own line as its quit begins (the driver's Qt.exit only asks for it).
    quit_at = output.find(QUIT_MARK)
    applied_late = quit_at >= 0 and "Device snapshot applied" in output[quit_at:]
    return problem, applied_late, output


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=200)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--keep", action="store_true", help="keep every run's output, not only a failed one's")
    args = parser.parse_args()
    artifacts = os.environ.setdefault("ORVO_ARTIFACTS", os.path.join(ROOT, "build", "artifacts"))
    os.makedirs(artifacts, exist_ok=True)
    os.environ.setdefault("ORVO_ICE_LOCAL_ADDRESSES", "127.0.0.1")
    shuffle = random.Random(args.seed)
    failed = []
    started = time.monotonic()
    with EmulatorProcess() as emulator:
        for run in range(1, args.runs + 1):
            # The reply lands from before the quit to well into it.
            delay = shuffle.randint(100, 2500)
            quit_after = -1 if run % 4 == 0 else shuffle.randint(0, 600)
            problem, applied_late, output = quit_once(emulator, delay, quit_after)
            if applied_late and not problem:
                problem = "a device list went into the models after the quit began"
            if problem:
                failed.append(run)
            if problem or args.keep:
                with open(os.path.join(artifacts, "quit-loop-%d.txt" % run), "w") as f:
                    f.write(output)
            print("quit %d/%d: list reply held %d ms, quit %d ms after the refresh: %s" % (
                run, args.runs, delay, quit_after, problem or "ended with 0"), flush=True)
    print("%d quits in %.0f s, %d failed%s" % (args.runs, time.monotonic() - started, len(failed),
                                                 (": " + ", ".join(map(str, failed))) if failed else ""))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
