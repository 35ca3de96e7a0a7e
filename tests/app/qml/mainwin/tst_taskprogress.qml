import QtQuick
import QtTest
import "../../../../app/qml"

// The batch-task cards and the polling delays, driven through the reply handler.
TestCase {
    name: "TaskProgress"
    readonly property real now: 1800000000000

    function init() {
        SettingsHelper.save("token", "tok")
        SettingsHelper.save("userId", "10001")
        SettingsHelper.save("taskProgressDismissed_10001", "")
        TaskProgress.nowMs = () => now
        TaskProgress.random = () => 0.5
        TaskProgress.failures = 0
        TaskProgress.idleDelay = TaskProgress.idleMin
        TaskProgress.dismissed = []
        TaskProgress.apply([])
    }
    function cleanup() { TaskProgress.timer.stop() }
    function reply(records) {
        TaskProgress.callable.success(JSON.stringify({ code: 200, data: { records: records } }))
    }
    function task(id, extra) {
        return Object.assign({ batchId: id, taskType: 8, deviceCount: 4, successSize: 4, taskStatus: 2,
                               createTime: now - 60000 }, extra || {})
    }
    function ids() {
        const out = []
        for (let i = 0; i < TaskProgress.cards.count; ++i) out.push(TaskProgress.cards.get(i).batchId)
        return out
    }

    function test_fast_poll_while_a_recent_task_runs() {
        reply([task(1, { doingSize: 2, successSize: 1, taskStatus: 1 })])
        compare(TaskProgress.lastDelay, 3000)
        compare(TaskProgress.timer.interval, 3000)
        verify(TaskProgress.timer.running)
        compare(TaskProgress.cards.get(0).state, "running")
        compare(TaskProgress.cards.get(0).title, "定时重启")
    }

    // The service may call a task finished while devices still work on it: it runs on.
    function test_a_finished_task_with_devices_still_working_runs() {
        reply([task(1, { doingSize: 1, successSize: 2, failSize: 1, taskStatus: 2 })])
        compare(TaskProgress.cards.get(0).state, "running", "the card of a finished task with work going on")
        compare(TaskProgress.lastDelay, 3000, "the poll delay while its work goes on")
    }

    function test_idle_delays_grow_to_the_cap() {
        const delays = []
        for (let i = 0; i < 7; ++i) {
            reply([task(1)])
            delays.push(TaskProgress.lastDelay)
        }
        compare(delays, [20000, 30000, 45000, 67500, 101250, 120000, 120000])
    }

    function test_failures_back_off_and_keep_the_cards() {
        reply([task(1)])
        const delays = []
        for (let i = 0; i < 6; ++i) {
            TaskProgress.callable.error(0, "down", "")
            delays.push(TaskProgress.lastDelay)
        }
        compare(delays, [30000, 60000, 120000, 240000, 300000, 300000])
        compare(ids(), ["1"])
        // with the jitter at its extremes: 120 s ± 15 %
        TaskProgress.failures = 2
        TaskProgress.random = () => 0
        TaskProgress.callable.error(0, "down", "")
        compare(TaskProgress.timer.interval, 102000)
        TaskProgress.failures = 2
        TaskProgress.random = () => 0.99999
        TaskProgress.callable.error(0, "down", "")
        verify(TaskProgress.timer.interval <= 138000 && TaskProgress.timer.interval > 137990)
        reply([task(1)])
        compare(TaskProgress.failures, 0)
        // the idle delay goes on from where the first reply left it
        compare(TaskProgress.lastDelay, 30000)
    }

    function test_five_cards_and_dismiss_all_hides_every_shown_task() {
        const list = []
        for (let i = 1; i <= 7; ++i) list.push(task(i))
        list.push(task(8, { createTime: now - 7 * 3600000 }))           // finished 7 hours ago: not shown
        list.push(task(9, { createTime: now - 70 * 3600000, doingSize: 1 }))  // active: shown at any age
        reply(list)
        compare(ids(), ["1", "2", "3", "4", "5"])
        TaskProgress.dismissAll()
        compare(TaskProgress.cards.count, 0)
        compare(String(SettingsHelper.get("taskProgressDismissed_10001", "")), "1,2,3,4,5,6,7,9")
        reply(list)
        compare(TaskProgress.cards.count, 0)
    }

    function test_dismissed_ids_that_are_gone_are_dropped() {
        reply([task(1), task(2)])
        TaskProgress.dismiss(2)
        compare(ids(), ["1"])
        reply([task(1)])
        compare(String(SettingsHelper.get("taskProgressDismissed_10001", "")), "")
    }

    function test_cards_update_in_place_and_follow_the_order() {
        reply([task(1, { doingSize: 3, successSize: 1, taskStatus: 1 }), task(2)])
        reply([task(2), task(1, { doingSize: 0, successSize: 3, failSize: 1, taskStatus: 2 })])
        compare(ids(), ["2", "1"])
        compare(TaskProgress.cards.get(1).state, "partial")
        compare(TaskProgress.cards.get(1).done, 4)
        compare(TaskProgress.cards.get(1).percent, 100)
    }

    function test_a_malformed_reply_clears_the_cards() {
        reply([task(1)])
        TaskProgress.callable.success("<html>")
        compare(TaskProgress.cards.count, 0)
    }

    function test_a_bad_reply_keeps_the_closed_cards_closed_data() {
        return [
            { tag: "another code", text: JSON.stringify({ code: 500, msg: "busy" }) },
            { tag: "signed-out code", text: JSON.stringify({ code: 401, msg: "token" }) },
            { tag: "unreadable", text: "<html>" }
        ]
    }
    function test_a_bad_reply_keeps_the_closed_cards_closed(data) {
        reply([task(1), task(2)])
        TaskProgress.dismiss(2)
        TaskProgress.callable.success(data.text)
        compare(TaskProgress.cards.count, 0, "a bad reply shows no card")
        compare(String(SettingsHelper.get("taskProgressDismissed_10001", "")), "2", "the closed ids after a bad reply")
        reply([task(1), task(2)])
        compare(ids(), ["1"], "the cards after the next good reply")
    }

    function test_signed_out_stops_polling() {
        reply([task(1, { doingSize: 1 })])
        SettingsHelper.save("token", "")
        TaskProgress.poll()
        compare(TaskProgress.cards.count, 0)
        verify(!TaskProgress.timer.running)
    }
}
