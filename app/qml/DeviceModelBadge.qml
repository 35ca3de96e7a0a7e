import QtQuick

// The device-model capsule of cards, tiles and the phone window's title.
Item {
    id: badge
    property var displayName: ""
    property var configName: ""
    property real availableWidth: 0
    property url iconSource: "qrc:/res/pad/android_avatar.png"
    property bool showIcon: true
    property real badgeHeight: 20
    property real iconSize: 12
    property real horizontalPadding: 14
    property real rowSpacing: 5

    readonly property string label: {
        const name = displayName === undefined || displayName === null ? "" : String(displayName)
        if (name !== "") return name
        return configName === undefined || configName === null ? "" : String(configName)
    }
    readonly property bool hasContent: label !== ""
    readonly property real labelLimit: availableWidth > 0
        ? Math.max(8, availableWidth - (showIcon ? 34 : 16)) : -1
    readonly property real contentWidth: row.implicitWidth
    readonly property real capsuleWidth: {
        const natural = contentWidth + horizontalPadding
        return Math.min(natural, availableWidth > 0 ? availableWidth : natural)
    }

    visible: hasContent
    implicitWidth: hasContent ? capsuleWidth : 0
    implicitHeight: hasContent ? badgeHeight : 0

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        // With a width to keep to, the label's limit keeps the row inside the capsule.
        clip: badge.availableWidth <= 0
        color: "#D4D8EC"
        Row {
            id: row
            anchors.centerIn: parent
            spacing: badge.rowSpacing
            Image {
                visible: badge.showIcon
                anchors.verticalCenter: parent.verticalCenter
                source: badge.showIcon ? badge.iconSource : ""
                height: badge.iconSize
                width: badge.showIcon ? (implicitHeight > 0 ? implicitWidth * badge.iconSize / implicitHeight
                                                            : badge.iconSize) : 0
                fillMode: Image.PreserveAspectFit
            }
            Text {
                id: text
                objectName: "badgeLabel"
                anchors.verticalCenter: parent.verticalCenter
                text: badge.label
                font.pixelSize: 10
                font.bold: true
                color: "#3A4A66"
                elide: Text.ElideRight
                width: badge.labelLimit > 0 ? Math.min(implicitWidth, badge.labelLimit) : implicitWidth
            }
        }
    }
}
