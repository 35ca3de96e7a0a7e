pragma Singleton
import QtQuick

// Keys of the local keyboard as Android key codes, for phone windows without key mapping.
QtObject {
    readonly property var keyMapping: {
        const table = {}
        table[Qt.Key_Backspace] = 67
        table[Qt.Key_Tab] = 61
        table[Qt.Key_Return] = 66
        table[Qt.Key_Enter] = 66
        table[Qt.Key_Shift] = 59
        table[Qt.Key_Control] = 113
        table[Qt.Key_Alt] = 57
        table[Qt.Key_Space] = 62
        table[Qt.Key_Comma] = 55
        table[Qt.Key_Period] = 56
        table[Qt.Key_Left] = 21
        table[Qt.Key_Up] = 19
        table[Qt.Key_Right] = 22
        table[Qt.Key_Down] = 20
        for (let i = 0; i < 10; ++i) table[Qt.Key_0 + i] = 7 + i
        for (let i = 0; i < 26; ++i) table[Qt.Key_A + i] = 29 + i
        return table
    }

    function adjustPlatformKeyCode(code) {
        return code === Qt.Key_Back ? 0x08 : code
    }

    // -1 for a key without an Android code.
    function getAndroidKeyCode(code) {
        const android = keyMapping[adjustPlatformKeyCode(code)]
        return android === undefined ? -1 : android
    }
}
