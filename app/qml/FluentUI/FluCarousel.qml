import QtQuick
import FluentUI

// Pages that advance by themselves; delegate receives modelData and index.
Item {
    id: carousel
    property var model: []
    property Component delegate
    property bool autoPlay: true
    property int loopTime: 4000
    property bool showIndicator: true
    property alias currentIndex: list.currentIndex
    clip: true

    ListView {
        id: list
        anchors.fill: parent
        orientation: ListView.Horizontal
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        highlightMoveDuration: 300
        boundsBehavior: Flickable.StopAtBounds
        model: carousel.model
        delegate: Loader {
            required property var modelData
            required property int index
            width: list.width
            height: list.height
            sourceComponent: carousel.delegate
        }
    }
    Timer {
        running: carousel.autoPlay && list.count > 1 && carousel.visible
        interval: carousel.loopTime
        repeat: true
        onTriggered: list.currentIndex = (list.currentIndex + 1) % list.count
    }
    Row {
        visible: carousel.showIndicator && list.count > 1
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 8 }
        spacing: 6
        Repeater {
            model: list.count
            Rectangle {
                required property int index
                width: 6; height: 6; radius: 3
                color: index === list.currentIndex ? "white" : "#80ffffff"
            }
        }
    }
}
