import QtQuick
import QtQuick.Controls
import FluentUI

Slider {
    id: control
    background: Rectangle {
        x: control.leftPadding
        y: control.topPadding + control.availableHeight / 2 - height / 2
        width: control.availableWidth; height: 4; radius: 2
        color: FluTheme.border
        Rectangle { width: control.visualPosition * parent.width; height: parent.height; radius: 2; color: FluTheme.primaryColor }
    }
    handle: Rectangle {
        x: control.leftPadding + control.visualPosition * (control.availableWidth - width)
        y: control.topPadding + control.availableHeight / 2 - height / 2
        width: 18; height: 18; radius: 9
        color: FluTheme.surface
        border.color: FluTheme.primaryColor
        border.width: control.pressed ? 5 : 4
    }
}
