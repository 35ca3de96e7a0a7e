import QtQuick

Item {
    id: button
    property alias text: label.text
    property color textColor: ThemeUI.blueColor
    signal btnClicked()
    implicitWidth: 120
    implicitHeight: 40
    Text {
        id: label
        anchors.fill: parent
        horizontalAlignment: Text.AlignRight
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: 14
        wrapMode: Text.Wrap
        elide: Text.ElideRight
        color: button.textColor
    }
    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: if (button.enabled) button.btnClicked() }
}
