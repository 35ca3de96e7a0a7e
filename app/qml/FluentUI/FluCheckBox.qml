import QtQuick
import QtQuick.Controls
import FluentUI

CheckBox {
    id: control
    property color textColor: FluTheme.textPrimary
    font.pixelSize: FluTheme.fontBody
    indicator: Rectangle {
        implicitWidth: 18; implicitHeight: 18
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: 3
        color: control.checked ? FluTheme.primaryColor : FluTheme.surface
        border.color: control.checked ? FluTheme.primaryColor : FluTheme.textSecondary
        // Empty while unticked: a grid shows a box on every tile, and the mark's glyph comes
        // from a fallback font.
        Text { anchors.centerIn: parent; text: control.checked ? "\u2713" : ""; color: "white"; visible: control.checked
               font.pixelSize: 13 }
    }
    contentItem: FluText {
        text: control.text
        color: control.textColor
        leftPadding: control.indicator.width + 6
        verticalAlignment: Text.AlignVCenter
    }
}
