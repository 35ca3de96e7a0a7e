.pragma library
.import "MainWindowRules.js" as Rules

// Reply handling of the main window's account, notice and version requests:
// each function takes the reply text and answers what the window should do,
// so the window only applies the answer.

// null when the text is not a JSON object.
function parse(text) {
    try {
        const reply = JSON.parse(text)
        return reply !== null && typeof reply === "object" && !Array.isArray(reply) ? reply : null
    } catch (e) {
        return null
    }
}

function message(reply) { return reply.msg === undefined || reply.msg === null ? "" : String(reply.msg) }
function text(v) { return v === undefined || v === null ? "" : String(v) }

// { action: "ignore" | "expired" | "error" | "store", settings, cloudUsedPercent, msg }
function userInfo(body, shuttingDown) {
    if (shuttingDown) return { action: "ignore" }
    const reply = parse(body)
    if (!reply) return { action: "ignore" }
    if (reply.code === 2017) return { action: "expired" }
    if (reply.code !== 200) return { action: "error", msg: message(reply) }
    const data = reply.data && typeof reply.data === "object" ? reply.data : {}
    const settings = { userId: text(data.userId), token: text(data.token), mobilePhone: text(data.mobilePhone),
                       nickName: text(data.nickName), replacementCount: text(data.replacementCount) }
    if (data.userType !== undefined && data.userType !== null) settings.userType = text(data.userType)
    return { action: "store", settings: settings,
             cloudUsedPercent: Rules.cloudUsedPercent(data.storageUsedAvail, data.storageCapacityLimit) }
}

// The key under which a notice is remembered as read: its id, or its texts when it has none.
function noticeKey(notice) {
    if (notice.id !== undefined && notice.id !== null && text(notice.id) !== "") return "id:" + text(notice.id)
    return "text:" + text(notice.name) + "\n" + text(notice.popContent)
}

// { action: "ignore" | "error" | "show", activities, notice (or null), msg }
// Notices without a text have nothing to show; a notice whose key is in `readKeys` was read already.
function activityList(body, readKeys) {
    const reply = parse(body)
    if (!reply) return { action: "ignore" }
    if (reply.code !== 200) return { action: "error", msg: message(reply) }
    const list = Array.isArray(reply.data) ? reply.data.filter(e => e && typeof e === "object") : []
    const read = Array.isArray(readKeys) ? readKeys : []
    const notices = list.filter(e => Number(e.popType) === 2 && text(e.popContent).trim() !== ""
                                     && read.indexOf(noticeKey(e)) < 0)
    return { action: "show", activities: list.filter(e => Number(e.popType) === 1),
             notice: notices.length > 0 ? notices[0] : null }
}

// The activities worth opening the popup for: those with a picture.
function activitiesToShow(activities) {
    return (Array.isArray(activities) ? activities : [])
        .filter(e => e && (text(e.popImgUrl).trim() !== "" || text(e.popImgUrlZh).trim() !== ""))
}

// { action: "ignore" | "error" | "show", banners, msg }
function activeBanner(body) {
    const reply = parse(body)
    if (!reply) return { action: "ignore" }
    if (reply.code !== 200) return { action: "error", msg: message(reply) }
    return { action: "show", banners: Array.isArray(reply.data) ? reply.data : [] }
}

// { action: "ignore" | "error" | "update" | "latest", data, msg }
function checkVersion(body, ownVersionCode) {
    const reply = parse(body)
    if (!reply) return { action: "ignore" }
    if (reply.code !== 200) return { action: "error", msg: message(reply) }
    const data = reply.data && typeof reply.data === "object" ? reply.data : {}
    return Number(data.versionCode) > Number(ownVersionCode) ? { action: "update", data: data } : { action: "latest" }
}

// { action: "ignore" | "error" | "store", url, msg }
function androidUrl(body) {
    const reply = parse(body)
    if (!reply) return { action: "ignore" }
    if (reply.code !== 200) return { action: "error", msg: message(reply) }
    return { action: "store", url: reply.data ? text(reply.data.downloadUrl) : "" }
}

// { action: "ignore" | "error" | "restart", msg }
function updateLocale(body) {
    const reply = parse(body)
    if (!reply) return { action: "ignore" }
    if (reply.code !== 200) return { action: "error", msg: message(reply) }
    return { action: "restart" }
}

// { action: "ignore" | "error" | "done", msg }
function createTeam(body) {
    const reply = parse(body)
    if (!reply) return { action: "ignore" }
    if (reply.code !== 200) return { action: "error", msg: message(reply) }
    return { action: "done" }
}

// { action: "ignore" | "expired" | "failed" | "store", bound, enabled, msg }; nothing is shown.
function twoFactorStatus(body) {
    const reply = parse(body)
    if (!reply) return { action: "ignore" }
    if (reply.code === 2017) return { action: "expired" }
    if (reply.code !== 200) return { action: "failed", msg: message(reply) }
    if (!reply.data || typeof reply.data !== "object") return { action: "ignore" }
    const bound = reply.data.bind2FA === true
    return { action: "store", bound: bound, enabled: bound && reply.data.open2FA === true }
}

// Whether today's image check is still due; the caller stores today first.
function imageCheckDue(lastDate, today) {
    return String(lastDate) !== String(today)
}

// { action: "unreadable" | "error" | "none" | "dialog", title, msg, imageId }
function checkImageToUpload(body) {
    const reply = parse(body)
    if (!reply) return { action: "unreadable" }
    if (reply.code !== 200) return { action: "error", msg: message(reply) }
    const data = reply.data && typeof reply.data === "object" ? reply.data : {}
    if (data.hasUploadImage === false || data.updateImageId === undefined || data.updateImageId === null || data.updateImageId === "")
        return { action: "none" }
    return { action: "dialog", title: text(data.title), msg: text(data.msg), imageId: text(data.updateImageId) }
}

// { action: "ignore" | "unreadable" | "skip" | "show", reward }
function checkinStatus(body) {
    const reply = parse(body)
    if (!reply) return { action: "unreadable" }
    if (reply.code !== 200) return { action: "ignore" }
    const data = reply.data && typeof reply.data === "object" ? reply.data : {}
    if (data.todayChecked === true || data.checkinReminder === false) return { action: "skip" }
    const reward = Number(data.sapphireReward)
    return { action: "show", reward: isFinite(reward) ? reward : 0 }
}
