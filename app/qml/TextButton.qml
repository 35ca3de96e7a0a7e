import QtQuick

// A filled text button that sizes itself to its text.
Rectangle {
    id: button
    property alias text: label.text
    property color textColor: "white"
    property int textSize: 12
    property color backgroundColor: "#007aff"
    property color borderColor: "#007aff"
    property int borderSize: 0
    property int borderRadius: 4
    readonly property alias pressed: area.pressed
    signal clicked()
    implicitWidth: label.implicitWidth + 24
    implicitHeight: label.implicitHeight + 16
    radius: borderRadius
    border.width: borderSize
    border.color: borderColor
    color: area.containsMouse ? Qt.darker(backgroundColor, 1.1) : backgroundColor
    Text { id: label; anchors.centerIn: parent; color: button.textColor; font.pixelSize: button.textSize }
    MouseArea { id: area; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: button.clicked() }
}
