import QtQuick
import QtQuick.Layouts
import FluentUI

// The key-mapping page of the phone window's side panel: adds buttons and the
// joystick, switches key mapping, reloads or saves the shared key map.
ColumnLayout {
    id: panel

    property var model: typeof keymapperModel !== "undefined" ? keymapperModel : null
    property var settings: typeof SettingsHelper !== "undefined" ? SettingsHelper : null
    // The editor over the picture: it places new keys where they cover nothing.
    property var overlay: null
    signal saved()

    spacing: 8

    FluFilledButton {
        objectName: "keyMapAddButton"
        Layout.fillWidth: true
        text: qsTr("新增按键")
        onClicked: panel.overlay ? panel.overlay.addKey() : panel.model.addItem(2, "J")
    }
    FluText {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        font.pixelSize: 11
        color: "#666"
        text: qsTr("使用“鼠标左键”新增按键")
    }
    FluFilledButton {
        objectName: "keyMapAddJoystick"
        Layout.fillWidth: true
        text: qsTr("方向摇杆")
        onClicked: panel.model.addItem(1, "W|S|A|D")
    }
    FluText {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        font.pixelSize: 11
        color: "#666"
        text: qsTr("使用“AWSD”控制人物移动")
    }
    RowLayout {
        FluText { text: qsTr("键盘映射开关") }
        FluToggleSwitch {
            objectName: "keyMapSwitch"
            checked: !!panel.settings && Number(panel.settings.get("keymap", 0)) === 1
            onClicked: if (panel.settings) panel.settings.save("keymap", checked ? 1 : 0)
        }
    }
    RowLayout {
        FluButton {
            objectName: "keyMapRestore"
            text: qsTr("还原")
            onClicked: panel.model.loadConfig()
        }
        FluFilledButton {
            objectName: "keyMapSave"
            text: qsTr("保存")
            onClicked: {
                panel.model.saveConfig()
                panel.saved()
            }
        }
    }
}
