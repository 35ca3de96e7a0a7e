.pragma library

const READY = 0, DOWNLOADING = 1, VERIFYING = 2, DOWNLOAD_FAILED = 3, VERIFY_FAILED = 4, LAUNCHING = 5, STOPPED = 6

function busy(state) { return state === DOWNLOADING || state === VERIFYING || state === LAUNCHING }
function retryAllowed(state) { return state === DOWNLOAD_FAILED || state === VERIFY_FAILED || state === STOPPED }
function stateName(state) {
    return { 0: "ready", 3: "download_failed", 4: "verify_failed", 6: "download_stopped" }[state] || ""
}

// The last path segment without the query, else the product name and "-update".
// The name is joined to the download folder, so one that decodes to anything but a
// plain name (a separator, "..", a broken escape) gives "": the update then fails.
function fileName(url, product) {
    const path = String(url).split("?")[0].split("#")[0]
    const last = path.substring(path.lastIndexOf("/") + 1)
    if (last === "") return product + "-update"
    let name
    try {
        name = decodeURIComponent(last)
    } catch (e) {
        return ""
    }
    return /^[^\/\\\0]+$/.test(name) && name !== "." && name.indexOf("..") < 0 ? name : ""
}

// The detached signature lies beside the package: ".sig" added to the path, query kept.
function signatureUrl(url) {
    const text = String(url)
    const match = /[?#]/.exec(text)
    const end = match ? match.index : text.length
    return text.substring(0, end) + ".sig" + text.substring(end)
}

function bytes(n) {
    let v = Number(n) || 0
    if (v <= 0) return "0 B"
    const units = ["B", "KB", "MB", "GB"]
    let u = 0
    while (v >= 1024 && u < units.length - 1) {
        v /= 1024
        ++u
    }
    const digits = u === 0 || v >= 100 ? 0 : (v >= 10 ? 1 : 2)
    return v.toFixed(digits) + " " + units[u]
}

function percent(received, total) {
    if (!(total > 0)) return 0
    return Math.max(0, Math.min(100, Math.floor(received / total * 100)))
}
