import QtQuick
import FluentUI

Text {
    color: enabled ? FluTheme.textPrimary : FluTheme.textDisabled
    font.pixelSize: FluTheme.fontBody
    font.family: FluTheme.fontFamily
    renderType: Text.NativeRendering
    elide: Text.ElideNone
}
