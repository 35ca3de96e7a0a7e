.pragma library

// Pure rules of the phone window, shared by the window and its tests.

// The first ten windows use the base level, each further ten one level lower.
function targetVideoLevel(windowIndex, base, levelCount, chosenIndex) {
    const max = Math.max(0, levelCount - 1)
    if (chosenIndex >= 0) return Math.min(chosenIndex, max)
    const offset = windowIndex >= 0 ? Math.floor(windowIndex / 10) : 0
    return Math.min(base + offset, max)
}

// 0 green, 1 yellow, 2 red.
function latencyLevel(rtt) {
    return rtt < 90 ? 0 : rtt < 150 ? 1 : 2
}

function latencyColor(level) {
    return ["#30BF8F", "#FFAC00", "#FF4D4D"][level] || "#30BF8F"
}

// A network-quality text as {rtt, loss}, or null when it says nothing.
function parseQuality(statsJson) {
    let stats
    try {
        stats = JSON.parse(statsJson)
    } catch (e) {
        return null
    }
    if (!stats || typeof stats !== "object") return null
    if (stats.rtt === undefined && stats.lossRate === undefined) return null
    return {
        rtt: stats.rtt === undefined ? -1 : Math.round(Number(stats.rtt)),
        loss: stats.lossRate === undefined ? -1 : Number(stats.lossRate)
    }
}

function formatStreamType(streamType) {
    const t = Number(streamType)
    return !t ? "" : String(t)
}

// A scroll point in the phone's orientation when the window shows the other one.
function turnScroll(direction, remoteDirection, x, y, width, height) {
    if (direction === remoteDirection) return { x: x, y: y, width: width, height: height }
    if (remoteDirection === 0) return { x: height - y, y: x, width: height, height: width }
    return { x: y, y: width - x, width: height, height: width }
}

// The credential reply: {relay}, {token} or {error: message or ""}.
function credentialReply(text) {
    let reply
    try {
        reply = JSON.parse(text)
    } catch (e) {
        return { error: "" }
    }
    if (!reply || typeof reply !== "object") return { error: "" }
    const data = reply.data && typeof reply.data === "object" ? reply.data : {}
    if (reply.code === 200 && (reply.relayInProgress === true || data.relayInProgress === true)) return { relay: true }
    if (reply.code === 200 && typeof data.token === "string" && data.token !== "") return { token: data.token }
    return { error: reply.code !== 200 && reply.msg ? String(reply.msg) : "" }
}
