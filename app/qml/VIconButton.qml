import QtQuick

// A wide button: a 16-px icon and a wrapping text that fills the rest.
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
    readonly property alias pressed: area.pressed
    signal clicked()
    implicitWidth: 200
    implicitHeight: 40
    radius: borderRadius
    border.width: borderSize
    border.color: borderColor
    color: area.containsMouse ? Qt.darker(backgroundColor, 1.1) : backgroundColor
    Image { id: icon; source: button.iconSource; width: 16; height: 16; x: 12; anchors.verticalCenter: parent.verticalCenter }
    Text {
        id: label
        anchors { left: icon.right; leftMargin: 4; right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
        color: button.textColor; font.pixelSize: button.textSize; wrapMode: Text.Wrap
    }
    MouseArea { id: area; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: button.clicked() }
}
