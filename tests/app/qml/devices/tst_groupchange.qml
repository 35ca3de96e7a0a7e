import QtQuick
import QtTest
import "../../../../app/qml"
import "../../../../app/qml/GroupPolicy.js" as GroupPolicy

Item {
    id: root
    width: 800
    height: 700

    Component {
        id: popupComponent
        ChangeGroupPopup {
            property var sent: []
            sendChange: function (body, callable) { sent.push({ body: body, callable: callable }) }
        }
    }

    function pads(ids) { return ids.map(id => ({ equipmentId: id })) }
    function devices(n) { return pads(Array.from({ length: n }, (_, i) => i + 1)) }

    readonly property var plainGroups: [
        { groupId: 0, groupName: "默认", defaultFlag: true },
        { groupId: 3, groupName: "A" },
        { groupId: 4, groupName: "B", canReceiveDevices: false }
    ]
    readonly property var personalGroups: [
        { groupId: 7, groupName: "Team", groupScope: "TEAM_INHERITED", canReceiveDevices: true },
        { groupId: 8, groupName: "Mine", groupScope: "TEAM_PERSONAL", canReceiveDevices: false }
    ]

    TestCase {
        name: "GroupChange"
        when: windowShown

        SignalSpy { id: completedSpy; signalName: "completed" }
        SignalSpy { id: failedSpy; signalName: "failed" }

        function make(teamId) {
            const p = createTemporaryObject(popupComponent, root, { teamId: teamId || 0 })
            completedSpy.clear(); completedSpy.target = p
            failedSpy.clear(); failedSpy.target = p
            return p
        }

        function test_policy_data() {
            return [
                { tag: "manage absent flag", fn: "canManage", g: { groupId: 1 }, want: true },
                { tag: "manage refused", fn: "canManage", g: { groupId: 1, canManageGroup: false }, want: false },
                { tag: "manage inherited", fn: "canManage", g: { groupId: 1, canManageGroup: true, groupScope: "TEAM_INHERITED" }, want: false },
                { tag: "manage negative id", fn: "canManage", g: { groupId: -1 }, want: false },
                { tag: "delete id 0", fn: "canDelete", g: { groupId: 0 }, want: false },
                { tag: "delete default", fn: "canDelete", g: { groupId: 5, defaultFlag: 1 }, want: false },
                { tag: "delete plain", fn: "canDelete", g: { groupId: 5 }, want: true },
                { tag: "receive all entry", fn: "canReceive", g: { groupId: 0, _isAll: true }, want: false },
                { tag: "receive refused", fn: "canReceive", g: { groupId: 2, canReceiveDevices: false }, want: false },
                { tag: "receive id 0", fn: "canReceive", g: { groupId: 0 }, want: true },
                { tag: "missing group", fn: "canReceive", g: null, want: false }
            ]
        }

        function test_policy(data) {
            compare(GroupPolicy[data.fn](data.g), data.want)
        }

        function test_teamPersonal() {
            verify(!GroupPolicy.isTeamPersonal(root.plainGroups))
            verify(GroupPolicy.isTeamPersonal(root.personalGroups))
            verify(!GroupPolicy.isTeamPersonal(undefined))
        }

        function test_initDropsEmptyAndRepeatedIds() {
            const p = make()
            p.init(root.plainGroups, pads([5, 5, 0, 7]))
            compare(p.equipmentIds, [5, 7])
            compare(p.operationType, 3)
            compare(p.groupChoices.map(g => g.groupId), [0, 3])
            verify(p.opened || p.visible)
            p.init(root.plainGroups, pads([0]))
            compare(failedSpy.count, 1)
            compare(failedSpy.signalArguments[0][0], "请选择云机")
        }

        function test_teamPersonalWithoutReceiverStartsOnCreate() {
            const p = make()
            p.init([root.personalGroups[1]], devices(3))
            verify(p.isTeamPersonalView)
            compare(p.operationType, 4)
        }

        function test_prefixLength_data() {
            return [
                { tag: "3 groups, 15 chars", n: 25, each: 10, prefix: "a".repeat(15), ok: false },
                { tag: "3 groups, 14 chars", n: 25, each: 10, prefix: "a".repeat(14), ok: true },
                { tag: "one group, 15 chars", n: 5, each: 10, prefix: "a".repeat(15), ok: true }
            ]
        }

        function test_prefixLength(data) {
            const p = make()
            p.init(root.plainGroups, devices(data.n))
            p.operationType = 4
            p.eachCount = data.each
            p.prefix = data.prefix
            const body = p.buildPayload()
            compare(body !== null, data.ok)
            if (!data.ok) compare(p.errorMessage, "前缀过长，分组名称最多15个字符（当前序号长度1位）")
            else compare(body.eachGroupDeviceCount, data.each)
        }

        function test_typedCountIsClampedOnSubmit() {
            const p = make(9)
            p.init(root.plainGroups, devices(3))
            p.operationType = 4
            p.splitType = 2
            p.prefix = " G "
            const box = findChild(p.contentItem, "totalCount")
            verify(box)
            findChild(box, "field").text = "4"
            p.submit()
            compare(p.sent.length, 1)
            const body = p.sent[0].body
            compare(body.totalGroupCount, 3)
            compare(body.groupNamePrefix, "G")
            compare(body.splitType, 2)
            compare(body.teamId, 9)
            compare(body.oldGroupId, "")
            compare(body.equipmentList, [1, 2, 3])
            verify(p.busy)
        }

        function test_replies_data() {
            return [
                { tag: "accepted", reply: JSON.stringify({ code: 200 }), completed: 1, error: "" },
                { tag: "refused", reply: JSON.stringify({ code: 500, msg: "不行" }), completed: 0, error: "不行" },
                { tag: "refused without msg", reply: JSON.stringify({ code: 500 }), completed: 0, error: "请求异常，请稍后再试" },
                { tag: "not json", reply: "<html>", completed: 0, error: "请求异常，请稍后再试" }
            ]
        }

        function test_replies(data) {
            const p = make()
            p.init(root.plainGroups, devices(2))
            p.submit()
            compare(p.sent[0].body.newGroupId, 0)
            p.sent[0].callable.success(data.reply)
            compare(completedSpy.count, data.completed)
            compare(p.errorMessage, data.error)
            verify(!p.busy)
        }

        function test_teamSwitchDropsLateReply() {
            const p = make(1)
            p.init(root.plainGroups, devices(2))
            p.submit()
            const callable = p.sent[0].callable
            p.teamId = 2
            verify(!p.visible)
            verify(!p.busy)
            compare(p.request, null)
            p.submit()
            compare(p.sent.length, 1, "no submit for another team")
        }
    }
}
