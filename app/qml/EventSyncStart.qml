import QtQuick
import FluentUI
import Utils 1.0
import "."

// The main window's start of event sync: from the checked devices to one event
// sync on one back-end, waiting for the back-end routes of the devices first.
Item {
    id: starter
    visible: false

    property var win: null
    property bool isShuttingDown: false
    property var proxy: typeof proxyModel !== "undefined" ? proxyModel : null
    property var settings: typeof SettingsHelper !== "undefined" ? SettingsHelper : null
    property var sync: typeof groupControl !== "undefined" ? groupControl : null
    property var popup: null
    property bool streamMode: false
    // Replaced in tests. The back-end groups of device codes, as the batch video resolves them.
    property var resolveRoutes: function (codes) {
        const video = win ? win.batchControlVideo : null
        return video ? video.resolveRtcPodGroups(codes) : { unresolvedPods: codes }
    }
    // Asks the device grid to start the given devices once, so their routes become known; set by the owner.
    property var requestRoutes: function (config) {
        log("[event-sync-init] no batch start for", config.podIdList.join(","))
    }
    property var tokenRefreshPending: function () { return false }
    property var requestCredentials: function () {}
    property var openPadWindow: function (device) { return null }
    // Makes sure the grid has a preview leg for the Vorn master: it carries the group's heartbeats.
    property var ensureMasterLeg: function (padCode) {}
    property var recomputeVisibleArea: function () {}
    property var now: function () { return Date.now() }
    property var rtcUserId: function (accountId) { return Utils.rtcUserId(accountId, "pc") }
    property var machineId: function () { return Utils.getMachineId() }

    property var eventSyncPreparationPods: []
    property var eventSyncPreparationRequestedPods: ({})
    property real eventSyncPreparationStartedAt: 0
    property bool eventSyncPreparationTokenRequested: false
    readonly property bool preparing: eventSyncPreparationPods.length > 0

    signal errorShown(string message)

    function log() { if (typeof Logger !== "undefined") Logger.log.apply(Logger, arguments) }
    function warn() { if (typeof Logger !== "undefined") Logger.log.apply(Logger, ["warning:"].concat(Array.from(arguments))) }
    function setting(key, fallback) { return settings ? settings.get(key, fallback) : fallback }
    function isTrue(value) { return value === true || String(value) === "true" }
    function runnable(d) { return Number(d.status) === 1 && (Number(d.cvmStatus) === 100 || Number(d.cvmStatus) === 101) }

    Timer {
        id: eventSyncPreparationTimer
        interval: 250
        repeat: true
        onTriggered: starter.processEventSyncPreparation()
    }

    function checkedRunnable() {
        return (proxy ? proxy.getPadList() : []).filter(runnable)
    }

    function eventSyncConfig(podList, streamType) {
        return {
            userId: rtcUserId(String(setting("userId", ""))),
            token: String(setting("corvaneToken", "") || ""),
            uuid: machineId(),
            level: { resolution: 9, fps: 5, bitrate: Number(setting("bitrate", 100)) === 60 ? 17 : 13 },
            expireTime: 604800,
            pushPublicStream: streamMode,
            podIdList: podList.map(d => String(d.padCode)),
            streamType: streamType
        }
    }

    function startEventSyncAfterClose() {
        if (isShuttingDown || (sync && sync.isEventSync()) || preparing) return
        const checked = proxy ? proxy.getPadList() : []
        if (checked.length < 2) return errorShown(qsTr("至少选择2台云机"))
        const kept = checked.filter(runnable)
        if (kept.length < 2) return errorShown(qsTr("不能包含异常设备，请重新选择"))
        const codes = kept.map(d => String(d.padCode))
        const routes = resolveRoutes(codes) || {}
        const unresolved = routes.unresolvedPods || []
        if (unresolved.length > 0) {
            log("[event-sync-init] unresolvedPods:", unresolved.join(","), "missingPods:",
                (routes.missingPods || []).join(","), "pendingPods:", (routes.pendingPods || []).join(","))
            eventSyncPreparationPods = codes
            eventSyncPreparationStartedAt = now()
            eventSyncPreparationRequestedPods = ({})
            eventSyncPreparationTokenRequested = false
            eventSyncPreparationTimer.start()
            processEventSyncPreparation()
            return
        }
        const byCode = {}
        for (const d of kept) byCode[String(d.padCode)] = d
        const records = list => (list || []).map(String).filter(c => byCode[c]).map(c => byCode[c])
        const groups = [
            { pods: records(routes.bytePods), type: 1 }, { pods: records(routes.velkPods), type: 3 },
            { pods: records(routes.vornPods), type: 4 }, { pods: records(routes.p2pPods), type: 2 }
        ]
        if (groups.filter(g => g.pods.length > 0).length > 1)
            return chooseEventSyncRtc(groups[0].pods, groups[1].pods, groups[2].pods, groups[3].pods)
        const chosen = groups.find(g => g.pods.length >= 2)
        if (!chosen) return errorShown(qsTr("不能包含异常设备，请重新选择"))
        confirmEventSync(chosen.pods, chosen.type, false)
    }

    function sameSet(a, b) {
        if (a.length !== b.length) return false
        const set = new Set(a)
        return b.every(c => set.has(c))
    }

    function processEventSyncPreparation() {
        const expected = eventSyncPreparationPods
        if (expected.length === 0) return
        if (isShuttingDown || (sync && sync.isEventSync())) return resetEventSyncPreparation()
        if (!sameSet(expected, checkedRunnable().map(d => String(d.padCode)))) {
            log("[event-sync-init] selection changed, cancelled")
            return resetEventSyncPreparation()
        }
        const routes = resolveRoutes(expected) || {}
        const unresolved = routes.unresolvedPods || []
        if (unresolved.length === 0) {
            log("[event-sync-init] routes ready:", expected.length)
            resetEventSyncPreparation()
            return startEventSyncAfterClose()
        }
        if (now() - eventSyncPreparationStartedAt >= 30000) {
            warn("[event-sync-init] timeout, unresolvedPods:", unresolved.join(","))
            resetEventSyncPreparation()
            return errorShown(qsTr("推流类型初始化超时，请重试"))
        }
        if (tokenRefreshPending()) return
        if (String(setting("corvaneToken", "") || "") === "") {
            if (!eventSyncPreparationTokenRequested) {
                eventSyncPreparationTokenRequested = true
                requestCredentials()
            }
            return
        }
        const pending = new Set(routes.pendingPods || [])
        const requested = eventSyncPreparationRequestedPods
        const start = unresolved.filter(c => !pending.has(c) && !requested[c])
        if (start.length === 0) return
        const next = Object.assign({}, requested)
        for (const c of start) next[c] = true
        eventSyncPreparationRequestedPods = next
        log("[event-sync-init] requesting routes:", start.join(","))
        const config = eventSyncConfig(start.map(c => ({ padCode: c })), 0)
        delete config.streamType
        config.prefetch = true
        requestRoutes(config)
    }

    function resetEventSyncPreparation() {
        eventSyncPreparationTimer.stop()
        eventSyncPreparationPods = []
        eventSyncPreparationRequestedPods = ({})
        eventSyncPreparationStartedAt = 0
        eventSyncPreparationTokenRequested = false
        Qt.callLater(() => { if (!starter.isShuttingDown) starter.recomputeVisibleArea() })
    }

    function chooseEventSyncRtc(bytePods, velkPods, vornPods, p2pPods) {
        if (popup) popup.show(velkPods, bytePods, vornPods, p2pPods)
    }

    // The device list's check for at least two normal devices.
    function checkAtLeastOne(podList, num) {
        if (podList.length < num) return qsTr("至少选择2台云机")
        if (podList.some(d => String(d.supplierType) === "6" && Number(d.status) === 2))
            return qsTr("不能包含关机设备，请重新选择")
        if (podList.some(d => (String(d.supplierType) === "5" || String(d.supplierType) === "9")
                         && Number(d.cvmStatus) !== 100 && Number(d.cvmStatus) !== 101))
            return qsTr("不能包含异常设备，请重新选择")
        return ""
    }

    function confirmEventSync(podList, streamType, skipPrompt) {
        const refused = checkAtLeastOne(podList, 2)
        if (refused !== "") return errorShown(refused)
        const boxes = podList.filter(d => String(d.supplierType) === "5" || String(d.supplierType) === "6").length
        const months = podList.filter(d => String(d.supplierType) === "9").length
        if (boxes > 0 && months > 0) return errorShown(qsTr("魔盒设备不能和云机设备一起同步操作，请分开进行同步操作"))
        if (skipPrompt || isTrue(setting("startSyncPrompt", false))) return beginEventSync(podList, streamType)
        const dialog = win.commonDialog
        dialog.reset(qsTr("系统提示"), qsTr("开启同步操作，则操作任意一台云手机的同时可同步操作至其它勾选的云手机"), true)
        dialog.negativeText = qsTr("取消")
        dialog.positiveText = qsTr("确定")
        dialog.onNegativeClickListener = () => {
            if (settings) settings.save("startSyncPrompt", dialog.checked)
            dialog.close()
        }
        dialog.onPositiveClickListener = () => {
            if (settings) settings.save("startSyncPrompt", dialog.checked)
            dialog.close()
            beginEventSync(podList, streamType)
        }
        dialog.open()
    }

    function beginEventSync(podList, streamType) {
        const config = eventSyncConfig(podList, streamType)
        sync.startEventSync(config)
        if (proxy) proxy.setGroupControlFilter(streamType, config.podIdList)
        Qt.callLater(() => { if (!starter.isShuttingDown) starter.recomputeVisibleArea() })
        const mode = String(setting("syncMasterMode", "auto") || "auto")
        if (mode === "auto" && podList.length > 0) {
            const first = podList[0]
            const window = openPadWindow(first)
            // The Vorn group takes the whole selection as the first master's followers.
            if (window && streamType === 4) {
                sync.switchGroupMaster(String(first.padCode), config.podIdList, window)
                ensureMasterLeg(String(first.padCode))
            } else if (window) {
                sync.setEventSyncMaster(String(first.padCode), window)
            }
        }
        if (typeof ReportHelper !== "undefined")
            ReportHelper.reportLog("phone_action_click", { label: "StartGroupPlay", str1: podList.length,
                                                           str2: streamType, fromx: "batch" })
    }
}
