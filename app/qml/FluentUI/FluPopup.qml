import QtQuick
import QtQuick.Controls
import FluentUI

// A modal popup centred in its window.
Popup {
    id: popup
    modal: true
    anchors.centerIn: Overlay.overlay
    closePolicy: Popup.CloseOnEscape
    padding: 0
    background: Rectangle {
        radius: 8
        color: FluTheme.surface
        border.color: FluTheme.border
    }
    Overlay.modal: Rectangle { color: "#66000000" }
}
