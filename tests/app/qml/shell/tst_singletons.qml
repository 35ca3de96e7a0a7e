import QtQuick
import QtTest
import "../../../../app/qml"

// The singletons the QML folder declares, as the windows reach them.
TestCase {
    name: "Singletons"

    function test_keyMapper_data() {
        return [
            { tag: "backspace", key: Qt.Key_Backspace, android: 67 },
            { tag: "tab", key: Qt.Key_Tab, android: 61 },
            { tag: "return", key: Qt.Key_Return, android: 66 },
            { tag: "keypad enter", key: Qt.Key_Enter, android: 66 },
            { tag: "shift", key: Qt.Key_Shift, android: 59 },
            { tag: "control", key: Qt.Key_Control, android: 113 },
            { tag: "alt", key: Qt.Key_Alt, android: 57 },
            { tag: "space", key: 0x20, android: 62 },
            { tag: "comma", key: 0x2C, android: 55 },
            { tag: "period", key: 0x2E, android: 56 },
            { tag: "arrows", key: Qt.Key_Down, android: 20 },
            { tag: "left", key: Qt.Key_Left, android: 21 },
            { tag: "digit 0", key: 0x30, android: 7 },
            { tag: "digit 9", key: 0x39, android: 16 },
            { tag: "letter A", key: 0x41, android: 29 },
            { tag: "letter Z", key: 0x5A, android: 54 },
            { tag: "unmapped F1", key: Qt.Key_F1, android: -1 },
            { tag: "back becomes 0x08, unmapped", key: Qt.Key_Back, android: -1 }
        ]
    }
    function test_keyMapper(row) {
        compare(KeyMapper.getAndroidKeyCode(row.key), row.android)
    }

    function test_keyMapperAdjustsOnlyBack() {
        compare(KeyMapper.adjustPlatformKeyCode(Qt.Key_Back), 0x08)
        compare(KeyMapper.adjustPlatformKeyCode(Qt.Key_A), Qt.Key_A)
    }

    function test_taskProgressStartsAndWakes() {
        verify(typeof TaskProgress.init === "function")
        verify(typeof TaskProgress.ping === "function")
        TaskProgress.init()
        verify(TaskProgress.started)
        TaskProgress.ping()
        verify(TaskProgress.lastPingAt > 0)
    }
}
