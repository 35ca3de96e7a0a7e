import QtQuick
import QtTest
import "../../../../app/qml/DeviceOperationRules.js" as Ops
import "../../../../app/qml/TaskProgressRules.js" as Tasks

// The selection checks of the batch menu and the rules of the batch-task cards.
TestCase {
    name: "DeviceOperationRules"

    function dev(type, status, cvm) { return { supplierType: type, status: status, cvmStatus: cvm } }

    function test_selection_checks_data() {
        const monthly = dev("5", 1, 100), monthlyBroken = dev("5", 1, 119), meteredOn = dev("6", 1, 100)
        const meteredOff = dev("6", 2, 100), box = dev("9", 1, 101)
        return [
            { tag: "none", name: "batchAppKeepalive", list: [], message: "至少选择1台云机" },
            { tag: "unchecked entry", name: "batchScheduledReboot", list: [], message: "" },
            { tag: "running only", name: "rebootDevice", list: [monthly, meteredOn, box], message: "" },
            { tag: "off", name: "rebootDevice", list: [monthly, meteredOff], message: "不能包含关机设备，请重新选择" },
            { tag: "abnormal", name: "resetDevice", list: [monthlyBroken], message: "不能包含异常设备，请重新选择" },
            { tag: "start billing monthly", name: "startBilling", list: [monthly], message: "不能包含包月设备，请重新选择" },
            { tag: "start billing on", name: "startBilling", list: [meteredOn], message: "不能包含已开机设备，请重新选择" },
            { tag: "start billing off", name: "startBilling", list: [meteredOff], message: "" },
            { tag: "stop billing off", name: "stopBilling", list: [meteredOff], message: "不能包含关机设备，请重新选择" },
            { tag: "transfer box", name: "deviceTransfer", list: [box], message: "不能包含魔盒设备，请重新选择" },
            { tag: "transfer metered", name: "deviceTransfer", list: [meteredOn], message: "不能包含计时设备，请重新选择" },
            { tag: "transfer monthly", name: "deviceTransfer", list: [monthly], message: "" },
            { tag: "group management", name: "groupManagement", list: [meteredOff], message: "" },
        ]
    }
    function test_selection_checks(data) {
        const flag = Ops.flagOf(data.name)
        compare(flag < 0 ? "" : Ops.check(data.list, flag), data.message)
    }

    function test_sim_refusal_data() {
        return [
            { tag: "box only", types: ["9"], refused: true },
            { tag: "box and monthly", types: ["9", "5"], refused: true },
            { tag: "box and metered", types: ["9", "6"], refused: true },
            { tag: "monthly", types: ["5", "6"], refused: false },
        ]
    }
    function test_sim_refusal(data) {
        compare(Ops.simRefused(data.types.map(t => ({ supplierType: t }))), data.refused)
    }

    function test_format_from_url() {
        compare(Ops.formatFromUrl("http://h/a.png?x=1&format=png&y=2"), "png")
        compare(Ops.formatFromUrl("http://h/a?format=jpg"), "jpg")
        compare(Ops.formatFromUrl("http://h/a?fmt=jpg"), "")
    }

    function test_task_state_data() {
        return [
            { tag: "doing beats finished", t: { deviceCount: 3, doingSize: 1, taskStatus: 2 }, state: "running", active: true },
            { tag: "all done", t: { deviceCount: 3, successSize: 3, taskStatus: 2 }, state: "done", active: false },
            { tag: "partial", t: { deviceCount: 3, successSize: 2, failSize: 1, taskStatus: 2 }, state: "partial", active: false },
            { tag: "all failed", t: { deviceCount: 3, failSize: 3, taskStatus: 2 }, state: "fail", active: false },
            { tag: "failed task", t: { deviceCount: 3, taskStatus: -1 }, state: "fail", active: false },
            { tag: "counting", t: { deviceCount: 3, successSize: 1, taskStatus: 1 }, state: "running", active: true },
            { tag: "no devices", t: { doingSize: 1 }, state: "running", active: false },
        ]
    }
    function test_task_state(data) {
        compare(Tasks.state(data.t), data.state)
        compare(Tasks.active(data.t), data.active)
    }

    function test_shown_by_age() {
        const now = 100000000
        const hours = h => now - h * 3600000
        verify(!Tasks.shown({ batchId: 1, deviceCount: 2, successSize: 2, taskStatus: 2, createTime: hours(7) }, now))
        verify(Tasks.shown({ batchId: 1, deviceCount: 2, successSize: 2, taskStatus: 2, createTime: hours(5) }, now))
        verify(Tasks.shown({ batchId: 1, deviceCount: 2, doingSize: 1, createTime: hours(70) }, now))
        verify(!Tasks.needsFastPoll({ batchId: 1, deviceCount: 2, doingSize: 1, createTime: hours(1) }, now))
        verify(Tasks.needsFastPoll({ batchId: 1, deviceCount: 2, doingSize: 1, createTime: now - 60000 }, now))
    }

    function test_card_row_and_list() {
        const row = Tasks.cardRow({ batchId: 7, deviceCount: 4, successSize: 1, failSize: 1, cancelledSize: 1 })
        compare(row.batchId, "7")
        compare(row.percent, 75)
        compare(row.done, 2)
        compare(Tasks.typeTitle(8), "定时重启")
        compare(Tasks.typeTitle(99), "未知任务")
        compare(Tasks.taskList('{"code":200,"data":{"records":[{"batchId":1}]}}').length, 1)
        compare(Tasks.taskList('{"code":200,"rows":[{"batchId":1},{"batchId":2}]}').length, 2)
        compare(Tasks.taskList('{"code":500,"data":{"records":[{"batchId":1}]}}').length, 0)
        compare(Tasks.taskList("not json").length, 0)
    }

    function test_numbered_names_data() {
        return [
            { tag: "no connector", prefix: "A", connector: 5, start: 9, digits: 2, count: 3, names: ["A09", "A10", "A11"],
              preview: "A09, A10, …" },
            { tag: "dash", prefix: "Shop", connector: 2, start: 7, digits: 3, count: 2, names: ["Shop-007", "Shop-008"],
              preview: "Shop-007, Shop-008" },
            { tag: "brackets by default", prefix: "P", connector: 42, start: 1, digits: 1, count: 1, names: ["P(1)"],
              preview: "P(1)" },
        ]
    }
    function test_numbered_names(data) {
        compare(Ops.numberedNames(data.prefix, data.connector, data.start, data.digits, data.count), data.names)
        compare(Ops.renamePreview(data.count, true, data.prefix, data.connector, data.start, data.digits), data.preview)
        compare(Ops.renamePreview(data.count, false, data.prefix, data.connector, data.start, data.digits), "")
    }
}
