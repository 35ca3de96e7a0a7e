import QtQuick
import QtQuick.Controls
import FluentUI

FluTextBox {
    id: control
    property bool revealed: false
    cleanEnabled: false
    echoMode: revealed ? TextInput.Normal : TextInput.Password
    rightPadding: 32
    FluIconButton {
        anchors { right: parent.right; verticalCenter: parent.verticalCenter; rightMargin: 2 }
        width: 26; height: 26
        iconText: control.revealed ? "\u25C9" : "\u25CE"
        iconSize: 12
        focusPolicy: Qt.NoFocus
        onClicked: control.revealed = !control.revealed
    }
}
