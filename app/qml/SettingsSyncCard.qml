import QtQuick
import QtQuick.Layouts
import FluentUI
import "SettingsRules.js" as Rules

// The settings page's card of event sync: how the master phone is chosen and
// what happens to the phone windows around it.
Rectangle {
    id: card
    property var view
    property string key
    Layout.fillWidth: true
    implicitHeight: body.implicitHeight + 56
    radius: 8
    color: FluTheme.dark ? "#2b2b2b" : "white"
    Component.onCompleted: {
        const m = Object.assign({}, view.sectionItems)
        m[key] = card
        view.sectionItems = m
    }
    onYChanged: Qt.callLater(view.updateHighlight)

    function store(key, value) { SettingsHelper.save(key, value) }

    component Line: RowLayout {
        property string label
        default property alias cells: cellsRow.data
        Layout.fillWidth: true
        spacing: 12
        SettingsLabel { text: parent.label }
        Flow { id: cellsRow; Layout.fillWidth: true; spacing: 12 }
    }
    // Loaded once when the page is built; every click stores the new state.
    component Switch: FluCheckBox {
        property string key
        Component.onCompleted: checked = Rules.asBool(SettingsHelper.get(key, false))
        onClicked: card.store(key, checked)
    }

    FluText { x: 20; y: 16; text: qsTr("同步操作设置"); font.pixelSize: 16; font.bold: true }
    ColumnLayout {
        id: body
        x: 20; y: 48; width: parent.width - 40
        spacing: 12
        Line {
            label: qsTr("同步方式:")
            Repeater {
                model: [{ text: qsTr("手动选择主控设备"), value: "manual" }, { text: qsTr("自动选择主控设备"), value: "auto" }]
                FluRadioButton {
                    required property var modelData
                    objectName: "syncMasterMode_" + modelData.value
                    text: modelData.text
                    checked: String(SettingsHelper.get("syncMasterMode", "auto")) === modelData.value
                    onClicked: card.store("syncMasterMode", modelData.value)
                }
            }
        }
        Line {
            label: qsTr("同步操作窗口设置:")
            Switch {
                objectName: "syncAutoCloseOtherWindows"
                key: "syncAutoCloseOtherWindows"
                text: qsTr("开启同步操作时，自动关闭其他云机窗口")
            }
            Switch {
                objectName: "syncExitOnMasterClose"
                key: "syncExitOnMasterClose"
                text: qsTr("同步操作时，关闭主控设备自动退出同步操作状态")
            }
        }
    }
}
