import QtQuick
import FluentUI

// A link-like button without a frame.
FluButton {
    textColor: enabled ? FluTheme.primaryColor : FluTheme.textDisabled
    normalColor: "transparent"
    hoverColor: FluTheme.controlHover
    borderColor: "transparent"
    implicitWidth: contentItem.implicitWidth + 16
}
