import QtQuick
import QtQuick.Controls

// A check box drawn with images, with an elided one-line label.
CheckBox {
    id: box
    property int fontSize: 12
    property int horizontalAlignment: Text.AlignLeft
    property color textColor: ThemeUI.primaryColor
    property url selectedImage
    property url unselectedImag
    property url partialSelectedImage
    property string tooltip
    property int maxWidth: -1
    padding: 0
    ToolTip.visible: tooltip !== "" && hovered
    ToolTip.delay: 1000
    ToolTip.text: tooltip
    indicator: Item {}
    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: Math.max(16, caption.implicitHeight)
        Row {
            id: row
            spacing: 5
            x: box.horizontalAlignment === Text.AlignHCenter ? (parent.width - width) / 2
             : box.horizontalAlignment === Text.AlignRight ? parent.width - width : 0
            anchors.verticalCenter: parent.verticalCenter
            Image {
                width: 16; height: 16
                anchors.verticalCenter: parent.verticalCenter
                source: box.checkState === Qt.Checked ? box.selectedImage
                      : box.checkState === Qt.PartiallyChecked ? box.partialSelectedImage : box.unselectedImag
            }
            Text {
                id: caption
                text: box.text
                color: box.textColor
                font.pixelSize: box.fontSize
                elide: Text.ElideRight
                maximumLineCount: 1
                width: Math.min(implicitWidth, (box.maxWidth >= 0 ? box.maxWidth : box.width) - 21)
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
