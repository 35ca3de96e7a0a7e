"""After sign-in the ByteRTC phone's grid tile streams through the account's group room, and the room's
work in the background puts no dialog in front of the user."""
import json

import program
from orvo_emulator.harness import EmulatorProcess

ROOM_PAD = "EMU0002"  # stream type 1 in the default fixture

BODY = r"""
        const main = () => FluRouter.getWindows("/main")[0]
        const grid = () => main().gridStreams.grid
        result.dialogs = []
        const noteDialog = function () {
            const d = Driver.find(main().contentItem, "mainDialog")
            const text = d && d.visible ? d.title + ": " + d.message : ""
            if (text && result.dialogs.indexOf(text) < 0) result.dialogs.push(text)
        }
        run([""" + program.password_sign_in("tester@orvo.test", "Passw0rd!") + r"""
            function () { return FluRouter.getWindowCount("/main") === 1 ? true : 100 },
            function () {
                noteDialog()
                const item = grid().getItemByPadCode("%(pad)s")
                result.waitingFor = { tile: !!item, live: !!item && item.hasVideo }
                if (!item || !item.hasVideo) return 200
                main().contentItem.grabToImage(r => r.saveToFile(artifacts + "/grid-room-tile-live.png"))
            },
            function () { noteDialog() },
        ])"""


def test_the_room_tile_streams_without_a_raw_dialog():
    with EmulatorProcess() as emulator:
        result, output = program.run(emulator, BODY % {"pad": ROOM_PAD}, timeout=150)
        joins = [e["frame"].get("room") for e in emulator.journal(kind="byteRoom") if e.get("event") == "join"]
    assert "error" not in result, "the tile of %s did not go live: %s %s; rooms joined %s" % (
        ROOM_PAD, json.dumps(result.get("waitingFor")), result.get("error", ""), joins)
    raw = [d for d in result["dialogs"] if "ByteRTC" in d or "error=" in d or d.startswith("系统提示")]
    assert not raw, "the grid's background work opened the dialog %r" % raw
