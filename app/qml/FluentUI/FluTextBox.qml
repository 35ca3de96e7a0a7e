import QtQuick
import QtQuick.Controls
import FluentUI

TextField {
    id: control
    property bool cleanEnabled: true
    implicitHeight: 32
    implicitWidth: 240
    font.pixelSize: FluTheme.fontBody
    color: enabled ? FluTheme.textPrimary : FluTheme.textDisabled
    placeholderTextColor: FluTheme.textDisabled
    selectByMouse: true
    selectionColor: FluTheme.primaryColor
    rightPadding: cleanEnabled && text !== "" ? 28 : 8
    leftPadding: 8
    background: Rectangle {
        radius: FluTheme.radius
        color: FluTheme.surface
        border.color: control.activeFocus ? FluTheme.primaryColor : FluTheme.border
        border.width: control.activeFocus ? 2 : 1
    }
    FluIconButton {
        visible: control.cleanEnabled && control.text !== "" && control.activeFocus && !control.readOnly
        anchors { right: parent.right; verticalCenter: parent.verticalCenter; rightMargin: 2 }
        width: 26; height: 26
        iconText: "\u2715"
        iconSize: 10
        focusPolicy: Qt.NoFocus
        onClicked: control.clear()
    }
}
