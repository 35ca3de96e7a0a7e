pragma Singleton
import QtQuick

// The phone window's toolbar entries in their default order.
QtObject {
    readonly property var defaultToolModel: [
        { name: "home", text: qsTr("主页") }, { name: "back", text: qsTr("返回") },
        { name: "menu", text: qsTr("菜单") }, { name: "volumeUp", text: qsTr("音量+") },
        { name: "volumeDown", text: qsTr("音量-") }, { name: "rotate", text: qsTr("旋转") },
        { name: "screenshot", text: qsTr("截图") }, { name: "clipboard", text: qsTr("剪贴板") },
        { name: "upload", text: qsTr("上传") }, { name: "keymap", text: qsTr("键位") },
        { name: "reboot", text: qsTr("重启") }, { name: "more", text: qsTr("更多") }
    ]
}
