import QtQuick
import QtQuick.Layouts
import FluentUI

// One template of the automation popup: icon, title and a two-line description.
Rectangle {
    id: cardItem
    required property var modelData
    readonly property var card: modelData
    // The platform's own icon stands in when the remote one does not load.
    property bool remoteFailed: false
    readonly property string shownIcon: card.remoteIcon !== "" && !remoteFailed ? card.remoteIcon : card.localIcon
    signal clicked()

    radius: 8
    border.color: mouse.containsMouse ? FluTheme.primaryColor : "#E5E7EB"
    color: "white"

    RowLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 10
        Rectangle {
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            Layout.alignment: Qt.AlignTop
            radius: 8
            color: "#F3F4F6"
            Image {
                objectName: "templateIcon"
                anchors.centerIn: parent
                width: 26
                height: 26
                sourceSize: Qt.size(26, 26)
                fillMode: Image.PreserveAspectFit
                source: cardItem.shownIcon
                onStatusChanged: if (status === Image.Error && source.toString() === cardItem.card.remoteIcon) cardItem.remoteFailed = true
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 4
            FluText {
                Layout.fillWidth: true
                text: cardItem.card.title
                font.pixelSize: 14
                font.bold: true
                lineHeight: 19
                lineHeightMode: Text.FixedHeight
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            FluText {
                Layout.fillWidth: true
                text: cardItem.card.desc
                font.pixelSize: 12
                lineHeight: 17
                lineHeightMode: Text.FixedHeight
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                color: "#6B7280"
            }
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: cardItem.clicked()
    }
}
