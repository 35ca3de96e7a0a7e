import QtQuick
import FluentUI
import Utils 1.0
import "."
import "GroupPolicy.js" as GroupPolicy
import "DeviceView.js" as View
import "AutomationTemplates.js" as Templates

// Where the device page's requests lead: group changes, renewals, the batch and
// context menus, phone windows, one-key projection and the event-sync button.
// Menus and windows that are not built yet are opened by name once they exist.
Item {
    id: routes
    visible: false

    // From the main window.
    property var win: null
    property int teamId: 0
    property var groupList: []
    property int groupListTeamId: -1
    property bool isShuttingDown: false
    property var groupChangePopup: null
    property var proxy: typeof proxyModel !== "undefined" ? proxyModel : null
    property var listModel: typeof baseModel !== "undefined" ? baseModel : null
    property var settings: typeof SettingsHelper !== "undefined" ? SettingsHelper : null
    property var eventSync: typeof groupControl !== "undefined" ? groupControl : null
    property string webHost: AppConfig.webHost
    property string apiHost: AppConfig.apiHost
    // Replaced in tests: sends the group change once (creating a group twice is not idempotent).
    property var sendGroupChange: function (body, callable) {
        let params = Network.postJson(apiHost + "/userPadGroup/operateUserPadGroup")
            .addList("equipmentList", body.equipmentList)
        for (const key in body) if (key !== "equipmentList") params = params.add(key, body[key])
        params.setRetry(1).bind(routes).go(callable)
    }
    property var navigate: function (route, arg, key) {
        return FluRouter.navigate(route, arg, undefined, key, win ? win.screen : null)
    }
    property var report: function (eventId, params) {
        if (typeof ReportHelper !== "undefined") ReportHelper.reportLog(eventId, params)
    }
    property var windowsOf: function (route) { return FluRouter.getWindows(route) }
    property var closeWindowsSync: function (route) { FluRouter.closeAllWindowsSync(route) }

    // State.
    property bool groupMutationBusy: false
    property int groupMutationTeamId: -1
    // Devices whose routes are prepared for event sync (filled by the event-sync start).
    property var eventSyncPreparationPods: []
    readonly property bool eventSyncPreparing: eventSyncPreparationPods.length > 0

    signal refreshList()
    signal errorShown(string message)
    signal webPageRequested(string entry, string url)
    // Starts event sync for the checked devices once the phone windows are closed.
    signal eventSyncStartRequested()
    // The preparation of the devices' routes was cancelled here.
    signal eventSyncPreparationReset()

    function log() { if (typeof Logger !== "undefined") Logger.log.apply(Logger, arguments) }

    // ---- Groups ----

    function findGroup(groupId) {
        return (groupList || []).find(g => String(g.groupId) === String(groupId)) || null
    }

    function reqBatchUpdateGroup(podIdList, groupName, groupId, type) {
        if (groupListTeamId !== teamId || groupMutationBusy) return
        if (groupChangePopup && groupChangePopup.busy) return
        const group = findGroup(groupId)
        const pads = podIdList || []
        if (type === 0 && !GroupPolicy.canDelete(group)) return
        if (type === 2 && !GroupPolicy.canManage(group)) return
        if (type === 3 && (!GroupPolicy.canReceive(group) || pads.length === 0)) return
        let name = String(groupName === undefined || groupName === null ? "" : groupName)
        if (type === 1 || type === 2) {
            name = name.trim()
            if (name === "" || name.length > 15) return errorShown(qsTr("分组名称为1至15个字符"))
        }
        if (type < 0 || type > 3) return
        groupMutationBusy = true
        groupMutationTeamId = teamId
        const body = { equipmentList: pads.slice(), groupName: name, operateType: type }
        body[type === 3 ? "newGroupId" : "oldGroupId"] = groupId
        if (teamId > 0) body.teamId = teamId
        sendGroupChange(body, groupCallable)
    }

    function groupReplyStale() { return isShuttingDown || teamId !== groupMutationTeamId }

    NetworkCallable {
        id: groupCallable
        onError: (status, errorString, result) => {
            if (routes.groupReplyStale()) return
            console.debug("group change failed", status, errorString, result)
            routes.errorShown(errorString)
        }
        onSuccess: result => {
            if (routes.groupReplyStale()) return
            let reply
            try { reply = JSON.parse(result) } catch (e) { return }
            routes.log("operateUserPadGroup", result)
            if (reply.code === 200) routes.refreshList()
            else routes.errorShown(reply.msg)
        }
        onFinish: routes.groupMutationBusy = false
    }

    // ---- Renewal ----

    // `query` is a list of [name, value] pairs, kept in order.
    function renew(path, query) {
        const text = (query || []).map(p => encodeURIComponent(p[0]) + "="
                                       + encodeURIComponent(p[1] === undefined || p[1] === null ? "" : p[1])).join("&")
        webPageRequested(path === "/buy" ? "add" : "", webHost + path + (text ? "?" + text : ""))
    }

    // ---- Menus built by the device operations ----

    property var openMenus: ({})
    // Creates the popup of `file` once (parented to the window) and opens it; false while it does not exist.
    function openNamedPopup(file, properties) {
        let popup = openMenus[file]
        if (!popup) {
            const component = Qt.createComponent(Qt.resolvedUrl(file))
            if (component.status !== Component.Ready) {
                log("device page route not built yet:", file)
                return false
            }
            popup = component.createObject(win ? win.contentItem : routes, { mainWin: win })
            if (!popup) return false
            if (file === "AutomationTemplatePopup.qml") {
                const picker = popup
                picker.templatePicked.connect((scriptId, padCodes) => webPageRequested(
                    "automation", Templates.taskUrl(webHost, scriptId, padCodes, picker.padsMatchSelection)))
            }
            const menus = openMenus
            menus[file] = popup
            openMenus = menus
        }
        for (const key in properties || {}) popup[key] = properties[key]
        popup.open()
        return true
    }
    function openBatchMenu(button) { return openNamedPopup("DeviceBatchMenu.qml", { anchorItem: button }) }
    function openContextMenu(device) { return openNamedPopup("DeviceContextMenu.qml", { device: device }) }

    // ---- Phone windows ----

    // `device` may be a view's row; the window gets the list's whole record.
    function openWindow(device) {
        if (isShuttingDown || !device || !View.canOpenWindow(device.status, device.cvmStatus)) return null
        const code = String(device.padCode)
        const record = listModel ? listModel.getDeviceMap(code) : null
        const arg = Object.assign({}, record && record.padCode ? record : device, {
            batchVideo: win ? win.batchControlVideo : null, mainWin: win })
        return navigate("/pad", arg, code)
    }

    // getPadList holds the checked devices of the shown list.
    function checkedRunningDevices() {
        if (!proxy) return []
        return proxy.getPadList().filter(d => View.canOpenWindow(d.status, d.cvmStatus))
    }

    function oneKeyProjection() {
        const devices = checkedRunningDevices()
        if (devices.length === 0) return 0
        const openAll = () => { for (const d of devices) openWindow(d) }
        if (devices.length >= 10 && !(settings && settings.get("oneKeyProjectionOver10Prompt", false) === true)
                && win && win.commonDialog) {
            const dialog = win.commonDialog
            dialog.reset(qsTr("系统提示"), qsTr("投屏超过10个可能导致程序卡顿"), true)
            dialog.negativeText = qsTr("取消")
            dialog.positiveText = qsTr("确定")
            dialog.onNegativeClickListener = () => {
                if (settings) settings.save("oneKeyProjectionOver10Prompt", dialog.checked)
                dialog.close()
            }
            dialog.onPositiveClickListener = () => {
                if (settings) settings.save("oneKeyProjectionOver10Prompt", dialog.checked)
                dialog.close()
                openAll()
            }
            dialog.open()
            return devices.length
        }
        openAll()
        return devices.length
    }

    // ---- Event-sync button ----

    function resetEventSyncPreparation() {
        eventSyncPreparationPods = []
        eventSyncPreparationReset()
    }

    function eventSyncButtonClicked() {
        if (eventSyncPreparing) return resetEventSyncPreparation()
        if (eventSync && eventSync.isEventSync()) return askStopEventSync()
        if (windowsOf("/pad").length > 0) {
            if (settings && settings.get("syncAutoCloseOtherWindows", true) !== true
                    && String(settings.get("syncAutoCloseOtherWindows", true)) !== "true")
                return errorShown(qsTr("云机播放窗口已打开，请先关闭后同步操作"))
            closeWindowsSync("/pad")
            return windowCloseDelay.restart()
        }
        eventSyncStartRequested()
    }

    function stopEventSync() {
        if (eventSync) eventSync.stopEventSync()
        FluRouter.closeAllWindows("/pad")
    }

    // Reported at the click, whatever the user answers.
    function askStopEventSync() {
        report("phone_action_click", { label: "StopGroupPlay", fromx: "batch" })
        if (settings && String(settings.get("stopSyncPrompt", false)) === "true") return stopEventSync()
        const dialog = win.commonDialog
        dialog.reset(qsTr("系统提示"), qsTr("是否要关闭同步操作模式"), true)
        dialog.negativeText = qsTr("取消")
        dialog.positiveText = qsTr("确定")
        dialog.onNegativeClickListener = () => {
            if (settings) settings.save("stopSyncPrompt", dialog.checked)
            dialog.close()
        }
        dialog.onPositiveClickListener = () => {
            if (settings) settings.save("stopSyncPrompt", dialog.checked)
            dialog.close()
            stopEventSync()
        }
        dialog.open()
    }

    Timer {
        id: windowCloseDelay
        interval: 500
        onTriggered: if (!routes.isShuttingDown) routes.eventSyncStartRequested()
    }

    function prepareForShutdown() {
        windowCloseDelay.stop()
        resetEventSyncPreparation()
        for (const file in openMenus) if (openMenus[file]) openMenus[file].close()
    }
}
