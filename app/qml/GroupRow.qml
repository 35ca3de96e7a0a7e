import QtQuick
import FluentUI
import "."

// A group of the side panel's trees.
Rectangle {
    id: row
    property var groupId: 0
    property string groupName: ""
    property int padCount: 0
    property bool selected: false
    property bool checked: false
    property bool expanded: false
    property bool teamDefault: false
    signal toggleSelected()
    signal toggleExpanded()
    signal checkToggled(bool checked)
    signal menuRequested()

    height: 30
    color: selected ? "#e0e0e0" : "white"

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: mouse => {
            if (mouse.button === Qt.RightButton) row.menuRequested()
            else row.toggleSelected()
        }
    }
    Row {
        anchors { fill: parent; leftMargin: 4 }
        spacing: 4
        Text {
            objectName: "expander"
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            text: row.expanded ? "▾" : "▸"
            color: FluTheme.textSecondary
            MouseArea { anchors { fill: parent; margins: -4 } onClicked: row.toggleExpanded() }
        }
        FluCheckBox {
            anchors.verticalCenter: parent.verticalCenter
            checkable: false
            checked: row.checked
            onClicked: row.checkToggled(!row.checked)
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, 160)
            text: row.groupName
            font.pixelSize: 14
            elide: Text.ElideRight
            color: FluTheme.textPrimary
        }
        Text {
            visible: row.teamDefault
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("团队默认")
            font.pixelSize: 11
            color: "#666666"
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "(" + row.padCount + ")"
            font.pixelSize: 12
            color: FluTheme.textSecondary
        }
    }
}
