import QtQuick
import QtQuick.Controls
import FluentUI

// The standard (outlined) button.
Button {
    id: control
    property color textColor: enabled ? FluTheme.textPrimary : FluTheme.textDisabled
    property color normalColor: FluTheme.surface
    property color hoverColor: FluTheme.controlHover
    property color pressedColor: FluTheme.controlPressed
    property color borderColor: FluTheme.border
    property int radius: FluTheme.radius
    implicitHeight: 32
    implicitWidth: Math.max(80, contentItem.implicitWidth + 24)
    font.pixelSize: FluTheme.fontBody
    hoverEnabled: true
    contentItem: FluText {
        text: control.text
        font: control.font
        color: control.textColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        radius: control.radius
        border.color: control.borderColor
        color: control.down ? control.pressedColor : control.hovered ? control.hoverColor : control.normalColor
    }
}
