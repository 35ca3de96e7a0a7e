.pragma library
.import "SessionCookies.js" as Cookies

// Decisions of the main window that need nothing but their inputs.

// What the title bar's close button does: "dialog" (ask), "exit" or "tray".
function closeAction(exitPrompt, exitApp) {
    if (!asBool(exitPrompt)) return "dialog"
    return Number(exitApp) === 1 ? "tray" : "exit"
}

// Hiding to a tray that does not exist would leave no way back: minimise then.
function trayHideMode(trayAvailable) {
    return trayAvailable ? "hide" : "minimize"
}

function asBool(v) {
    return v === true || v === "true" || v === 1 || v === "1"
}

function hostOf(url) {
    return Cookies.hostOf(url)
}

// Main edition, the product (not the channel, which is never "orvocloud"),
// two-factor sign-in not both on and bound, the reminder on.
function securityBannerVisible(projectName, enabled, bound, reminder) {
    return projectName === "orvocloud" && !(enabled && bound) && asBool(reminder)
}

// Used share of the cloud storage, 0..1; 0 without a usable limit.
function cloudUsedPercent(used, limit) {
    const u = Number(used), l = Number(limit)
    if (!isFinite(u) || !isFinite(l) || l <= 0 || u <= 0) return 0
    return u / l
}

// Only the edition's own web host (or a sub-domain of it) over https is
// loaded inside the program.
function isOwnWebUrl(url, webHost) {
    const own = hostOf(webHost)
    const host = hostOf(url)
    if (own === "" || host === "" || !/^https:\/\//i.test(String(url))) return false
    return host === own || host.endsWith("." + own)
}

// An activity or banner click: { entry, page, url, script } / { external } / null.
function activityTarget(item, webHost) {
    if (!item) return null
    const targetPage = String(item.targetPage)
    if (targetPage === "3") {
        switch (String(item.selectPage)) {
        case "2": return { entry: "add", page: 1, url: webHost + "/buy" }
        case "3": return { entry: "sapce", page: 2, script: "onCloudSpaceRefresh()" }
        case "4": return { entry: "invite", page: 1, url: webHost + "/share" }
        case "5": return { entry: "wallet", page: 1, url: webHost + "/wallet?recharge=true" }
        case "6": return { entry: "proxy", page: 1, url: webHost + "/proxy?buy=true" }
        case "7": return { entry: "proxy", page: 1, url: webHost + "/proxy?buy=true&dynamic=true" }
        }
        return null
    }
    if (targetPage === "4" && item.targetUrl) {
        const url = String(item.targetUrl)
        return isOwnWebUrl(url, webHost) ? { entry: "", page: 1, url: url } : { external: url }
    }
    return null
}

function bannerImage(banner, language) {
    const zh = String(banner.pcBannerUrlZh || "").trim()
    return language === "zh" && zh !== "" ? zh : String(banner.pcBannerUrl || "")
}

// Centred in the available area, never larger than it; null when there is none.
function fitToScreen(width, height, minWidth, minHeight, area) {
    if (!area || area.width <= 0 || area.height <= 0) return null
    const w = Math.min(width, area.width)
    const h = Math.min(height, area.height)
    return { width: w, height: h, minimumWidth: Math.min(minWidth, w), minimumHeight: Math.min(minHeight, h),
             x: area.x + Math.floor((area.width - w) / 2), y: area.y + Math.floor((area.height - h) / 2) }
}

function purchaseUrl(webHost, path, channel) {
    return webHost + path + (path.indexOf("?") >= 0 ? "&" : "?") + "from=pay_success_dialog"
           + (channel === "tarncloud" ? "&brandName=tarncloud" : "")
}

// What the window stores when the team selector changes: the settings the
// phone windows read.
function teamSettings(teamId, permissionList, isTeamSubUser, isSuperAdminGroup) {
    if (Number(teamId) === 0)
        return { permissionList: [], isTeamSubUser: 0, isSuperAdminGroup: false,
                 stored: { permissionList: "[]", isTeamSubUser: 0, isSuperAdminGroup: 0 } }
    const list = Array.isArray(permissionList) ? permissionList.slice() : []
    const sub = Number(isTeamSubUser) || 0
    const admin = isSuperAdminGroup === true
    return { permissionList: list, isTeamSubUser: sub, isSuperAdminGroup: admin,
             stored: { permissionList: JSON.stringify(list), isTeamSubUser: sub, isSuperAdminGroup: admin ? 1 : 0 } }
}

const shortcuts = [
    { key: "shortcutProjection", sequence: "Ctrl+Shift+S", action: "projection" },
    { key: "shortcutSort", sequence: "Ctrl+Shift+O", action: "sort" },
    { key: "shortcutClose", sequence: "Ctrl+Shift+Q", action: "close" },
    { key: "shortcutPrev", sequence: "Ctrl+Left", action: "prev" },
    { key: "shortcutNext", sequence: "Ctrl+Right", action: "next" },
    { key: "shortcutScreenshot", sequence: "Ctrl+Shift+C", action: "screenshot" }
]

// Query values travel percent-encoded ("+" in an address must stay a "+").
function query(path, params) {
    const parts = []
    for (const k in params) parts.push(k + "=" + encodeURIComponent(String(params[k])))
    return parts.length === 0 ? path : path + "?" + parts.join("&")
}
