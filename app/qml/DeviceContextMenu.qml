import QtQuick
import QtQuick.Controls
import FluentUI
import Utils 1.0
import "."
import "GroupPolicy.js" as GroupPolicy

// The right-click menu of one device. It works on a copy of the device: the row
// behind it can be recycled or repointed by a list refresh while the menu is open.
Popup {
    id: menu
    objectName: "deviceContextMenu"
    property var mainWin: null
    property var device: null            // the view's row, as handed over
    property var currentModel: null      // the copy the entries act on
    property int replacementCount: 0
    property var authorizedExpirationTimeTamp: 0
    property var authorizedUserId: 0
    property var ops: mainWin ? mainWin.deviceOperations : null
    property var routes: mainWin ? mainWin.devicePageRoutes : null
    property string projectName: AppConfig.projectName
    property string channel: AppConfig.channel
    readonly property alias replaceDialog: replaceDialog

    width: 200
    padding: 4
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    function copyOf(row) {
        if (!row) return null
        const code = row.padCode === undefined ? "" : String(row.padCode)
        const record = typeof baseModel !== "undefined" && code ? baseModel.getDeviceMap(code) : null
        if (record && record.padCode !== undefined && String(record.padCode) === code) return record
        const copy = {}
        for (const key in row) if (typeof row[key] !== "function") copy[key] = row[key]
        return copy
    }
    function allowed(name) { return mainWin ? mainWin.hasMenuPermission(name) : true }
    function groupsOperable() {
        return routes && routes.groupListTeamId === routes.teamId
    }
    function receivingGroups() {
        if (!groupsOperable()) return []
        return (routes.groupList || []).filter(g => GroupPolicy.canReceive(g))
    }

    // The entries shown for the copy, in order: {name, text, detail}.
    function entries() {
        const d = currentModel
        if (!d) return []
        const on = Number(d.status) === 1
        const off = Number(d.status) === 2
        const type = String(d.supplierType)
        const custom = channel !== "tarncloud" && channel !== "a001"
        const orvo = projectName === "orvocloud"
        const list = []
        const add = (cond, name, text, detail) => { if (cond) list.push({ name: name, text: text, detail: detail || "" }) }
        add(true, "copyPadCode", String(d.padCode))
        add(true, "separator", "")
        add(true, "moveGroup", qsTr("移动分组"))
        add(orvo && on && allowed("automation"), "automation", qsTr("自动化"))
        add(true, "rename", qsTr("重命名/备注"))
        add(on, "reboot", qsTr("重启"))
        add(custom && on && allowed("systemVersion"), "systemVersion", qsTr("更新系统"))
        add(custom && on && allowed("proxy"), "proxy", qsTr("修改代理"))
        add(custom && on, "langTimezone", qsTr("语言/时区"))
        add(custom && on, "edit", qsTr("编辑云机"))
        add(type === "5" && on && allowed("replace"), "replace", qsTr("换机(%1/500)").arg(replacementCount))
        add(custom && AppUtils.isMonthlyDevice(type) && allowed("renew"), "renew", qsTr("续费"))
        add(on && allowed("reset"), "reset", qsTr("重置"))
        add(custom && on && allowed("oneClickNewDevice"), "oneClickNewDevice", qsTr("一键新机"))
        add(custom && on && (type === "5" || type === "9") && allowed("changeConfig"), "changeConfig", qsTr("更换配置"))
        add(orvo && custom && type === "6" && off && allowed("startBilling"), "startBilling", qsTr("开启计费"))
        add(orvo && custom && type === "6" && !off && allowed("stopBilling"), "stopBilling", qsTr("停止计费"))
        add(orvo && custom && type === "6" && off && allowed("deleteDevice"), "deleteDevice", qsTr("删除设备"))
        add(orvo && type !== "6" && on, "backup", qsTr("备份"))
        add(orvo && type !== "6" && on, "clone", qsTr("克隆"))
        add(custom && on && allowed("changeRegion"), "changeRegion", qsTr("更换地区"))
        add(custom && on && Number(authorizedUserId) === 0 && allowed("authorize"), "authorize", qsTr("设备授权"))
        add(custom && on && Number(authorizedUserId) !== 0 && allowed("cancelAuthorization"), "cancelAuthorization",
            qsTr("取消授权"), qsTr("剩余：") + (authorizedExpirationTimeTamp
                                              ? AppUtils.formatRemainingTime(authorizedExpirationTimeTamp) : "0"))
        return list
    }
    function entryNames() { return entries().map(e => e.name).filter(n => n !== "separator") }

    function trigger(name) {
        const d = currentModel
        if (!d || !ops) return
        if (name === "moveGroup") return groupMenu.open()
        if (name === "replace") {
            close()
            if (typeof ReportHelper !== "undefined")
                ReportHelper.reportLog("phone_action_click", { label: "replace", fromx: "menu" })
            return replaceDialog.openForEquipment(d.equipmentId)
        }
        close()
        ops.runDeviceAction(name, d)
    }
    function moveTo(group) {
        const d = currentModel
        groupMenu.close()
        close()
        if (!d) return
        if (typeof ReportHelper !== "undefined")
            ReportHelper.reportLog("phone_action_click", { label: "changePadGroup", fromx: "menu" })
        FluEventBus.post("reqBatchUpdateGroup", { podIdList: [d.equipmentId], groupName: "", groupId: group.groupId, type: 3 })
    }

    onAboutToShow: {
        currentModel = copyOf(device)
        replacementCount = Number(SettingsHelper.get("replacementCount", 0)) || 0
        authorizedExpirationTimeTamp = currentModel && currentModel.authorizedExpirationTimeTamp
            ? currentModel.authorizedExpirationTimeTamp : 0
        authorizedUserId = currentModel && currentModel.authorizedUserId ? currentModel.authorizedUserId : 0
        placeAtPointer()
    }
    // Opens where the right click was, kept inside the window.
    function placeAtPointer() {
        if (!parent) return
        const global = FluTools.cursorPos()
        const at = parent.mapFromGlobal(global.x, global.y)
        x = Math.max(0, Math.min(at.x, parent.width - width))
        y = Math.max(0, Math.min(at.y, parent.height - implicitHeight))
    }
    onClosed: groupMenu.close()

    background: Rectangle { radius: 6; color: FluTheme.surface; border.color: FluTheme.border }
    contentItem: Column {
        id: column
        Repeater {
            model: menu.visible ? menu.entries() : []
            Item {
                id: entry
                width: column.width
                height: modelData.name === "separator" ? 9 : (modelData.detail ? 44 : 32)
                objectName: "contextItem_" + modelData.name
                Rectangle {
                    visible: modelData.name === "separator"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width; height: 1; color: FluTheme.border
                }
                Rectangle {
                    visible: modelData.name !== "separator"
                    anchors.fill: parent; radius: 4
                    color: area.containsMouse ? FluTheme.controlHover : "transparent"
                    Column {
                        x: 4; anchors.verticalCenter: parent.verticalCenter
                        FluText { text: modelData.text + (modelData.name === "copyPadCode" ? "  ⧉" : "")
                                  + (modelData.name === "moveGroup" ? "  ›" : "") }
                        FluText { visible: modelData.detail !== ""; text: modelData.detail; font.pixelSize: 11
                                  color: FluTheme.textDisabled }
                    }
                    MouseArea { id: area; anchors.fill: parent; hoverEnabled: true
                                enabled: modelData.name !== "separator"
                                onClicked: menu.trigger(modelData.name)
                                // The group list opens on hover beside its entry; any other entry closes it.
                                onEntered: {
                                    if (modelData.name !== "moveGroup") return groupMenu.close()
                                    groupMenu.entryY = entry.y + menu.topPadding - groupMenu.topPadding
                                    groupMenu.open()
                                } }
                }
            }
        }
    }

    readonly property alias groupMenu: groupMenu
    Popup {
        id: groupMenu
        objectName: "moveGroupMenu"
        // Relative to the menu: right of it, or left of it where the window ends; kept above the window's bottom.
        property real entryY: 0
        readonly property real areaWidth: menu.parent ? menu.parent.width : 0
        readonly property real areaHeight: menu.parent ? menu.parent.height : 0
        x: menu.x + menu.width - 4 + width <= areaWidth ? menu.width - 4 : 4 - width
        y: Math.max(-menu.y, Math.min(entryY, areaHeight - menu.y - implicitHeight))
        width: 180
        padding: 4
        background: Rectangle { radius: 6; color: FluTheme.surface; border.color: FluTheme.border }
        contentItem: Column {
            id: groupColumn
            Repeater {
                // Built with the menu, so the list's height is known before it opens.
                model: menu.visible ? menu.receivingGroups() : []
                Rectangle {
                    objectName: "moveGroup_" + modelData.groupId
                    width: groupColumn.width; height: 32; radius: 4
                    readonly property bool usable: !(menu.routes && menu.routes.groupMutationBusy)
                    color: groupArea.containsMouse ? FluTheme.controlHover : "transparent"
                    FluText { x: 4; anchors.verticalCenter: parent.verticalCenter; text: modelData.groupName
                              color: parent.usable ? FluTheme.textPrimary : FluTheme.textDisabled }
                    MouseArea { id: groupArea; anchors.fill: parent; hoverEnabled: true; enabled: parent.usable
                                onClicked: menu.moveTo(modelData) }
                }
            }
        }
    }

    ReplaceConfirmDialog {
        id: replaceDialog
        onConfirmed: function (equipmentId, keep) {
            if (menu.ops) menu.ops.reqBatchExchange(equipmentId, keep)
        }
    }
}
