import QtQuick
import QtQuick.Controls
import FluentUI

// A sample window of the router's "/test" route: three categories beside a grid of
// sample items. Nothing in the program opens it.
FluWindow {
    id: window
    width: 900
    height: 600
    title: "Test"

    property int currentCategory: 0
    readonly property var categories: [
        { name: "Category A", items: ["A1", "A2", "A3", "A4"] },
        { name: "Category B", items: ["B1", "B2", "B3"] },
        { name: "Category C", items: ["C1", "C2", "C3", "C4", "C5"] }
    ]

    Row {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12
        ListView {
            width: 200
            height: parent.height
            model: window.categories
            delegate: Rectangle {
                required property var modelData
                required property int index
                width: 200
                height: 32
                color: window.currentCategory === index ? FluTheme.controlHover : "transparent"
                FluText { x: 8; anchors.verticalCenter: parent.verticalCenter; text: modelData.name }
                MouseArea { anchors.fill: parent; onClicked: window.currentCategory = index }
            }
        }
        GridView {
            width: parent.width - 212
            height: parent.height
            cellWidth: 120
            cellHeight: 80
            model: window.categories[window.currentCategory].items
            delegate: Rectangle {
                required property string modelData
                width: 110
                height: 70
                radius: 6
                border.color: FluTheme.border
                FluText { anchors.centerIn: parent; text: modelData }
            }
        }
    }
}
