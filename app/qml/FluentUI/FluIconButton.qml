import QtQuick
import QtQuick.Controls
import FluentUI

// A button that shows an icon (glyph or picture), with an optional tooltip.
Button {
    id: control
    property string iconText
    property url iconSource
    property color iconColor: FluTheme.textPrimary
    property int iconSize: 14
    property color hoverColor: FluTheme.controlHover
    property string tipText
    implicitWidth: 32
    implicitHeight: 32
    hoverEnabled: true
    ToolTip.visible: tipText !== "" && hovered
    ToolTip.text: tipText
    contentItem: FluIcon {
        iconText: control.iconText
        source: control.iconSource
        iconColor: control.iconColor
        iconSize: control.iconSize
    }
    background: Rectangle {
        radius: FluTheme.radius
        color: control.down ? Qt.darker(control.hoverColor, 1.1) : control.hovered ? control.hoverColor : "transparent"
    }
}
