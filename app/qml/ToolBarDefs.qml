pragma Singleton
import QtQuick

// The phone window's tools in their default order, and the overflow entry the
// tool bar adds when they do not fit.
QtObject {
    readonly property var defaultToolModel: [
        { name: "operation_script", icon: "qrc:/res/pad/operation_script.svg", title: qsTr("操作脚本") },
        { name: "upload", icon: "qrc:/res/pad/pad_upload.png", title: qsTr("导入文件") },
        { name: "app", icon: "qrc:/res/pad/pad_app.png", title: qsTr("安装app") },
        { name: "volume_up", icon: "qrc:/res/pad/pad_audio_add.png", title: qsTr("音量+") },
        { name: "volume_down", icon: "qrc:/res/pad/pad_audio_sub.png", title: qsTr("音量-") },
        { name: "rotation", icon: "qrc:/res/pad/pad_rotate.png", title: qsTr("旋转") },
        { name: "live", icon: "qrc:/res/pad/pad_live.png", title: qsTr("直播") },
        { name: "keymap", icon: "qrc:/res/pad/pad_keymap.png", title: qsTr("按键映射") },
        { name: "change_machine", icon: "qrc:/res/pad/pad_changemachine.png", title: qsTr("换机") },
        { name: "reset", icon: "qrc:/res/pad/pad_reset.png", title: qsTr("恢复出厂设置") },
        { name: "clipboard", icon: "qrc:/res/pad/pad_board.png", title: qsTr("剪贴板") },
        { name: "share", icon: "qrc:/res/pad/pad_share.png", title: qsTr("分享") },
        { name: "relay", icon: "qrc:/res/pad/pad_relay.png", title: qsTr("接力") },
        { name: "screenshot_remote", icon: "qrc:/res/pad/pad_screenshot.png", title: qsTr("云机截图") },
        { name: "screenshot_local", icon: "qrc:/res/pad/pad_screenshot.png", title: qsTr("本地截图") },
        { name: "screenshot_dir", icon: "qrc:/res/pad/pad_file.png", title: qsTr("截图目录") },
        { name: "reboot", icon: "qrc:/res/pad/pad_reboot.png", title: qsTr("重启") },
        { name: "onekey", icon: "qrc:/res/pad/pad_onekey.png", title: qsTr("一键新机") },
        { name: "adb", icon: "qrc:/res/pad/pad_adb.png", title: qsTr("ADB") },
        { name: "blow", icon: "qrc:/res/pad/pad_blow.png", title: qsTr("吹一吹") },
        { name: "shake", icon: "qrc:/res/pad/pad_shake.png", title: qsTr("摇一摇") },
        { name: "navigationbar", icon: "qrc:/res/pad/pad_navigationbar.png", title: qsTr("导航栏") }
    ]

    // Tools shown only with a menu permission (AppUtils.hasMenuPermission knows which).
    readonly property var guardedTools: ["reset", "onekey", "change_machine", "share", "relay"]

    function moreEntry(expanded) {
        return { name: "more", icon: "qrc:/res/pad/pad_more.png", title: expanded ? qsTr("收起") : qsTr("更多") }
    }
}
