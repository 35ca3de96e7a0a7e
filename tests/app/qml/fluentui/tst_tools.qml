import QtQuick
import QtTest
import FluentUI

TestCase {
    name: "FluTools"
    when: windowShown

    function test_md5() {
        compare(FluTools.md5("abc"), "900150983cd24fb0d6963f7d28e17f72")
        compare(FluTools.md5(""), "d41d8cd98f00b204e9800998ecf8427e")
    }

    function test_keySequenceText_data() {
        return [
            { tag: "ctrl-shift-o", key: Qt.Key_O, mods: Qt.ControlModifier | Qt.ShiftModifier, text: "Ctrl+Shift+O" },
            { tag: "f5", key: Qt.Key_F5, mods: Qt.NoModifier, text: "F5" },
            { tag: "modifier-alone", key: Qt.Key_Shift, mods: Qt.ShiftModifier, text: "" }
        ]
    }
    function test_keySequenceText(row) {
        compare(FluTools.keySequenceText(row.key, row.mods), row.text)
    }

    function test_localPath() {
        compare(FluTools.toLocalPath("file:///tmp/a%20b.txt"), "/tmp/a b.txt")
        compare(FluTools.toLocalPath("https://x.test/a"), "https://x.test/a")
    }

    function test_geometryAndTime() {
        const r = FluTools.desktopAvailableGeometry()
        verify(r.width > 0 && r.height > 0)
        verify(Math.abs(FluTools.currentTimestamp() - Date.now()) < 5000)
    }

    Component { id: qr; FluQRCode {} }
    function test_qrCode() {
        const code = createTemporaryObject(qr, this, { text: "hello" })
        compare(code.modules, 21)
        code.text = "https://example.invalid/" + "x".repeat(100)
        verify(code.modules > 21)
        code.text = ""
        compare(code.modules, 0)
    }

    Component { id: hotkey; FluHotkey {} }
    SignalSpy { id: fired; signalName: "activated" }
    function test_hotkeyFiresForItsSequenceOnly() {
        const h = createTemporaryObject(hotkey, this, { sequence: "Ctrl+Shift+O" })
        verify(h.isRegistered)
        fired.target = h
        keyClick(Qt.Key_P, Qt.ControlModifier | Qt.ShiftModifier)
        compare(fired.count, 0)
        keyClick(Qt.Key_O, Qt.ControlModifier | Qt.ShiftModifier)
        compare(fired.count, 1)
        h.sequence = ""
        verify(!h.isRegistered)
    }

    Component { id: dialog; FluContentDialog { title: "t"; message: "m" } }
    SignalSpy { id: positive; signalName: "positiveClicked" }
    function test_dialogPositiveButton() {
        const d = createTemporaryObject(dialog, this)
        positive.target = d
        d.open()
        tryCompare(d, "opened", true)
        const button = findChild(d.contentItem, "positiveButton")
        mouseClick(button)
        compare(positive.count, 1)
        tryCompare(d, "visible", false)
    }
}
