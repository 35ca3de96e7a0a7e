"""The phone window end to end with a stream-type-3 (cloud-rendering) phone: the emulator's access
service and media peer stream it through the cloud-rendering library."""
import json
import os
import tempfile

import picture_check
import program
from orvo_emulator.harness import EmulatorProcess
from test_pad_window import SIGN_IN

PAD = "EMU0001"  # the device page's first phone, switched to stream type 3 for this test

BODY = r"""
        const tc = Qt.createQmlObject("import QtTest; TestCase { when: false }", driver)
        let main = null
        let pad = null
        let openedAt = 0
        const inPad = name => Driver.find(pad.contentItem, name)
        let journalReply = null
        const askJournal = () => {
            const xhr = new XMLHttpRequest()
            xhr.onreadystatechange = () => { if (xhr.readyState === XMLHttpRequest.DONE) journalReply = xhr.responseText }
            xhr.open("GET", "%(control)s/journal?kind=velk")
            xhr.send()
        }
        run([""" + SIGN_IN + r"""
""" + program.OPEN_PAD_WINDOW + r"""
            function () {
                const video = inPad("padVideo")
                if (inPad("windowLoading").visible || !video.hasVideo) return 50
                result.loadingHiddenMs = Date.now() - openedAt
            },
""" + program.sample_pictures('inPad("padVideo")', "pad-window-velk-sample") + r"""
            function () {
                const video = inPad("padVideo")
                video.grabToImage(r => { result.first = true; r.saveToFile(artifacts + "/pad-window-velk-1.png") })
            },
            function () { return result.first ? true : 50 },
            function () {
                const video = inPad("padVideo")
                video.grabToImage(r => { result.second = true; r.saveToFile(artifacts + "/pad-window-velk-2.png") })
            },
            function () { return result.second ? true : 50 },
            function () {
                const video = inPad("padVideo")
                result.video = { width: video.width, height: video.height }
                tc.mouseClick(inPad("padTouchArea"), Math.round(video.width / 2), Math.round(video.height / 2))
                pad.contentItem.grabToImage(r => r.saveToFile(artifacts + "/pad-window-velk.png"))
            },
            // The tap reached the phone on the key-and-mouse channel.
            function () {
                if (journalReply !== null && JSON.parse(journalReply).some(
                        e => e.what === "message" && e.label === "km" && (e.text || "").indexOf("event_touch") >= 0))
                    return true
                journalReply = null
                askJournal()
                return 200
            },
            function () { journalReply = null; pad.close() },
            function () { return FluRouter.getWindowCount("/pad") === 0 ? true : 50 },
            // The run ends once the phone's agent saw its channel close with the window.
            function () {
                if (journalReply !== null && JSON.parse(journalReply).some(
                        e => e.what === "channel" && e.label === "cs_android_23332" && e.state === "closed"))
                    return true
                journalReply = null
                askJournal()
                return 200
            },
        ])
"""


def test_open_a_velk_phone_and_use_it():
    os.environ.setdefault("ORVO_ARTIFACTS", tempfile.mkdtemp(prefix="orvo-pad-artifacts-"))
    with EmulatorProcess() as emulator:
        emulator.control("PATCH", "/state/devices/" + PAD, {"streamType": 3})
        body = BODY % {"pad": PAD, "control": emulator.addresses["control"]}
        result, output = program.run(emulator, body, timeout=150)
        if "error" in result:
            seen = [(e.get("what"), e.get("label"), (e.get("text") or "")[:80]) for e in emulator.journal(kind="velk")]
            raise AssertionError(result["error"] + "\n" + repr(seen[-40:]) + "\n" + output[-3000:])
        assert result["windowKey"] == PAD
        # Time to the first picture is a speed goal for the benchmarks; here it is only recorded.
        program.record_figure("pad-window-velk-loading-hidden-ms", result["loadingHiddenMs"])

        entries = emulator.journal(kind="velk")
        # The window asked for one session of its own; the grid may stream the phone in another.
        # An answer slower than the request's time-out (a loaded machine) has it sent again as it was.
        plays = emulator.journal(service="velk", path="/play")
        assert plays and len({p["body"] for p in plays}) == 1, plays
        touched = {e.get("session") for e in entries if e.get("what") == "message" and "event_touch" in (e.get("text") or "")}
        sessions = [e for e in entries if e.get("what") is None and e.get("instances") == [PAD]
                    and e.get("session") in touched]
        assert len(sessions) == 1, sessions
        session = sessions[0]["session"]
        texts = [e.get("text") or "" for e in entries
                 if e.get("what") == "message" and e.get("session") == session]
        touches = [json.loads(t) for t in texts if "event_touch" in t]
        assert [t["event_type"] for t in touches[:2]] == [0, 2], touches
        assert touches[0]["finger_id"] == 0, touches
        # The phone's agent was told of the stream, then heard the initial state, and lost its
        # channel when the window closed.
        agent = [e.get("text") or "" for e in entries if e.get("what") == "message" and e.get("session") == session
                 and e.get("label") == "cs_android_23332"]
        assert agent[:2] and "PullStreamConnected" in agent[0] and agent[1] == '{"key":"initialized"}', agent

        # What the window showed is the phone's own picture (the media peer's 320x240), whole and moving on.
        problems = picture_check.check_pictures(program.sampled_pictures("pad-window-velk-sample"), PAD, (320, 240))
        assert not problems, "the phone window's picture: " + "; ".join(problems)

        frames = [os.path.join(os.environ["ORVO_ARTIFACTS"], "pad-window-velk-%d.png" % i) for i in (1, 2)]
        with open(frames[0], "rb") as a, open(frames[1], "rb") as b:
            assert a.read() != b.read(), "the phone's test picture does not move"
