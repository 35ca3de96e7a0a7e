import QtQuick
import FluentUI
import Utils 1.0
import "."
import "DeviceOperationRules.js" as Ops

// The device operations of the main window: the service calls behind the batch
// and context menus, their confirmations, and the events other windows post.
Item {
    id: ops
    visible: false
    property var win: null
    property var routes: win ? win.devicePageRoutes : null
    property string apiHost: AppConfig.apiHost
    property string webHost: AppConfig.webHost
    // Requests sent and not finished yet.
    property int pendingRequests: 0
    property Component callableComponent: Component { NetworkCallable {} }
    // Replaced in tests.
    property var navigate: function (route, arg) {
        return FluRouter.navigate(route, arg, undefined, undefined, win ? win.screen : null)
    }

    signal refreshList()
    signal errorShown(string message)
    signal noticeShown(string message)
    signal fileSaved(string message, string where)
    signal userInfoRequested()

    function log() { if (typeof Logger !== "undefined") Logger.log.apply(Logger, arguments) }
    function report(label, fromx) {
        if (typeof ReportHelper !== "undefined" && label)
            ReportHelper.reportLog("phone_action_click", { label: label, fromx: fromx })
    }

    // Sends once (a repeated reboot or reset is not harmless); onOk(reply) runs for code 200.
    function send(builder, onOk, tag) {
        const callable = callableComponent.createObject(ops)
        callable.error.connect(function (status, text, body) {
            console.debug(tag || "device operation failed", status, text, body)
            if (tag) log(tag, text)
            ops.errorShown(text)
        })
        callable.success.connect(function (body) {
            let reply
            try { reply = JSON.parse(body) } catch (e) { return }
            if (reply && reply.code === 200) onOk(reply)
            else if (reply) ops.errorShown(reply.msg)
        })
        callable.finish.connect(function () {
            ops.pendingRequests -= 1
            callable.destroy()
        })
        pendingRequests += 1
        builder.setRetry(1).bind(ops).go(callable)
    }
    function post(path) { return Network.postJson(apiHost + path) }
    function refreshed() { return function () { ops.refreshList() } }

    function reqBatchReboot(codes, changeIp) {
        log("reqBatchReboot", JSON.stringify(codes), changeIp)
        send(post("/padManage/padReboot").addList("padCodes", codes).add("changeIpFlag", changeIp === true), refreshed())
    }
    function reqBatchReset(codes) { send(post("/padManage/padReset").addList("padCodes", codes), refreshed()) }
    function reqBatchRevokeAuthorization(ids) {
        send(post("/userEquipment/stopEquipmentAuthorize").addList("equipmentIds", ids), refreshed())
    }
    function reqBatchDelete(codes) { send(post("/order/timingPadDel").addList("padCodes", codes), refreshed()) }
    function reqBatchExchange(equipmentId, keepLangTimezone) {
        send(post("/qzCloudOper/replacement").add("equipmentId", equipmentId).add("whetherNormalReplace", true)
             .add("keepLangTimezone", keepLangTimezone !== false), function () {
            ops.userInfoRequested()
            ops.refreshList()
        })
    }
    function reqBatchRename(ids, name, remark, color) {
        send(post("/userEquipment/updateBatchEquipmentName").addList("equipmentList", ids)
             .add("padNewName", name).add("markRemark", remark).add("markColor", color), refreshed())
    }
    function reqBatchRenameList(list, remark, color) {
        const body = { equipmentRenameList: list, markRemark: remark, markColor: color }
        send(Network.postBody(apiHost + "/userEquipment/updateBatchEquipmentNameList")
             .addHeader("Content-Type", "application/json").setBody(JSON.stringify(body)), refreshed())
    }
    function reqBatchUpdateResolution(codes, size, density) {
        send(post("/pcVersion/updateSize").addList("padCodeList", codes).add("size", size).add("density", density),
             function () {
            ops.noticeShown(qsTr("分辨率修改成功"))
            ops.refreshList()
        })
    }
    function reqRestoreDevice(equipmentId) {
        if (equipmentId === undefined || equipmentId === null || String(equipmentId) === "") {
            log("equipmentId 为空")
            return errorShown(qsTr("设备ID为空"))
        }
        send(post("/qzCloudOper/restoreDevice").add("equipmentId", equipmentId), function () {
            log("恢复设备成功")
            ops.refreshList()
        }, "恢复设备失败:")
    }
    function reqDeleteExpiredEquipment(ids) {
        if (!ids || ids.length === 0) return errorShown(qsTr("设备ID为空"))
        send(post("/userEquipment/deleteExpiredEquipment").addList("equipmentIds", ids), function () {
            log("删除过期设备成功")
            ops.refreshList()
        }, "删除过期设备失败:")
    }
    function reqOpenADB(code, on) {
        send(post("/userEquipment/openOnlineAdb").add("padCode", code).add("enabled", on === true), function () {})
    }
    function getFormatFromUrl(url) { return Ops.formatFromUrl(url) }

    // ---- Shared steps of the menus ----

    function confirm(text, action) {
        const dialog = win.commonDialog
        dialog.reset(qsTr("系统提示"), text, false)
        dialog.negativeText = qsTr("取消")
        dialog.positiveText = qsTr("确定")
        dialog.onNegativeClickListener = () => dialog.close()
        dialog.onPositiveClickListener = () => {
            action()
            dialog.close()
        }
        dialog.open()
    }
    function padListOf(devices) {
        return devices.map(d => ({ padCode: d.padCode, equipmentId: d.equipmentId }))
    }
    function openWeb(path, title, devices, width, height) {
        const arg = { url: webHost + path, pads: padListOf(devices || []), title: title }
        if (width) arg.width = width
        if (height) arg.height = height
        return navigate("/webview", arg)
    }
    // An embedded page of the main window; entry "" clears the left page's selection, null keeps it.
    function openEmbedded(entry, path) {
        if (win && win.leftPage) {
            if (entry === "") win.leftPage.currentIndex = -1
            else if (entry) win.leftPage.selectByName(entry)
        }
        if (win) win.openWebPage(webHost + path)
    }
    // The operation popups, created once and wired to the calls they lead to.
    property var popups: ({})
    function popup(file) {
        if (popups[file]) return popups[file]
        const component = Qt.createComponent(Qt.resolvedUrl(file))
        const p = component.createObject(win ? win.contentItem : ops, { mainWin: win })
        if (file === "PowerOffPopup.qml") p.finished.connect(() => ops.refreshList())
        if (file === "PowerOnConfirmPopup.qml") {
            p.finished.connect(() => ops.refreshList())
            p.dailyCapReached.connect(() => ops.showDailyCapNotice())
        }
        if (file === "ChangeSimInfoPopup.qml") p.finished.connect(() => {
            ops.refreshList()
            TaskProgress.ping()
        })
        if (file === "ResolutionPopup.qml") p.confirm.connect((codes, size, dpi) => {
            ops.report("modifyResolution", "batch_popup")
            ops.reqBatchUpdateResolution(codes, size, dpi)
        })
        if (file === "DeviceRenamePopup.qml") p.save.connect((ids, name, remark, color) => {
            if (Array.isArray(name))
                ops.reqBatchRenameList(ids.map((id, i) => ({ equipmentId: id, padNewName: name[i] })), remark, color)
            else ops.reqBatchRename(ids, name, remark, color)
        })
        const all = popups
        all[file] = p
        popups = all
        return p
    }
    function openRename(ids, name, remark, color) {
        const p = popup("DeviceRenamePopup.qml")
        p.podIdList = ids
        p.deviceName = name
        p.remark = remark
        p.color = color
        p.open()
    }
    function showDailyCapNotice() {
        const dialog = win.commonDialog
        dialog.reset(qsTr("开机提示"), qsTr("本机今日已消费$1.00，感谢您的支持！\n今日继续使用将完全免费，无需额外付费。\n请注意，我们的服务按照 UTC+0 时区为准。\n如有疑问，请随时联系客服，祝您使用愉快~"), false)
        dialog.buttonFlags = FluContentDialogType.PositiveButton
        dialog.positiveText = qsTr("确定")
        dialog.onPositiveClickListener = () => dialog.close()
        dialog.open()
        if (typeof ReportHelper !== "undefined") ReportHelper.reportLog("power_on_max_1usd_tips", {})
    }
    function openPopup(file, properties) { return routes ? routes.openNamedPopup(file, properties) : false }
    function copyCodes(codes, fromx) {
        FluTools.clipText(codes.join("\n"))
        noticeShown(qsTr("已复制到剪贴板"))
        report("copyPadCode", fromx)
    }
    function isCustomChannel() { return AppConfig.channel !== "tarncloud" && AppConfig.channel !== "a001" }

    // ---- Batch menu ----

    function groupNameOf(groupId) {
        const group = (routes ? routes.groupList : []).find(g => String(g.groupId) === String(groupId))
        return group ? group.groupName : ""
    }

    function runBatchAction(name, devices) {
        if (name === "exportIp") {
            const rows = devices.map(d => ({ padCode: d.padCode, padName: d.padName, groupName: groupNameOf(d.groupId),
                                            markRemark: d.remark, proxyIp: d.proxyIp, publicIp: d.publicIp,
                                            ipAddress: d.ipAddress }))
            return ipExport.start(rows)
        }
        const flag = Ops.flagOf(name)
        if (flag >= 0) {
            const refusal = Ops.check(devices, flag)
            log("checkAtLeastOne", name, devices.length, JSON.stringify(Ops.counts(devices || [])))
            if (refusal) return errorShown(qsTr(refusal))
        }
        const codes = devices.map(d => d.padCode)
        const ids = devices.map(d => d.equipmentId)
        const fromx = "batch_popup"
        const page = Ops.WEB_PAGES[name]
        if (page) {
            report(page[2], fromx)
            return openWeb(page[0], qsTr(page[1]), devices)
        }
        switch (name) {
        case "rebootDevice":
            report("reboot", fromx)
            return confirm(qsTr("确定要重启云机？"), () => reqBatchReboot(codes, false))
        case "resetDevice":
            report("reset", fromx)
            return confirm(qsTr("确定要重置云机？云机数据将被清空，请谨慎选择！"), () => reqBatchReset(codes))
        case "oneClickNewDevice":
            report("oneClickNewPhone", fromx)
            return openWeb("/phone/new-phone", qsTr("一键新机"), devices, 476, 612)
        case "batchAutomation":
            report("automation", fromx)
            return openPopup("AutomationTemplatePopup.qml", { pads: padListOf(devices), padsMatchSelection: true })
        case "cancelAuthorization":
            report("padCancelAuthorized", fromx)
            return reqBatchRevokeAuthorization(ids)
        case "stopBilling":
            report("powerOff", fromx)
            return popup("PowerOffPopup.qml").show(devices)
        case "startBilling":
            report("powerOn", fromx)
            return popup("PowerOnConfirmPopup.qml").show(devices)
        case "deleteDevice":
            report("delete", fromx)
            return confirm(qsTr("删除设备云机数据将被清空，请谨慎删除！"), () => reqBatchDelete(codes))
        case "rename":
            report("changePadName", fromx)
            return openRename(ids, "", "", "")
        case "changeSimInfo":
            if (AppConfig.projectName === "quillphone") return
            if (Ops.simRefused(devices)) return errorShown(qsTr("不能包含魔盒设备，请重新选择"))
            report("changeSimInfo", fromx)
            return popup("ChangeSimInfoPopup.qml").showForPads(devices)
        case "open_adb":
        case "close_adb": {
            const on = name === "open_adb"
            report(name, fromx)
            return confirm(on ? qsTr("确定要开启ADB？") : qsTr("确定要关闭ADB？"), () => {
                for (const code of codes) reqOpenADB(code, on)
            })
        }
        case "deviceAuthorize":
            report("PhoneAuthorized", fromx)
            return openWeb(isCustomChannel() ? "/phone/authorized" : "/phone/authorized?simple=true",
                           qsTr("设备授权"), devices)
        case "groupManagement":
            if (!routes || routes.groupListTeamId !== routes.teamId || routes.groupMutationBusy) return
            if (!routes.groupChangePopup || routes.groupChangePopup.busy) return
            routes.groupChangePopup.init(routes.groupList, devices)
            return routes.groupChangePopup.open()
        case "copyPadCode":
            return copyCodes(codes, "batch")
        case "changeRegion":
            return openEmbedded("", "/phone/change-server")
        case "changeConfig":
            return openEmbedded("", "/phone/updown-grade")
        case "modifyResolution":
            const resolution = popup("ResolutionPopup.qml")
            resolution.podIdList = codes
            return resolution.open()
        default:
            return errorShown(qsTr("该功能暂未实现"))
        }
    }

    // ---- Context menu of one device ----

    function runDeviceAction(name, d) {
        const fromx = "menu"
        const id = d.equipmentId
        const code = String(d.padCode)
        const type = String(d.supplierType)
        const q = s => encodeURIComponent(s === undefined || s === null ? "" : s)
        switch (name) {
        case "copyPadCode": return copyCodes([code], fromx)
        case "automation":
            report("automation", fromx)
            return openPopup("AutomationTemplatePopup.qml", { pads: padListOf([d]), padsMatchSelection: false })
        case "rename":
            report("changePadName", fromx)
            return openRename([id], d.padName || "", d.remark || "", d.color || "")
        case "reboot":
            report("reboot", fromx)
            return confirm(qsTr("确定要重启云机吗！"), () => reqBatchReboot([code], false))
        case "systemVersion":
            report("upgradeRomImage", fromx)
            return openWeb("/phone/upgrade-rom?padCodes=" + q(code), qsTr("更新系统"), [d])
        case "proxy":
            report("changeProxy", fromx)
            return openWeb("/proxy/change?padCodes=" + q(code), qsTr("修改代理"), [d])
        case "langTimezone":
            report("changeLangTimeZone", fromx)
            return openWeb("/phone/lang-timezone?padCodes=" + q(code), qsTr("语言/时区"), [d])
        case "edit":
            report("goPhoneEdit", fromx)
            return openWeb("/phone/edit?equipmentId=" + q(id) + "&padCode=" + q(code), qsTr("编辑云机"), [d])
        case "renew":
            report("renew", fromx)
            if (type === "9") return openEmbedded(null, "/box/renew-slot?padCode=" + q(code))
            return openEmbedded("add", "/buy?tab=2&equipmentId=" + q(id) + "&configId=" + q(d.configId)
                                + "&goodsId=" + q(d.goodId) + "&parameter=")
        case "reset":
            report("reset", fromx)
            return confirm(qsTr("确定要重置云机？云机数据将被清空，请谨慎选择！"), () => reqBatchReset([code]))
        case "oneClickNewDevice":
            report("oneClickNewDevice", fromx)
            return openWeb("/phone/new-phone", qsTr("一键新机"), [d], 476, 612)
        case "changeConfig":
            report("updownGrade", fromx)
            if (type === "9") return openEmbedded(null, "/box/change-phone?padCode=" + q(code))
            return openEmbedded("add", "/phone/updown-grade?equipmentId=" + q(id))
        case "startBilling":
            report("powerOn", fromx)
            return popup("PowerOnConfirmPopup.qml").show([d])
        case "stopBilling":
            report("powerOff", fromx)
            return popup("PowerOffPopup.qml").show([d])
        case "deleteDevice":
            report("delete", fromx)
            return confirm(qsTr("删除设备云机数据将被清空，请谨慎删除！"), () => reqBatchDelete([code]))
        case "backup":
            report("backup", fromx)
            return openWeb("/phone/backup?equipmentId=" + q(id), qsTr("备份"), [d])
        case "clone":
            report("clone", fromx)
            return openWeb("/phone/clone?equipmentId=" + q(id), qsTr("克隆"), [d])
        case "changeRegion":
            report("changeArea", fromx)
            return openEmbedded("", "/phone/change-server?equipmentId=" + q(id))
        case "authorize":
            report("deviceAuthorize", fromx)
            return openWeb("/phone/authorized?equipmentId=" + q(id), qsTr("设备授权"), [d])
        case "cancelAuthorization":
            report("cancelAuthorization", fromx)
            return reqBatchRevokeAuthorization([id])
        }
    }

    DeviceIpExport {
        id: ipExport
        objectName: "deviceIpExport"
        allowed: !!ops.win && !ops.win.isShuttingDown && ops.win.hasMenuPermission("exportIp")
        teamId: ops.routes ? ops.routes.teamId : 0
        onFailed: message => ops.errorShown(message)
        onCompleted: (message, where) => ops.fileSaved(message, where)
    }
    readonly property alias ipExport: ipExport

    // ---- Events of other windows ----

    FluEvent { name: "reqBatchReboot"; onTriggered: d => ops.reqBatchReboot([d.padCode], d.changeIP === true) }
    FluEvent { name: "reqBatchReset"; onTriggered: d => ops.reqBatchReset([d.padCode]) }
    FluEvent { name: "reqBatchExchange"; onTriggered: d => ops.reqBatchExchange(d.equipmentId, d.keepLangTimezone) }
    FluEvent {
        name: "reqBatchUpdateGroup"
        onTriggered: d => { if (ops.routes) ops.routes.reqBatchUpdateGroup(d.podIdList, d.groupName, d.groupId, d.type) }
    }
}
