pragma Singleton
import QtQuick
import FluentUI
import Utils 1.0
import "TaskProgressRules.js" as Rules

// The account's recent batch tasks as progress cards: fast polling while a recent
// task runs, backing off when idle or when the service fails.
QtObject {
    id: progress
    readonly property int activeInterval: 3000
    readonly property int idleMin: 20000
    readonly property int idleMax: 120000
    readonly property int errorBase: 30000
    readonly property int errorMax: 300000
    readonly property int maxCards: 5

    property bool started: false
    property real lastPingAt: 0
    property var rawTasks: []
    property ListModel cards: ListModel {}
    property real idleDelay: idleMin
    property int failures: 0
    property var dismissed: []
    property real lastDelay: 0
    property string apiHost: AppConfig.apiHost
    property string webHost: AppConfig.webHost
    // Replaced in tests.
    property var nowMs: function () { return Date.now() }
    property var random: function () { return Math.random() }

    property Timer timer: Timer { repeat: false; onTriggered: progress.poll() }
    property NetworkCallable callable: NetworkCallable {
        onSuccess: result => {
            progress.failures = 0
            const list = Rules.knownTaskList(result)
            progress.apply(list || [], list !== null)
            progress.scheduleNext()
        }
        onError: (status, errorString, result) => {
            progress.failures += 1
            console.debug("queryBatchTaskList failed", status, errorString)
            progress.scheduleNext()
        }
    }

    // Documents loaded without the settings store (tools, tests) count as signed out.
    function hasSettings() { return typeof SettingsHelper !== "undefined" }
    function signedIn() { return hasSettings() && String(SettingsHelper.get("token", "")) !== "" }
    function storeKey() { return "taskProgressDismissed_" + String(SettingsHelper.get("userId", "")) }
    function loadDismissed() {
        if (!hasSettings()) return
        const text = String(SettingsHelper.get(storeKey(), ""))
        dismissed = text ? text.split(",").filter(s => s !== "") : []
    }
    function saveDismissed() { SettingsHelper.save(storeKey(), dismissed.join(",")) }

    function init() {
        started = true
        loadDismissed()
        poll()
    }
    function ping() {
        lastPingAt = Date.now()
        if (!signedIn()) return
        idleDelay = idleMin
        failures = 0
        poll()
    }
    function poll() {
        if (!signedIn()) {
            timer.stop()
            rawTasks = []
            cards.clear()
            return
        }
        Network.postJson(apiHost + "/order/queryBatchTaskList").add("page", 1).add("rows", 20).go(callable)
    }
    // `prune`: the list is the service's, so closed ids it no longer holds are forgotten.
    function apply(list, prune) {
        rawTasks = list
        if (prune !== false && dismissed.length > 0) {
            const ids = list.map(t => String(t.batchId))
            const kept = dismissed.filter(id => ids.indexOf(id) >= 0)
            if (kept.length < dismissed.length) {
                dismissed = kept
                saveDismissed()
            }
        }
        rebuild()
    }
    function taskState(task) { return Rules.state(task) }
    function taskTypeText(taskType) { return qsTr(Rules.typeTitle(taskType)) }
    function shownTasks() {
        const now = nowMs()
        return rawTasks.filter(t => Rules.shown(t, now) && dismissed.indexOf(String(t.batchId)) < 0)
    }
    function rebuild() {
        const taken = shownTasks().slice(0, maxCards)
        const ids = taken.map(t => String(t.batchId))
        for (let i = cards.count - 1; i >= 0; --i)
            if (ids.indexOf(cards.get(i).batchId) < 0) cards.remove(i)
        for (let j = 0; j < taken.length; ++j) {
            const row = Rules.cardRow(taken[j])
            row.title = taskTypeText(taken[j].taskType)
            let at = -1
            for (let i = 0; i < cards.count; ++i) if (cards.get(i).batchId === row.batchId) { at = i; break }
            if (at < 0) {
                cards.insert(j, row)
                continue
            }
            cards.set(at, row)
            if (at !== j) cards.move(at, j, 1)
        }
    }
    function nextDelay() {
        if (failures > 0) return Math.min(errorBase * Math.pow(2, failures - 1), errorMax)
        const now = nowMs()
        if (rawTasks.some(t => Rules.needsFastPoll(t, now))) {
            idleDelay = idleMin
            return activeInterval
        }
        const delay = idleDelay
        idleDelay = Math.min(Math.round(idleDelay * 1.5), idleMax)
        return delay
    }
    function scheduleNext() {
        timer.stop()
        if (!signedIn()) return
        lastDelay = nextDelay()
        timer.interval = Math.round(lastDelay * (0.85 + random() * 0.3))
        timer.start()
    }
    function dismiss(batchId) {
        const id = String(batchId)
        if (dismissed.indexOf(id) < 0) dismissed = dismissed.concat([id])
        saveDismissed()
        rebuild()
    }
    function dismissAll() {
        const add = shownTasks().map(t => String(t.batchId)).filter(id => dismissed.indexOf(id) < 0)
        dismissed = dismissed.concat(add)
        saveDismissed()
        rebuild()
    }
    function openDetail(batchId) {
        FluRouter.navigate("/webview", { url: webHost + "/task/detail?batchId=" + encodeURIComponent(batchId),
                                         width: 900, height: 640, title: qsTr("任务详情") })
    }
}
