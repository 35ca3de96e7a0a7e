import QtQuick
import QtQuick.Controls
import FluentUI

Switch {
    id: control
    font.pixelSize: FluTheme.fontBody
    indicator: Rectangle {
        implicitWidth: 40; implicitHeight: 20
        x: control.leftPadding
        y: (control.height - height) / 2
        radius: 10
        color: control.checked ? FluTheme.primaryColor : FluTheme.surface
        border.color: control.checked ? FluTheme.primaryColor : FluTheme.textSecondary
        Rectangle {
            width: 12; height: 12; radius: 6
            y: 4
            x: control.checked ? parent.width - width - 4 : 4
            color: control.checked ? "white" : FluTheme.textSecondary
            Behavior on x { NumberAnimation { duration: 120 } }
        }
    }
    contentItem: FluText {
        text: control.text
        leftPadding: control.indicator.width + 8
        verticalAlignment: Text.AlignVCenter
    }
}
