"""Operation scripts and key mapping in a phone window against a peer-to-peer phone of phone-media."""
import os
import tempfile

import program
from orvo_emulator.harness import EmulatorProcess

PAD = "EMU0001"  # stream type 2 in the default fixture

SIGN_IN = program.sign_in_to_main_window()

# Opens the phone window and waits until its picture streams.
OPEN_PAD = r"""
            // The grid's open request, as a double-click on the tile makes it (that path is the phone window's test).
            function () { return Driver.find(main.contentItem, "tileMouse_%(pad)s") ? true : 100 },
            function () { Driver.find(main.contentItem, "gridTiles").openWindowRequested(baseModel.getDeviceMap("%(pad)s")) },
            function () {
                if (FluRouter.getWindowCount("/pad") !== 1) return 50
                pad = FluRouter.getWindows("/pad")[0]
            },
            function () { return !inPad("windowLoading").visible && inPad("padVideo").hasVideo && pad.scriptReady ? true : 50 },
"""

SCRIPT = r"""
        const tc = Qt.createQmlObject("import QtTest; TestCase { when: false }", driver)
        let main = null
        let pad = null
        let manager = null
        const inPad = name => Driver.find(pad.contentItem, name)
        const inManager = name => Driver.find(manager.contentItem, name)
        const taps = [[0.25, 0.3], [0.7, 0.5], [0.4, 0.8]]
        let tapAt = 0
        %(journal)s
        run([""" + SIGN_IN + OPEN_PAD + r"""
            // The script tool opens the manager; its button starts recording.
            function () {
                inPad("padTool_operation_script").clicked()
                manager = pad.scriptWindow
                result.managerTitle = manager.title
                inManager("scriptStartRecording").clicked()
                result.recording = pad.operationScript.state
                result.barShown = Driver.find(pad.appBar, "scriptRecordingBar").visible
            },
            // Three taps on the picture, each recorded and sent at once.
            function () {
                if (tapAt >= taps.length) return true
                const area = inPad("padTouchArea")
                tc.mouseClick(area, Math.round(area.width * taps[tapAt][0]), Math.round(area.height * taps[tapAt][1]))
                ++tapAt
                return 120
            },
            function () { return tapAt >= taps.length ? true : 0 },
            function () {
                pad.contentItem.grabToImage(r => r.saveToFile(artifacts + "/pad-scripts-recording.png"))
                Driver.find(pad.appBar, "scriptBarFinish").clicked()
                result.saved = manager.store.entries.map(e => String(e.name))
                result.message = manager.message
                result.afterSave = pad.operationScript.state
            },
            // Every live tap has reached the phone before the replay starts.
            untilGestures(6),
            function () {
                result.liveGestures = gestureCount()
                const name = result.saved[0]
                result.script = manager.store.load(name)
                manager.contentItem.grabToImage(r => r.saveToFile(artifacts + "/pad-scripts-manager.png"))
                manager.runScript(name)
                result.runMessage = manager.message
                result.playing = pad.operationScript.state
                result.playbackName = pad.playbackScriptName
            },
            function () { return pad.operationScript.state === 0 ? true : 50 },
            untilGestures(12),
            function () {
                manager.close()
                pad.close()
            },
            function () { return FluRouter.getWindowCount("/pad") === 0 ? true : 50 },
        ])
"""


def _run(template):
    """Runs a driver against a fresh emulator: its result and the gestures the phone logged."""
    os.environ.setdefault("ORVO_ARTIFACTS", tempfile.mkdtemp(prefix="orvo-pad-artifacts-"))
    with EmulatorProcess() as emulator:
        body = template % {"pad": PAD, "journal": program.journal_reader(emulator.addresses["control"], PAD)}
        result, output = program.run(emulator, body, timeout=150)
        assert "error" not in result, result.get("error", "") + "\n" + output[-6000:]
        return result, program.phone_gestures(emulator, PAD)


def _point(message):
    return (message["action"], message["coords"][0]["x"], message["coords"][0]["y"],
            message["widthPixels"], message["heightPixels"])


def test_a_recorded_tap_script_replays_into_the_phone():
    result, gestures = _run(SCRIPT)
    assert result["managerTitle"].startswith("操作脚本 · ")
    assert result["recording"] == 1 and result["barShown"] is True
    assert len(result["saved"]) == 1 and result["saved"][0].startswith("操作录制 "), result["saved"]
    assert result["message"] == "已保存 %s。" % result["saved"][0]
    assert result["afterSave"] == 0

    events = result["script"]["events"]
    assert [e["action"] for e in events if e["type"] == "touch" and e["action"] != 2] == [0, 1, 0, 1, 0, 1], events
    assert result["runMessage"] == "已在当前云机开始执行。"
    assert result["playing"] == 4 and result["playbackName"] == result["saved"][0]

    live, replayed = gestures[:result["liveGestures"]], gestures[result["liveGestures"]:]
    # The replay reaches the phone in the recorded order, every down with its up, at the recorded points.
    assert [_point(m) for m in replayed] == [_point(m) for m in live], (live, replayed)
    downs_and_ups = [m["action"] for m in replayed if m["action"] in (0, 1)]
    assert downs_and_ups == [0, 1, 0, 1, 0, 1], replayed
    # The SDK carries the recorded view points in the phone picture's frame (within a pixel here).
    recorded = [(e["action"], e["x"], e["y"]) for e in events]
    sent = [(m["action"], m["coords"][0]["x"], m["coords"][0]["y"]) for m in replayed]
    assert [a for a, _, _ in sent] == [a for a, _, _ in recorded]
    assert all(abs(s[1] - r[1]) <= 1.5 and abs(s[2] - r[2]) <= 1.5 for s, r in zip(sent, recorded)), (sent, recorded)


KEYMAP = r"""
        const tc = Qt.createQmlObject("import QtTest; TestCase { when: false }", driver)
        let main = null
        let pad = null
        const inPad = name => Driver.find(pad.contentItem, name)
        %(journal)s
        run([""" + SIGN_IN + OPEN_PAD + r"""
            // The key-mapping tool: a joystick, mapping on, saved.
            function () {
                inPad("padTool_keymap").clicked()
                result.overlayShown = inPad("padKeyMapOverlay").visible
                inPad("keyMapAddJoystick").clicked()
                inPad("keyMapSwitch").toggle()
                inPad("keyMapSwitch").clicked()
                result.keymapSetting = Number(SettingsHelper.get("keymap", 0))
            },
            // The window has widened for the panel before the picture is taken.
            function () { return pad.width === pad.spaceWidth + inPad("padVideoArea").width ? true : 50 },
            function () {
                inPad("padKeyMapOverlay").grabToImage(r => r.saveToFile(artifacts + "/pad-keymap-editor.png"))
                inPad("padSidePanel").grabToImage(r => r.saveToFile(artifacts + "/pad-keymap-panel.png"))
                inPad("keyMapSave").clicked()
                result.afterSave = { overlayShown: inPad("padKeyMapOverlay").visible, space: pad.spaceWidth,
                                     rows: keymapperModel.rowCount() }
                const overlay = inPad("padKeyMapOverlay")
                result.frame = { width: pad.width, height: pad.height, overlayWidth: overlay.width, overlayHeight: overlay.height }
            },
            // W through the window's key handler, as the keyboard delivers it.
            function () {
                const keys = inPad("padKeyMapping")
                keys.keyEvent({ key: Qt.Key_W, text: "w", isAutoRepeat: false }, true)
            },
            untilGestures(2),
            function () { inPad("padKeyMapping").keyEvent({ key: Qt.Key_W, text: "w", isAutoRepeat: false }, false) },
            untilGestures(3),
            function () { pad.close() },
            function () { return FluRouter.getWindowCount("/pad") === 0 ? true : 50 },
        ])
"""


def test_a_key_maps_w_moves_the_joystick_finger():
    result, gestures = _run(KEYMAP)
    assert result["overlayShown"] is True and result["keymapSetting"] == 1
    assert result["afterSave"] == {"overlayShown": False, "space": 40, "rows": 1}, result["afterSave"]

    frame = result["frame"]
    down, move, up = gestures[:3]
    assert [down["action"], move["action"], up["action"]] == [0, 2, 1]
    # The finger is given in the window's frame; the SDK carries it in the picture fitted into that frame.
    width, height = down["widthPixels"], down["heightPixels"]
    assert width <= round(frame["width"]) and height <= round(frame["height"])
    assert width == round(frame["width"]) or height == round(frame["height"]), (down, frame)
    left, top = (frame["width"] - width) / 2, (frame["height"] - height) / 2
    for m in (down, move, up):
        assert (m["widthPixels"], m["heightPixels"], m["pointCount"]) == (width, height, 1)
    # Down at the joystick's centre, then up by its radius (50 of the overlay's pixels), lifted there.
    assert abs(down["coords"][0]["x"] - (frame["width"] / 2 - left)) <= 1.5
    assert abs(down["coords"][0]["y"] - (frame["height"] / 2 - top)) <= 1.5
    assert abs(move["coords"][0]["x"] - (frame["width"] / 2 - left)) <= 1.5
    expected_y = (0.5 - 50 / frame["overlayHeight"]) * frame["height"] - top
    assert abs(move["coords"][0]["y"] - expected_y) <= 1.5, (move, frame)
    assert move["coords"][0]["y"] < down["coords"][0]["y"] - 40
    assert (up["coords"][0]["x"], up["coords"][0]["y"]) == (move["coords"][0]["x"], move["coords"][0]["y"])
