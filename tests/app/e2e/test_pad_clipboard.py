"""The clipboard window end to end: opened from two phone windows in turn, each paste reaches the phone of the
window it was opened from (the emulator's phones journal what they type)."""
import program
from orvo_emulator.harness import EmulatorProcess

PAD = "EMU0001"  # stream type 2, peer to peer
SECOND_PAD = "EMU0005"  # stream type 2, like PAD; initialising in the fixture, made ready here

CLIPBOARD = r"""
        const tc = Qt.createQmlObject("import QtTest; TestCase { when: false }", driver)
        let main = null
""" + program.OPEN_BY_CODE + r"""
        const clipboards = () => FluRouter.getWindows("/clipboard")
        let clip = null
        // The clipboard tool of a phone window, behind the overflow when it is there.
        const openClipboardFrom = code => {
            const w = padOf(code)
            if (!inWin(w, "padTool_clipboard")) inWin(w, "padTool_more").clicked()
            inWin(w, "padTool_clipboard").clicked()
            clip = clipboards()[0] || null
        }
        const paste = (button, text) => {
            Driver.find(clip.contentItem, "clipboardInput").text = text
            Driver.find(clip.contentItem, button).clicked()
        }
        // The texts each phone took from the program's input box, read from the emulator's journal.
        const typed = {}
        const askTyped = code => {
            const xhr = new XMLHttpRequest()
            xhr.onreadystatechange = () => {
                if (xhr.readyState !== XMLHttpRequest.DONE) return
                typed[code] = JSON.parse(xhr.responseText).map(e => { try { return JSON.parse(e.text || "") } catch (x) { return null } })
                        .filter(m => m && m.touchType === "inputBox").map(m => m.text)
            }
            xhr.open("GET", "%(control)s/journal?kind=datachannel&padCode=" + code)
            xhr.send()
        }
        // Waits until the two phones together took n texts, wherever each went.
        const untilTyped = n => function () {
            if (typed["%(pad)s"] && typed["%(second)s"] && typed["%(pad)s"].length + typed["%(second)s"].length >= n)
                return true
            askTyped("%(pad)s")
            askTyped("%(second)s")
            return 200
        }
        run([""" + program.sign_in_to_main_window() + r"""
            function () { return Driver.find(main.contentItem, "tileMouse_%(second)s") ? true : 100 },
            ...openSteps("%(pad)s"),
            function () { return streaming(padOf("%(pad)s")) ? true : 50 },
            ...openSteps("%(second)s"),
            function () { return streaming(padOf("%(second)s")) ? true : 50 },
            function () {
                openClipboardFrom("%(pad)s")
                paste("pasteAll", "alpha\nline")
            },
            // Opened again from the other phone window: the same window, now that phone's.
            function () {
                const first = clip
                openClipboardFrom("%(second)s")
                result.reused = { windows: clipboards().length, same: clip === first }
                paste("pasteAll", "bravo\r\nline")
                paste("pasteInOrder", "charlie\ndelta")
                clipboardModel.addItem("echo", false)
            },
            function () {
                const row = Driver.find(clip.contentItem, "clipboardHistory").itemAtIndex(0)
                if (!row) return 50
                tc.mouseClick(row, row.width / 2, row.height / 2)
                result.chosen = clip.currentText
                Driver.find(clip.contentItem, "pasteHistory").clicked()
            },
            untilTyped(4),
            function () { padOf("%(pad)s").close() },
            function () { return padOf("%(pad)s") ? 50 : true },
            // The first phone window took no clipboard window with it.
            function () {
                result.openAfterFirstClosed = clipboards().length
                if (clipboards().length === 1) paste("pasteAll", "foxtrot")
            },
            function () { return result.openAfterFirstClosed === 1 ? untilTyped(5)() : true },
            function () {
                result.typed = typed
                padOf("%(second)s").close()
            },
            function () { return FluRouter.getWindowCount("/pad") === 0 ? true : 50 },
            function () { result.openAfterBothClosed = clipboards().length },
        ])
"""


def test_the_clipboard_window_pastes_into_the_phone_it_was_opened_from():
    with EmulatorProcess() as emulator:
        emulator.control("PATCH", "/state/devices/" + SECOND_PAD, {"cvmStatus": 100})
        body = CLIPBOARD % {"pad": PAD, "second": SECOND_PAD, "control": emulator.addresses["control"]}
        result, output = program.run(emulator, body, timeout=150)
        assert "error" not in result, result.get("error", "") + "\n" + output[-6000:]
        assert result["reused"] == {"windows": 1, "same": True}, "the router keeps one clipboard window: %s" % result
        assert result["chosen"] == "echo"
        typed = result["typed"]
        assert typed[PAD] == ["alphaline"], "%s typed what the other phone window pasted: %s" % (PAD, typed)
        assert result["openAfterFirstClosed"] == 1, "closing %s's window closed the clipboard window %s uses" \
            % (PAD, SECOND_PAD)
        assert typed[SECOND_PAD] == ["bravoline", "charlie", "echo", "foxtrot"], \
            "%s typed %s" % (SECOND_PAD, typed[SECOND_PAD])
        assert result["openAfterBothClosed"] == 0, "the clipboard window outlived its phone window"
