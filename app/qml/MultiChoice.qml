import QtQuick
import QtQuick.Controls
import FluentUI
import "."

// "多选" of the device toolbar: pick 20, 50, 100 or a custom number of devices, and
// switch the grid's rubber-band selection.
Item {
    id: control
    property bool rectangleSelectionMode: readSetting()
    readonly property var entries: ["20", "50", "100", qsTr("自定义")]
    signal menuSelected(string name)

    implicitHeight: 40
    implicitWidth: label.implicitWidth + 16 + 14

    function readSetting() {
        return typeof SettingsHelper !== "undefined"
            && String(SettingsHelper.get("rectangleSelectionMode", false)) === "true"
    }

    function setRubberBand(on) {
        rectangleSelectionMode = on
        if (typeof SettingsHelper !== "undefined") SettingsHelper.save("rectangleSelectionMode", on)
        menu.close()
    }

    Row {
        anchors.centerIn: parent
        spacing: 2
        Text { id: label; text: qsTr("多选"); font.pixelSize: 13; color: FluTheme.textPrimary
               anchors.verticalCenter: parent.verticalCenter }
        Text { text: "⌄"; font.pixelSize: 16; width: 16; color: FluTheme.textPrimary
               anchors.verticalCenter: parent.verticalCenter }
    }
    MouseArea { anchors.fill: parent; onClicked: menu.open() }

    Popup {
        id: menu
        objectName: "multiChoiceMenu"
        width: Math.max(140, control.width)
        height: 192
        x: (control.width - width) / 2
        y: control.height + 16
        padding: 0
        closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
        onAboutToShow: control.rectangleSelectionMode = control.readSetting()
        background: Rectangle { radius: 6; color: FluTheme.surface; border.color: FluTheme.border }
        contentItem: Column {
            Repeater {
                model: control.entries
                delegate: Rectangle {
                    required property string modelData
                    width: menu.width
                    height: 32
                    color: area.containsMouse ? "#e0e0e0" : "transparent"
                    Behavior on color { ColorAnimation { duration: 80 } }
                    Text { x: 20; anchors.verticalCenter: parent.verticalCenter; text: modelData
                           font.pixelSize: 13; color: FluTheme.textPrimary }
                    MouseArea {
                        id: area
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: { control.menuSelected(modelData); menu.close() }
                    }
                }
            }
            Item {
                width: menu.width
                height: 64
                Text { x: 20; anchors.verticalCenter: parent.verticalCenter; text: qsTr("鼠标框选")
                       font.pixelSize: 13; color: FluTheme.textPrimary }
                FluToggleSwitch {
                    objectName: "rubberBandSwitch"
                    anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
                    checked: control.rectangleSelectionMode
                    onToggled: control.setRubberBand(checked)
                }
            }
        }
    }
}
