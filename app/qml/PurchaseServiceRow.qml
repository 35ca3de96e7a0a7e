import QtQuick
import QtQuick.Layouts
import FluentUI

// One service row of the purchase-success popup.
Rectangle {
    id: row
    property var service: ({})
    property string priceText: ""
    property bool badgeBlue: false
    signal clicked()
    implicitHeight: 60
    radius: 8
    border.color: mouse.containsMouse ? FluTheme.primaryColor : "#E5E7EB"
    color: "white"
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        spacing: 10
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            RowLayout {
                spacing: 6
                FluText { text: row.service.name; font.bold: true }
                Rectangle {
                    visible: row.service.badge !== ""
                    implicitWidth: badge.implicitWidth + 10
                    implicitHeight: 18
                    radius: 4
                    color: row.badgeBlue ? "#2563EB" : "#EF4444"
                    FluText { id: badge; anchors.centerIn: parent; text: row.service.badge; color: "white"; font.pixelSize: 11 }
                }
            }
            FluText {
                Layout.fillWidth: true
                text: row.service.desc
                color: "#6B7280"
                font.pixelSize: 12
                elide: Text.ElideRight
            }
        }
        FluText {
            objectName: "servicePrice"
            visible: row.priceText !== ""
            text: row.priceText
            color: "#FF6B35"
            font.bold: true
        }
        FluText { text: "\u203A"; font.pixelSize: 18; color: "#9CA3AF" }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: row.clicked()
    }
}
