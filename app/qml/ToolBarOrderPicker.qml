import QtQuick
import QtQuick.Controls
import FluentUI

// A strip of toolbar entries; dragging one to another place reorders the model.
ListView {
    id: strip
    property bool moved: false
    signal dragFinished()

    orientation: ListView.Horizontal
    spacing: 6
    readonly property bool overflowing: contentWidth > width + 1
    implicitHeight: overflowing ? 40 : 32
    interactive: false
    clip: true
    ScrollBar.horizontal: ScrollBar { policy: strip.overflowing ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }

    delegate: Rectangle {
        id: chip
        required property string name
        required property string text
        required property int index
        width: label.implicitWidth + 20
        height: 28
        radius: 4
        color: drag.pressed ? "#d6e6ff" : "#f2f4f7"
        border.color: "#dcdcdc"
        FluText { id: label; anchors.centerIn: parent; text: chip.text; font.pixelSize: 12; color: "#333" }
        MouseArea {
            id: drag
            anchors.fill: parent
            cursorShape: Qt.SizeHorCursor
            onPositionChanged: function (mouse) {
                const p = mapToItem(strip.contentItem, mouse.x, mouse.y)
                const to = strip.indexAt(p.x, strip.height / 2)
                if (to >= 0 && to !== chip.index) {
                    strip.model.move(chip.index, to, 1)
                    strip.moved = true
                }
            }
            onReleased: if (strip.moved) { strip.moved = false; strip.dragFinished() }
        }
    }
}
