import QtQuick
import FluentUI

// An icon: a picture when source is set, otherwise a glyph.
Item {
    property alias source: image.source
    property alias iconText: glyph.text
    property alias iconColor: glyph.color
    property int iconSize: 16
    implicitWidth: iconSize
    implicitHeight: iconSize
    Image {
        id: image
        anchors.fill: parent
        visible: source.toString() !== ""
        fillMode: Image.PreserveAspectFit
        sourceSize: Qt.size(width * 2, height * 2)
    }
    Text {
        id: glyph
        anchors.centerIn: parent
        visible: !image.visible
        font.pixelSize: parent.iconSize
        color: FluTheme.textPrimary
    }
}
