import QtQuick

Text {
    id: button
    property color textColor: "#666"
    property int textSize: 14
    property bool textBold: false
    property bool textUnderline: false
    signal clicked()
    color: textColor
    font.pixelSize: textSize
    font.bold: textBold
    font.underline: textUnderline
    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: button.clicked() }
}
