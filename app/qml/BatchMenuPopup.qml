import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FluentUI
import "."

// The batch menu: the operations on the checked devices, grouped in two columns.
Popup {
    id: menu
    objectName: "batchMenuPopup"
    property var permissionList: []
    property int isTeamSubUser: 0
    property bool isSuperAdminGroup: false
    property string projectName: AppConfig.projectName
    property string channel: AppConfig.channel
    signal menuItemClicked(string name)

    width: 360
    height: parent ? Math.min(implicitHeight, parent.height - 16) : implicitHeight
    padding: 8
    // The sections are laid out only once the menu shows, after it was placed: the
    // window's edges keep the grown menu inside, scrolling what does not fit.
    margins: 8
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    function allowed(name) {
        return AppUtils.hasMenuPermission(name, permissionList, isTeamSubUser, isSuperAdminGroup)
    }
    function item(label, name, isNew) { return { label: label, name: name, isNew: isNew === true } }
    function when(on, entry) { return on ? [entry] : [] }

    // [[left groups], [right groups]]; each group {title, items}; empty groups are left out.
    function columns() {
        const orvo = projectName === "orvocloud"
        const quill = projectName === "quillphone"
        const a001 = channel === "a001"
        const fullAuth = isTeamSubUser === 0 || isSuperAdminGroup
        const authItem = (label, name) => when(fullAuth || allowed(name), item(label, name))
        const apps = [].concat(when(orvo, item(qsTr("自动化"), "batchAutomation", true)),
            [item(qsTr("批量安装"), "batchInstall"), item(qsTr("批量启动"), "batchStart"),
             item(qsTr("批量停止"), "batchStop"), item(qsTr("批量卸载"), "batchUninstall"),
             item(qsTr("进程保活"), "batchAppKeepalive"), item(qsTr("进程隐藏"), "batchAppHide"),
             item(qsTr("开启ROOT"), "oneClickRoot"), item(qsTr("关闭ROOT"), "disableRoot")])
        const auth = [].concat(authItem(qsTr("设备授权"), "deviceAuthorize"),
                               authItem(qsTr("取消授权"), "cancelAuthorization"),
                               a001 ? [] : authItem(qsTr("设备转移"), "deviceTransfer"))
        const billing = quill ? [] : [item(qsTr("停止计费"), "stopBilling"), item(qsTr("开启计费"), "startBilling"),
                                      item(qsTr("删除设备"), "deleteDevice")]
        const manage = [].concat([item(qsTr("复制设备ID"), "copyPadCode"), item(qsTr("重启设备"), "rebootDevice"),
                                  item(qsTr("批量定时重启"), "batchScheduledReboot")],
            when(allowed("reset"), item(qsTr("重置设备"), "resetDevice")),
            when(allowed("changeConfig"), item(qsTr("更换配置"), "changeConfig")),
            when(allowed("changeRegion"), item(qsTr("批量换区"), "changeRegion")),
            when(allowed("oneClickNewDevice"), item(qsTr("一键新机"), "oneClickNewDevice")),
            [item(qsTr("分组管理"), "groupManagement"), item(qsTr("重命名/备注"), "rename"),
             item(qsTr("修改分辨率"), "modifyResolution")],
            quill ? [] : [item(qsTr("备份"), "backup"), item(qsTr("克隆"), "clone")])
        const system = a001
            ? [].concat([item(qsTr("语言时区"), "languageTimezone")],
                        when(allowed("systemVersion"), item(qsTr("更新系统"), "systemVersion")))
            : [].concat(when(allowed("modifyProxy"), item(qsTr("修改代理"), "modifyProxy")),
                        [item(qsTr("语言时区"), "languageTimezone")],
                        when(!quill, item(qsTr("SIM卡"), "changeSimInfo")),
                        when(allowed("systemVersion"), item(qsTr("更新系统"), "systemVersion")))
        const systemAll = system.concat(when(allowed("exportIp"), item(qsTr("导出代理IP"), "exportIp")))
        const dev = [].concat([item(qsTr("ADB命令"), "adb"), item(qsTr("开启ADB"), "open_adb"),
                               item(qsTr("关闭ADB"), "close_adb")],
                              when(orvo, item(qsTr("变更机型"), "changeMachine")))
        const group = (title, items) => items.length > 0 ? [{ title: title, items: items }] : []
        return [[].concat(group(qsTr("应用操作"), apps), group(qsTr("授权/转移"), auth),
                          group(qsTr("计时管理"), billing)),
                [].concat(group(qsTr("设备管理"), manage), group(qsTr("系统/网络"), systemAll),
                          group(qsTr("开发者"), dev))]
    }
    // Every entry's name, in menu order (left column, then right).
    function itemNames() {
        const names = []
        for (const column of columns()) for (const g of column) for (const i of g.items) names.push(i.name)
        return names
    }
    function choose(name) {
        close()
        menuItemClicked(name)
    }

    function keepInside() {
        if (!parent || !visible) return
        const h = height > 0 ? height : implicitHeight
        if (x + width > parent.width - 8) x = Math.max(8, parent.width - width - 8)
        if (x < 8) x = 8
        if (h > 0) {
            if (y + h > parent.height - 8) y = Math.max(8, parent.height - h - 8)
            if (y < 8) y = 8
        }
    }
    onOpened: {
        flick.contentY = 0
        keepInside()
    }
    onHeightChanged: keepInside()
    Connections {
        target: menu.parent
        function onWidthChanged() { menu.keepInside() }
        function onHeightChanged() { menu.keepInside() }
    }

    background: Rectangle { color: FluTheme.surface; radius: 6; border.color: "#dcdcdc" }
    contentItem: Flickable {
        id: flick
        implicitHeight: row.implicitHeight
        contentHeight: row.implicitHeight
        clip: true
        RowLayout {
            id: row
            width: flick.width
            spacing: 8
            Repeater {
                model: menu.visible ? menu.columns() : []
                ColumnLayout {
                    Layout.alignment: Qt.AlignTop
                    Layout.preferredWidth: (row.width - 8) / 2
                    spacing: 8
                    Repeater {
                        model: modelData
                        Rectangle {
                            Layout.fillWidth: true
                            implicitHeight: 32 + box.implicitHeight
                            radius: 4
                            border.color: "#dcdcdc"
                            color: "transparent"
                            Rectangle {
                                width: parent.width; height: 32; radius: 4; color: "#ebebeb"
                                Text { x: 10; anchors.verticalCenter: parent.verticalCenter; text: modelData.title
                                       font.pixelSize: 12; color: "#555" }
                            }
                            Column {
                                id: box
                                y: 32
                                width: parent.width
                                Repeater {
                                    model: modelData.items
                                    Rectangle {
                                        objectName: "batchItem_" + modelData.name
                                        width: box.width; height: 30
                                        color: area.containsMouse ? "#e9e9e9" : "transparent"
                                        Row {
                                            x: 10; anchors.verticalCenter: parent.verticalCenter; spacing: 4
                                            Text { text: modelData.label; font.pixelSize: 13; color: "#333" }
                                            Rectangle {
                                                visible: modelData.isNew; width: 28; height: 13; radius: 3
                                                anchors.verticalCenter: parent.verticalCenter; color: "#ff4d4f"
                                                Text { anchors.centerIn: parent; text: "NEW"; color: "white"
                                                       font.pixelSize: 8; font.bold: true }
                                            }
                                        }
                                        MouseArea { id: area; anchors.fill: parent; hoverEnabled: true
                                                    onClicked: menu.choose(modelData.name) }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
