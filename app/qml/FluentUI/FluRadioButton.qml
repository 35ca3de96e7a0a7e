import QtQuick
import QtQuick.Controls
import FluentUI

RadioButton {
    id: control
    font.pixelSize: FluTheme.fontBody
    indicator: Rectangle {
        implicitWidth: 18; implicitHeight: 18
        x: control.leftPadding
        y: (control.height - height) / 2
        radius: 9
        color: FluTheme.surface
        border.color: control.checked ? FluTheme.primaryColor : FluTheme.textSecondary
        border.width: control.checked ? 5 : 1
    }
    contentItem: FluText {
        text: control.text
        leftPadding: control.indicator.width + 6
        verticalAlignment: Text.AlignVCenter
    }
}
