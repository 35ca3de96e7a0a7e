import QtQuick
import QtTest
import "../../../../app/qml"

Item {
    id: root

    QtObject {
        id: fakeSettings
        property var values: ({})
        function save(key, value) { const v = values; v[key] = value; values = v }
        function get(key, fallback) { return values.hasOwnProperty(key) ? values[key] : fallback }
    }
    QtObject {
        id: fakeSync
        property bool running: false
        property var started: []
        property var masters: []
        property var groupMasters: []
        function isEventSync() { return running }
        function switchGroupMaster(pad, list, window) { groupMasters.push([pad, list]) }
        function startEventSync(config) { started.push(config); running = true }
        function setEventSyncMaster(pad, window) { masters.push([pad, window]) }
    }
    QtObject {
        id: fakeProxy
        property var checked: []
        property var filters: []
        function getPadList() { return checked }
        function setGroupControlFilter(type, pads) { filters.push([type, pads]) }
    }
    QtObject {
        id: fakePopup
        property var shown: null
        function show(velk, byte_, vorn, p2p) { shown = [velk, byte_, vorn, p2p].map(l => l.map(d => d.padCode)) }
    }
    QtObject {
        id: fakeDialog
        property string message
        property bool checked: false
        property bool visible: false
        property string negativeText
        property string positiveText
        property var onNegativeClickListener
        property var onPositiveClickListener
        function reset(t, m, prompt) { message = m; checked = false }
        function open() { visible = true }
        function close() { visible = false }
    }
    QtObject { id: fakeWin; property var commonDialog: fakeDialog }

    Component {
        id: starterComponent
        EventSyncStart {
            property var routes: ({})
            property var requested: []
            property var opened: []
            property var masterLegs: []
            property var errors: []
            property int credentialRequests: 0
            property real clock: 1000
            property bool tokenBusy: false
            win: fakeWin
            proxy: fakeProxy
            settings: fakeSettings
            sync: fakeSync
            popup: fakePopup
            resolveRoutes: function (codes) { return routes }
            requestRoutes: function (config) { requested.push(config) }
            tokenRefreshPending: function () { return tokenBusy }
            requestCredentials: function () { credentialRequests++ }
            openPadWindow: function (device) { opened.push(device.padCode); return { padCode: device.padCode } }
            ensureMasterLeg: function (padCode) { masterLegs.push(padCode) }
            now: function () { return clock }
            rtcUserId: function (id) { return "pc_" + id }
            machineId: function () { return "machine-1" }
            onErrorShown: function (message) { errors.push(message) }
        }
    }

    function pad(code, extra) {
        return Object.assign({ padCode: code, status: 1, cvmStatus: 100, supplierType: "1" }, extra || {})
    }

    TestCase {
        name: "EventSyncStart"

        function init() {
            fakeSettings.values = { userId: "42", corvaneToken: "st", bitrate: 100 }
            fakeSync.running = false
            fakeSync.started = []
            fakeSync.masters = []
            fakeSync.groupMasters = []
            fakeProxy.checked = []
            fakeProxy.filters = []
            fakePopup.shown = null
            fakeDialog.visible = false
        }

        function test_selection_checks_data() {
            return [
                { tag: "one pad", checked: [pad("A")], error: "至少选择2台云机" },
                { tag: "one runnable", checked: [pad("A"), pad("B", { cvmStatus: 122 })], error: "不能包含异常设备，请重新选择" },
                { tag: "one of each group short", checked: [pad("A"), pad("B")],
                  routes: { bytePods: ["A"], unresolvedPods: [] }, error: "不能包含异常设备，请重新选择" },
                { tag: "box and month", checked: [pad("A", { supplierType: "5" }), pad("B", { supplierType: "9" })],
                  routes: { p2pPods: ["A", "B"], unresolvedPods: [] },
                  error: "魔盒设备不能和云机设备一起同步操作，请分开进行同步操作" },
            ]
        }
        function test_selection_checks(data) {
            const s = createTemporaryObject(starterComponent, root, { routes: data.routes || { unresolvedPods: [] } })
            fakeProxy.checked = data.checked
            s.startEventSyncAfterClose()
            compare(s.errors, [data.error])
            compare(fakeSync.started.length, 0)
        }

        function test_several_groups_open_the_choice() {
            const s = createTemporaryObject(starterComponent, root,
                                            { routes: { bytePods: ["B"], vornPods: ["V"], unresolvedPods: [] } })
            fakeProxy.checked = [pad("B"), pad("V")]
            s.startEventSyncAfterClose()
            compare(fakePopup.shown, [[], ["B"], ["V"], []])
        }

        function test_one_group_confirms_then_starts_with_the_first_pad_as_master() {
            const s = createTemporaryObject(starterComponent, root,
                                            { routes: { velkPods: ["C", "A", "B", "X"], unresolvedPods: [] } })
            fakeProxy.checked = [pad("A"), pad("B"), pad("C")]
            s.startEventSyncAfterClose()
            verify(fakeDialog.visible)
            compare(fakeSync.started.length, 0)
            fakeDialog.checked = true
            fakeDialog.onPositiveClickListener()
            compare(fakeSettings.values.startSyncPrompt, true)
            compare(fakeSync.started.length, 1)
            const config = fakeSync.started[0]
            compare(config.podIdList, ["C", "A", "B"])
            compare(config.streamType, 3)
            compare(config.userId, "pc_42")
            compare(config.token, "st")
            compare(config.uuid, "machine-1")
            compare(config.expireTime, 604800)
            compare(config.level, { resolution: 9, fps: 5, bitrate: 13 })
            compare(fakeProxy.filters, [[3, ["C", "A", "B"]]])
            compare(s.opened, ["C"])
            compare(fakeSync.masters.map(m => m[0]), ["C"])
            compare(s.masterLegs, [])
        }

        function test_a_vorn_sync_makes_the_first_pad_group_master_with_its_preview_leg() {
            const s = createTemporaryObject(starterComponent, root,
                                            { routes: { vornPods: ["B", "A"], unresolvedPods: [] } })
            fakeProxy.checked = [pad("A"), pad("B")]
            fakeSettings.values.startSyncPrompt = true
            s.startEventSyncAfterClose()
            if (fakeDialog.visible) fakeDialog.onPositiveClickListener()
            compare(fakeSync.started.length, 1)
            compare(fakeSync.started[0].streamType, 4)
            compare(fakeSync.groupMasters, [["B", ["B", "A"]]])
            compare(fakeSync.masters, [])
            compare(s.masterLegs, ["B"])
        }

        function test_manual_master_mode_opens_no_window() {
            fakeSettings.values = { userId: "42", corvaneToken: "st", bitrate: 60, startSyncPrompt: true,
                                    syncMasterMode: "manual" }
            const s = createTemporaryObject(starterComponent, root, { routes: { p2pPods: ["A", "B"], unresolvedPods: [] } })
            fakeProxy.checked = [pad("A"), pad("B")]
            s.startEventSyncAfterClose()
            verify(!fakeDialog.visible)
            compare(fakeSync.started[0].level.bitrate, 17)
            compare(s.opened, [])
        }

        function test_unresolved_routes_are_requested_once_then_the_sync_starts() {
            fakeSettings.values = { userId: "42", corvaneToken: "st", startSyncPrompt: true }
            const s = createTemporaryObject(starterComponent, root,
                                            { routes: { unresolvedPods: ["B"], pendingPods: [] } })
            fakeProxy.checked = [pad("A"), pad("B")]
            s.startEventSyncAfterClose()
            verify(s.preparing)
            compare(s.requested.length, 1)
            compare(s.requested[0].podIdList, ["B"])
            verify(s.requested[0].prefetch)
            s.processEventSyncPreparation()
            compare(s.requested.length, 1)
            s.routes = { p2pPods: ["A", "B"], unresolvedPods: [] }
            s.processEventSyncPreparation()
            verify(!s.preparing)
            compare(fakeSync.started.length, 1)
            compare(fakeSync.started[0].streamType, 2)
        }

        function test_preparation_ends_data() {
            return [
                { tag: "selection changed", change: s => { fakeProxy.checked = [pad("A")] }, error: undefined },
                { tag: "time-out", change: s => { s.clock = 31000 }, error: "推流类型初始化超时，请重试" },
            ]
        }
        function test_preparation_ends(data) {
            const s = createTemporaryObject(starterComponent, root, { routes: { unresolvedPods: ["A", "B"] } })
            fakeProxy.checked = [pad("A"), pad("B")]
            s.startEventSyncAfterClose()
            verify(s.preparing)
            data.change(s)
            s.processEventSyncPreparation()
            verify(!s.preparing)
            compare(s.errors, data.error === undefined ? [] : [data.error])
        }

        function test_missing_session_token_is_asked_for_once() {
            fakeSettings.values = { userId: "42", corvaneToken: "" }
            const s = createTemporaryObject(starterComponent, root, { routes: { unresolvedPods: ["A", "B"] } })
            fakeProxy.checked = [pad("A"), pad("B")]
            s.startEventSyncAfterClose()
            s.processEventSyncPreparation()
            compare(s.credentialRequests, 1)
            compare(s.requested.length, 0)
            s.tokenBusy = true
            fakeSettings.save("corvaneToken", "st")
            s.processEventSyncPreparation()
            compare(s.requested.length, 0)
            s.tokenBusy = false
            s.processEventSyncPreparation()
            compare(s.requested.length, 1)
        }
    }

    Component {
        id: popupComponent
        EventSyncRtcPopup {}
    }

    TestCase {
        name: "EventSyncRtcPopup"
        when: windowShown

        function test_areas_start_only_with_two_pads() {
            const popup = createTemporaryObject(popupComponent, root)
            const requests = []
            popup.groupRequested.connect((pods, type) => requests.push([pods.map(d => d.padCode), type]))
            popup.show([], [pad("B")], [pad("V1"), pad("V2")], null)
            compare(popup.areas.map(a => a.type), [1, 4])
            compare(popup.width, 700)
            tryVerify(() => findChild(popup.contentItem, "eventSyncArea_4") !== null)
            const byteStart = findChild(findChild(popup.contentItem, "eventSyncArea_1"), "eventSyncStart")
            verify(!byteStart.enabled)
            findChild(findChild(popup.contentItem, "eventSyncArea_4"), "eventSyncStart").clicked()
            compare(requests, [[["V1", "V2"], 4]])
            verify(!popup.opened)
        }
    }
}
