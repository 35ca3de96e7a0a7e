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

// What the title bar shows at a width. o: showTools, scriptBusy, recordingBarWidth,
// syncStatusShown, eventSync, missingCount (-1: no group warning), hasModelName.
// Computed from the width alone, so visibility never feeds back into the sizes.
function titleBarLayout(width, o) {
    let remaining = Math.max(0, width - 8 - 76 - (o.showTools ? 26 : 0) - 12)
    if (o.scriptBusy) remaining -= (o.recordingBarWidth || 0) + 6
    if (o.syncStatusShown) remaining -= 34
    const warningShown = o.missingCount !== undefined && o.missingCount >= 0
    const warningWidth = warningShown ? 34 + Math.max(0, String(o.missingCount).length - 2) * 7 : 0
    if (warningShown) remaining -= warningWidth + 6
    const stayTop = remaining >= 146
    if (stayTop) remaining -= 26
    const syncLabel = !!o.syncStatusShown && remaining >= 172
    if (syncLabel) remaining -= 52
    const levelSelector = !o.eventSync && remaining >= 174
    if (levelSelector) remaining -= 54
    const badge = !!o.hasModelName && remaining >= 198
    const badgeWidth = badge ? (remaining >= 246 ? 120 : 72) : 0
    if (badge) remaining -= badgeWidth + 6
    const nameWidth = Math.max(0, Math.min(160, remaining))
    return {
        stayTop: stayTop, syncLabel: syncLabel, syncStatusWidth: syncLabel ? 80 : 28, levelSelector: levelSelector,
        badge: badge, badgeWidth: badgeWidth, badgeIcon: badgeWidth >= 96, warningWidth: warningWidth,
        nameWidth: nameWidth, nameShown: nameWidth >= 32, codeShown: nameWidth >= 100,
        compactClose: !!o.scriptBusy && width < 300
    }
}
