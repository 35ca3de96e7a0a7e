import QtQuick
import QtQuick.Controls
import FluentUI

MenuItem {
    id: item
    property color textColor: enabled ? FluTheme.textPrimary : FluTheme.textDisabled
    implicitHeight: 34
    font.pixelSize: FluTheme.fontBody
    contentItem: FluText {
        leftPadding: item.checkable ? 20 : 4
        text: item.text
        color: item.textColor
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        radius: 4
        color: item.highlighted ? FluTheme.controlHover : "transparent"
    }
}
