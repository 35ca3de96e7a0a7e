"""The main window's shortcuts, pressed in the real program: one-key projection, previous and next phone."""
import program


def test_projection_and_previous_next_phone_shortcuts(emulator):
    body = r"""
        const tc = Qt.createQmlObject("import QtTest; TestCase { when: false }", driver)
        let main = null
        let pad = null
        let list = []
        const padCode = () => Driver.find(pad.contentItem, "padSession").padCode
        run([""" + program.sign_in_to_main_window() + r"""
            function () { return baseModel.rowCount() > 0 && !main.deviceLoader.listRefreshInFlight ? true : 100 },
            function () {
                // On the X11 display every shortcut is the desktop's, not only the focused window's.
                result.hotkeys = main.hotkeys.hotkeys.length
                result.global = main.hotkeys.hotkeys.filter(h => !h.hotkey.isGlobal).map(h => h.key)
                proxyModel.selectAll(false)
                proxyModel.set("EMU0001", "checked", true)
                proxyModel.set("EMU0006", "checked", true)     // powered off: not projected
                main.requestActivate()
            },
            function () { return main.active ? true : 50 },
            function () { tc.keyClick(Qt.Key_S, Qt.ControlModifier | Qt.ShiftModifier) },
            function () { return FluRouter.getWindowCount("/pad") === 1 ? true : 100 },
            function () {
                pad = FluRouter.getWindows("/pad")[0]
                result.projected = padCode()
                list = proxyModel.getAllPadCodeList().map(d => String(d.padCode))
                result.list = list
                // a window that is not maximised keeps its phone
                pad.requestActivate()
            },
            function () { return pad.active ? true : 50 },
            function () {
                tc.keyClick(Qt.Key_Right, Qt.ControlModifier)
                result.notMaximised = padCode()
                pad.showMaximized()
            },
            function () { return pad.visibility === Window.Maximized ? true : 50 },
            function () {
                tc.keyClick(Qt.Key_Right, Qt.ControlModifier)
                result.next = padCode()
                tc.keyClick(Qt.Key_Left, Qt.ControlModifier)
                result.back = padCode()
                pad.close()
            },
            function () { return FluRouter.getWindowCount("/pad") === 0 ? true : 100 },
        ])"""
    result, output = program.run(emulator, body)
    assert "error" not in result, result.get("error", "") + "\n" + output[-4000:]
    assert result["hotkeys"] == 6, result
    assert result["global"] == [], "shortcuts the desktop did not take: %s" % result["global"]
    assert result["projected"] == "EMU0001"
    assert result["notMaximised"] == "EMU0001"
    at = result["list"].index("EMU0001")
    assert result["next"] == result["list"][at + 1]
    assert result["back"] == "EMU0001"
