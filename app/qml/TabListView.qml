import QtQuick
import FluentUI

// Equal-width tabs filling the row.
Row {
    id: tabs
    property var model: []
    property int currentIndex: 0
    property bool updateOnClick: true
    signal menuSelected(int index)
    Repeater {
        model: tabs.model
        delegate: Rectangle {
            required property var modelData
            required property int index
            width: tabs.width / Math.max(1, tabs.model.length)
            height: tabs.height
            radius: 4
            color: index === tabs.currentIndex ? ThemeUI.primaryBgColor : "transparent"
            Text {
                anchors.centerIn: parent
                text: modelData
                font.pixelSize: 12
                color: index === tabs.currentIndex ? ThemeUI.primaryColor : "#637199"
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: {
                    if (index === tabs.currentIndex) return
                    if (tabs.updateOnClick) tabs.currentIndex = index
                    tabs.menuSelected(index)
                }
            }
        }
    }
}
