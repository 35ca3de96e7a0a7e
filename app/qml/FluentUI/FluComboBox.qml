import QtQuick
import QtQuick.Controls
import FluentUI

ComboBox {
    id: control
    implicitHeight: 32
    implicitWidth: 160
    font.pixelSize: FluTheme.fontBody
    background: Rectangle {
        radius: FluTheme.radius
        color: control.hovered ? FluTheme.controlHover : FluTheme.surface
        border.color: control.activeFocus ? FluTheme.primaryColor : FluTheme.border
    }
}
