import QtQuick

// A filled button with an icon before its text.
Rectangle {
    id: button
    property alias text: label.text
    property color textColor: "white"
    property int textSize: 12
    property color backgroundColor: "#007aff"
    property color borderColor: "#007aff"
    property int borderSize: 0
    property int borderRadius: 4
    property url iconSource
    property int iconSize: 16
    readonly property alias pressed: area.pressed
    signal clicked()
    implicitWidth: row.implicitWidth + 24
    implicitHeight: Math.max(iconSize, label.implicitHeight) + 16
    radius: borderRadius
    border.width: borderSize
    border.color: borderColor
    color: area.containsMouse ? Qt.darker(backgroundColor, 1.1) : backgroundColor
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        Image { source: button.iconSource; width: button.iconSize; height: button.iconSize; anchors.verticalCenter: parent.verticalCenter; visible: source.toString() !== "" }
        Text { id: label; color: button.textColor; font.pixelSize: button.textSize; anchors.verticalCenter: parent.verticalCenter }
    }
    MouseArea { id: area; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: button.clicked() }
}
