.pragma library

// Rules of the batch-task cards, on the task records the service sends.
const fastWindow = 900000
const recentWindow = 21600000

function num(v) { const n = Number(v); return isFinite(n) ? n : 0 }

// The list of a reply: data.records, else records, else rows; null for a reply of another
// code or an unreadable one, which tells nothing about the tasks the service holds.
function knownTaskList(text) {
    let reply
    try { reply = JSON.parse(text) } catch (e) { return null }
    if (!reply || reply.code !== 200) return null
    const list = (reply.data && reply.data.records) || reply.records || reply.rows
    return Array.isArray(list) ? list : []
}

// As knownTaskList, a bad reply being an empty list.
function taskList(text) { return knownTaskList(text) || [] }

function active(t) {
    if (!num(t.deviceCount)) return false
    if (num(t.doingSize) > 0) return true
    if (num(t.taskStatus) === 2 || num(t.taskStatus) === -1) return false
    return num(t.successSize) + num(t.failSize) < num(t.deviceCount)
}

function needsFastPoll(t, now) {
    return active(t) && !!t.createTime && now - num(t.createTime) < fastWindow
}

function shown(t, now) {
    if (t.batchId === undefined || t.batchId === null || t.batchId === "" || !num(t.deviceCount)) return false
    return active(t) || now - num(t.createTime) < recentWindow
}

function state(t) {
    if (num(t.doingSize) > 0) return "running"
    if (num(t.taskStatus) === 2) {
        if (num(t.successSize) >= num(t.deviceCount)) return "done"
        if (num(t.successSize) > 0 && num(t.failSize) > 0) return "partial"
        return "fail"
    }
    if (num(t.taskStatus) === -1) return "fail"
    return "running"
}

const TITLES = {
    1: QT_TRANSLATE_NOOP("TaskProgress", "批量更配"),
    2: QT_TRANSLATE_NOOP("TaskProgress", "激活码"),
    3: QT_TRANSLATE_NOOP("TaskProgress", "批量换区"),
    4: QT_TRANSLATE_NOOP("TaskProgress", "云机备份"),
    5: QT_TRANSLATE_NOOP("TaskProgress", "云机克隆"),
    6: QT_TRANSLATE_NOOP("TaskProgress", "激活码续费"),
    7: QT_TRANSLATE_NOOP("TaskProgress", "云机到云机克隆"),
    8: QT_TRANSLATE_NOOP("TaskProgress", "定时重启"),
    9: QT_TRANSLATE_NOOP("TaskProgress", "云机克隆"),
    10: QT_TRANSLATE_NOOP("TaskProgress", "SIM卡"),
    11: QT_TRANSLATE_NOOP("TaskProgress", "定时关机"),
    12: QT_TRANSLATE_NOOP("TaskProgress", "升级镜像"),
    13: QT_TRANSLATE_NOOP("TaskProgress", "云盘文件传输")
}
function typeTitle(taskType) { return TITLES[num(taskType)] || QT_TRANSLATE_NOOP("TaskProgress", "未知任务") }

function cardRow(t) {
    const total = num(t.deviceCount)
    const percent = total ? (num(t.successSize) + num(t.failSize) + num(t.cancelledSize)) / total * 100 : 0
    return { batchId: String(t.batchId), title: "", state: state(t), percent: Math.max(0, Math.min(100, percent)),
             done: num(t.successSize) + num(t.failSize), total: total }
}
