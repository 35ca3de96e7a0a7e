import QtQuick
import FluentUI

// The pill of the promotion page's two tabs; the highlight slides in 220 ms.
Rectangle {
    id: tabs
    property int currentIndex: 0
    readonly property var labels: [qsTr("场景介绍"), qsTr("快速入门")]
    signal tabChosen(int index)
    width: 280
    height: 40
    radius: 20
    color: "#EEF2F7"
    Rectangle {
        width: tabs.width / 2 - 4
        height: tabs.height - 8
        y: 4
        x: 4 + tabs.currentIndex * (tabs.width / 2)
        radius: height / 2
        color: FluTheme.primaryColor
        Behavior on x { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }
    }
    Row {
        anchors.fill: parent
        Repeater {
            model: tabs.labels
            Item {
                required property int index
                required property string modelData
                objectName: "promoTab" + index
                width: tabs.width / 2
                height: tabs.height
                FluText {
                    anchors.centerIn: parent
                    text: modelData
                    color: tabs.currentIndex === index ? "white" : "#4B5563"
                    font.bold: tabs.currentIndex === index
                }
                MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: tabs.tabChosen(index) }
            }
        }
    }
}
