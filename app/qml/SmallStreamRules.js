.pragma library

// Pure rules of the grid's small streams: which devices stream, in which order,
// and the parameters of a start.

function isRunning(record) {
    if (!record) return false
    const cvm = Number(record.cvmStatus)
    return Number(record.status) === 1 && (cvm === 100 || cvm === 101)
}

// The setting `bitrate` (kbps) as the SDK's bitrate id.
function bitrateId(kbps) {
    switch (Number(kbps)) {
    case 200: return 13
    case 100: return 16
    case 60: return 17
    default: return 13
    }
}

// The running visible devices in list order; in full-list mode followed by every
// other running device, so the current page starts first.
function listSmallStreamPods(allPhones, visiblePods, fullList) {
    const visible = new Set(visiblePods || [])
    const first = [], rest = []
    for (const record of allPhones || []) {
        if (!isRunning(record)) continue
        if (visible.has(record.padCode)) first.push(record.padCode)
        else if (fullList) rest.push(record.padCode)
    }
    return first.concat(rest)
}

// The page next to the visible one, in the scroll direction. `memory` keeps
// { lastFirstIdx, goingUp } between calls and is updated here.
function adjacentPreviewPods(allPhones, visiblePods, memory) {
    const list = allPhones || []
    const visible = new Set(visiblePods || [])
    let first = -1, last = -1
    for (let i = 0; i < list.length; ++i) {
        if (!visible.has(list[i].padCode)) continue
        if (first < 0) first = i
        last = i
    }
    if (first < 0) return []
    if (memory.lastFirstIdx >= 0 && memory.lastFirstIdx !== first) memory.goingUp = first < memory.lastFirstIdx
    memory.lastFirstIdx = first
    const up = last === list.length - 1 || (first > 0 && memory.goingUp)
    const span = last - first + 1
    const from = up ? Math.max(0, first - span) : last + 1
    const to = up ? first - 1 : Math.min(list.length, last + span + 1) - 1
    const out = []
    for (let i = from; i <= to; ++i) if (isRunning(list[i])) out.push(list[i].padCode)
    return out
}

function sameList(a, b) {
    if (a.length !== b.length) return false
    for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false
    return true
}

function sameSet(a, b) {
    if (a.size !== b.size) return false
    for (const x of a) if (!b.has(x)) return false
    return true
}

// The small-stream start map; `extra` adds or overrides keys.
function startParams(p, extra) {
    const config = {
        userId: p.userId, token: p.token, uuid: p.uuid,
        level: { resolution: 9, fps: 5, bitrate: bitrateId(p.bitrate) },
        expireTime: 7 * 24 * 60 * 60,
        pushPublicStream: p.streamMode === true,
        podIdList: p.podIdList || []
    }
    for (const key in extra || {}) config[key] = extra[key]
    return config
}
