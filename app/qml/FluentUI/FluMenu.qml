import QtQuick
import QtQuick.Controls
import FluentUI

Menu {
    id: menu
    padding: 4
    delegate: FluMenuItem {}
    background: Rectangle {
        implicitWidth: 160
        radius: 6
        color: FluTheme.surface
        border.color: FluTheme.border
    }
}
