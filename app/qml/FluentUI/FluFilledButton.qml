import QtQuick
import FluentUI

// The accent button of a form or dialog.
FluButton {
    textColor: "white"
    normalColor: enabled ? FluTheme.primaryColor : FluTheme.textDisabled
    hoverColor: FluTheme.accentHover
    pressedColor: FluTheme.accentPressed
    borderColor: "transparent"
}
