import QtQuick
import QtTest
import "../../../../app/qml"
import "DeviceFixtures.js" as Fx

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
        property int stops: 0
        function isEventSync() { return running }
        function stopEventSync() { running = false; stops++ }
    }
    Component {
        id: dialogComponent
        QtObject {
            property string title
            property string message
            property bool checked: false
            property bool visible: false
            property string negativeText
            property string positiveText
            property var onNegativeClickListener
            property var onPositiveClickListener
            function reset(t, m, prompt) { title = t; message = m; checked = false }
            function open() { visible = true }
            function close() { visible = false }
        }
    }
    Component {
        id: winComponent
        QtObject {
            property var commonDialog
            property var batchControlVideo: null
            property var screen: null
        }
    }

    Component {
        id: routesComponent
        DevicePageRoutes {
            property var sent: []
            property var opened: []
            property var windows: []
            property int closedSync: 0
            settings: fakeSettings
            eventSync: fakeSync
            webHost: "https://web.test"
            sendGroupChange: function (body, callable) { sent.push({ body: body, callable: callable }) }
            property var args: []
            navigate: function (route, arg, key) { opened.push([route, key, arg.padCode]); args.push(arg); return {} }
            windowsOf: function (route) { return windows }
            closeWindowsSync: function (route) { closedSync++; windows = [] }
            property var reports: []
            report: function (eventId, params) { reports.push([eventId, params]) }
        }
    }

    TestCase {
        name: "DevicePageRoutes"
        when: windowShown

        SignalSpy { id: refreshSpy; signalName: "refreshList" }
        SignalSpy { id: errorSpy; signalName: "errorShown" }
        SignalSpy { id: webSpy; signalName: "webPageRequested" }
        SignalSpy { id: startSpy; signalName: "eventSyncStartRequested" }

        readonly property var groups: [
            { groupId: 0, groupName: "默认分组", defaultFlag: true },
            { groupId: 11, groupName: "Mine" },
            { groupId: 12, groupName: "Inherited", groupScope: "TEAM_INHERITED" }
        ]

        function make(props) {
            Fx.resetModels({ proxyModel, baseModel, treeModel, authTreeModel, treeProxyModel, selectedListModel })
            fakeSettings.values = {}
            fakeSync.running = false
            const win = createTemporaryObject(winComponent, root, { commonDialog: createTemporaryObject(dialogComponent, root) })
            const r = createTemporaryObject(routesComponent, root,
                                            Object.assign({ win: win, teamId: 5, groupListTeamId: 5, groupList: groups },
                                                          props || {}))
            for (const spy of [refreshSpy, errorSpy, webSpy, startSpy]) {
                spy.clear()
                spy.target = r
            }
            return r
        }

        function test_groupChangeBodies_data() {
            return [
                { tag: "create", args: [[], " New ", 0, 1],
                  body: { equipmentList: [], groupName: "New", operateType: 1, oldGroupId: 0, teamId: 5 } },
                { tag: "rename", args: [[], "Renamed", 11, 2],
                  body: { equipmentList: [], groupName: "Renamed", operateType: 2, oldGroupId: 11, teamId: 5 } },
                { tag: "delete", args: [[], "", 11, 0],
                  body: { equipmentList: [], groupName: "", operateType: 0, oldGroupId: 11, teamId: 5 } },
                { tag: "move", args: [[7, 8], "", 11, 3],
                  body: { equipmentList: [7, 8], groupName: "", operateType: 3, newGroupId: 11, teamId: 5 } },
                { tag: "personal account: no team id", team: 0, args: [[], "New", 0, 1],
                  body: { equipmentList: [], groupName: "New", operateType: 1, oldGroupId: 0 } }
            ]
        }
        function test_groupChangeBodies(row) {
            const team = row.team === undefined ? 5 : row.team
            const r = make({ teamId: team, groupListTeamId: team })
            r.reqBatchUpdateGroup.apply(r, row.args)
            compare(r.sent.length, 1)
            compare(r.sent[0].body, row.body)
            verify(r.groupMutationBusy)
            r.reqBatchUpdateGroup.apply(r, row.args)
            compare(r.sent.length, 1, "one change at a time")
            r.sent[0].callable.success(JSON.stringify({ code: 200, data: null }))
            r.sent[0].callable.finish()
            compare(refreshSpy.count, 1)
            verify(!r.groupMutationBusy)
        }

        function test_groupChangeRefusals_data() {
            return [
                { tag: "list of another team", listTeam: 4, args: [[], "New", 0, 1], error: "" },
                { tag: "default group is not deleted", args: [[], "", 0, 0], error: "" },
                { tag: "inherited group is not renamed", args: [[], "X", 12, 2], error: "" },
                { tag: "inherited group receives nothing", args: [[1], "", 12, 3], error: "" },
                { tag: "move without devices", args: [[], "", 11, 3], error: "" },
                { tag: "unknown group", args: [[], "", 99, 0], error: "" },
                { tag: "unknown operation", args: [[], "X", 11, 7], error: "" },
                { tag: "blank name", args: [[], "   ", 0, 1], error: "分组名称为1至15个字符" },
                { tag: "sixteen characters", args: [[], "abcdefghijklmnop", 11, 2], error: "分组名称为1至15个字符" }
            ]
        }
        function test_groupChangeRefusals(row) {
            const r = make({ groupListTeamId: row.listTeam === undefined ? 5 : row.listTeam })
            r.reqBatchUpdateGroup.apply(r, row.args)
            compare(r.sent.length, 0)
            compare(errorSpy.count, row.error ? 1 : 0)
            if (row.error) compare(errorSpy.signalArguments[0][0], row.error)
        }

        function test_groupChangeReplies() {
            const r = make()
            r.reqBatchUpdateGroup([], "A", 0, 1)
            r.sent[0].callable.success(JSON.stringify({ code: 500, msg: "full" }))
            r.sent[0].callable.finish()
            compare(errorSpy.signalArguments[0][0], "full")
            compare(refreshSpy.count, 0)
            r.reqBatchUpdateGroup([], "B", 0, 1)
            r.teamId = 6
            r.sent[1].callable.error(500, "boom", "")
            r.sent[1].callable.finish()
            compare(errorSpy.count, 1, "a reply for the previous team is dropped")
            verify(!r.groupMutationBusy)
            r.groupListTeamId = 6
            r.groupChangePopup = { busy: true }
            r.reqBatchUpdateGroup([], "C", 0, 1)
            compare(r.sent.length, 2, "nothing while the group-change popup is busy")
        }

        function test_renewOpensTheShopInOrder() {
            const r = make()
            r.renew("/buy", [["tab", 2], ["equipmentId", 9], ["configId", "c 1"], ["goodsId", 3], ["parameter", ""]])
            compare(Array.from(webSpy.signalArguments[0]), ["add", "https://web.test/buy?tab=2&equipmentId=9&configId=c%201&goodsId=3&parameter="])
            r.renew("/box/renew-slot", [["padCode", "AC1"]])
            compare(Array.from(webSpy.signalArguments[1]), ["", "https://web.test/box/renew-slot?padCode=AC1"])
        }

        function test_phoneWindowsOnlyForRunningDevices() {
            const r = make()
            verify(r.openWindow({ padCode: "A", status: 1, cvmStatus: 101 }) !== null)
            compare(r.openWindow({ padCode: "B", status: 2, cvmStatus: 100 }), null)
            compare(r.openWindow({ padCode: "C", status: 1, cvmStatus: 102 }), null)
            compare(r.opened, [["/pad", "A", "A"]])
            // A row of a view carries only some roles: the window gets the list's record.
            baseModel.populateData([Fx.pad("P1", 1)])
            r.openWindow({ padCode: "P1", status: 1, cvmStatus: 100 })
            compare(r.args[1].padName, "Phone 1")
            compare(r.args[1].equipmentId, 1)
            verify(r.args[1].hasOwnProperty("mainWin"))
        }

        function test_oneKeyProjection() {
            const r = make()
            const pads = []
            for (let i = 1; i <= 12; ++i) pads.push(Fx.pad("P" + i, i, { cvmStatus: i === 12 ? 102 : 100 }))
            baseModel.populateData(pads)
            proxyModel.multiSelect(3)
            compare(r.oneKeyProjection(), 3)
            compare(r.opened.length, 3)
            r.opened = []
            proxyModel.selectAll(true)
            compare(r.oneKeyProjection(), 11, "the busy device is left out")
            verify(r.win.commonDialog.visible, "ten or more ask first")
            compare(r.opened.length, 0)
            r.win.commonDialog.checked = true
            r.win.commonDialog.onPositiveClickListener()
            compare(r.opened.length, 11)
            compare(fakeSettings.get("oneKeyProjectionOver10Prompt"), true)
            r.opened = []
            r.win.commonDialog.visible = false
            r.oneKeyProjection()
            verify(!r.win.commonDialog.visible, "not asked again")
            compare(r.opened.length, 11)
        }

        function test_eventSyncButton() {
            const r = make()
            r.eventSyncPreparationPods = ["A", "B"]
            verify(r.eventSyncPreparing)
            r.eventSyncButtonClicked()
            verify(!r.eventSyncPreparing, "a click while preparing cancels")
            compare(startSpy.count, 0)
            r.eventSyncButtonClicked()
            compare(startSpy.count, 1, "no phone window: starts at once")
            r.windows = [{}]
            fakeSettings.save("syncAutoCloseOtherWindows", false)
            r.eventSyncButtonClicked()
            compare(errorSpy.signalArguments[0][0], "云机播放窗口已打开，请先关闭后同步操作")
            fakeSettings.save("syncAutoCloseOtherWindows", true)
            r.eventSyncButtonClicked()
            compare(r.closedSync, 1)
            tryCompare(startSpy, "count", 2)
            fakeSync.running = true
            r.eventSyncButtonClicked()
            verify(r.win.commonDialog.visible)
            compare(r.win.commonDialog.message, "是否要关闭同步操作模式")
            r.win.commonDialog.checked = true
            r.win.commonDialog.onPositiveClickListener()
            compare(fakeSync.stops, 1)
            compare(fakeSettings.get("stopSyncPrompt"), true)
            fakeSync.running = true
            r.win.commonDialog.visible = false
            r.eventSyncButtonClicked()
            verify(!r.win.commonDialog.visible)
            compare(fakeSync.stops, 2, "stopped without asking again")
        }

        // The stop is reported when the toggle is clicked, whether the user then confirms, cancels or is not asked.
        function test_stopReportedAtTheClick_data() {
            return [
                { tag: "confirmed", prompt: true, answer: "positive", stops: 1 },
                { tag: "cancelled", prompt: true, answer: "negative", stops: 0 },
                { tag: "not asked", prompt: false, answer: "", stops: 1 }
            ]
        }
        function test_stopReportedAtTheClick(data) {
            const r = make()
            fakeSync.stops = 0
            fakeSync.running = true
            fakeSettings.save("stopSyncPrompt", !data.prompt)
            const stop = [["phone_action_click", { label: "StopGroupPlay", fromx: "batch" }]]
            r.eventSyncButtonClicked()
            compare(JSON.stringify(r.reports), JSON.stringify(stop), "reported by the click itself")
            compare(r.win.commonDialog.visible, data.prompt, "asked first")
            if (data.answer === "positive") r.win.commonDialog.onPositiveClickListener()
            if (data.answer === "negative") r.win.commonDialog.onNegativeClickListener()
            compare(fakeSync.stops, data.stops, "event sync stopped")
            compare(JSON.stringify(r.reports), JSON.stringify(stop), "the answer reports nothing more")
            fakeSync.running = false
        }

        function test_menusOfLaterWindowsOpenWhenTheyExist() {
            const r = make()
            compare(r.openNamedPopup("NoSuchMenu.qml", {}), false)
        }
    }
}
