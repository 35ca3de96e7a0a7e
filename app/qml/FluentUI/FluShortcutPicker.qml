import QtQuick
import QtQuick.Controls
import FluentUI

// Shows a key sequence; clicked, it records the next key combination.
FluButton {
    id: picker
    property string current
    property bool recording: false
    signal accepted()
    text: recording ? qsTr("请按下快捷键") : (current === "" ? "—" : current)
    focusPolicy: Qt.StrongFocus
    onClicked: { recording = true; forceActiveFocus() }
    onActiveFocusChanged: if (!activeFocus) recording = false
    Keys.onPressed: function (event) {
        if (!recording) return
        event.accepted = true
        if (event.key === Qt.Key_Escape) { recording = false; return }
        const seq = FluTools.keySequenceText(event.key, event.modifiers)
        if (seq === "") return   // a modifier alone: wait for the key
        current = seq
        recording = false
        accepted()
    }
}
