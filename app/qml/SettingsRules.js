.pragma library

// Rules of the settings page that need nothing but their inputs.

// Navigation keys of the page; the version card is not built for "a001".
function sections(channel) {
    const all = [{ key: "account", text: qsTr("账户") }, { key: "version", text: qsTr("版本信息") },
                 { key: "global", text: qsTr("全局设置") }, { key: "perm", text: qsTr("云机权限管理") },
                 { key: "ui", text: qsTr("云机界面") }, { key: "sync", text: qsTr("同步操作设置") },
                 { key: "shortcuts", text: qsTr("快捷键") }]
    return channel === "a001" ? all.filter(s => s.key !== "version") : all
}

// The highlighted section: the greatest top at most 40 px below the view's
// upper edge, else the first visible one. tops: [{ key, y }] in content coordinates.
function sectionAt(tops, contentY, viewHeight) {
    let best = null
    for (const t of tops) {
        if (t.y <= contentY + 40 && (best === null || t.y > best.y)) best = t
    }
    if (best !== null) return best.key
    const visible = tops.filter(t => t.y >= contentY && t.y < contentY + viewHeight)
    return visible.length > 0 ? visible[0].key : (tops.length > 0 ? tops[0].key : "")
}

// Stored names that still exist, once each and in stored order, then the
// remaining default entries in default order.
function toolbarOrder(stored, defaults) {
    let names = []
    try {
        const parsed = JSON.parse(stored)
        if (Array.isArray(parsed)) names = parsed.filter(n => typeof n === "string")
    } catch (e) {
        names = []
    }
    const byName = {}
    for (const d of defaults) byName[d.name] = d
    const out = []
    const placed = {}
    for (const n of names) {
        if (byName[n] !== undefined && !placed[n]) { out.push(byName[n]); placed[n] = true }
    }
    for (const d of defaults) if (!placed[d.name]) out.push(d)
    return out
}

// The other side of the custom window size at 9:16, to the nearest integer.
function heightForWidth(width) { return Math.round(Number(width) * 16 / 9) }
function widthForHeight(height) { return Math.round(Number(height) * 9 / 16) }

// A click on the two-factor switch: what the page emits.
function twoFactorSwitchAction(enabled, bound) {
    if (enabled) return "toggleOff"
    return bound ? "toggleOn" : "bindPopup"
}

const shortcutDefaults = {
    shortcutProjection: "Ctrl+Shift+S", shortcutPrev: "Ctrl+Left", shortcutSort: "Ctrl+Shift+O",
    shortcutNext: "Ctrl+Right", shortcutClose: "Ctrl+Shift+Q", shortcutScreenshot: "Ctrl+Shift+C"
}

function asBool(v) { return v === true || v === "true" || v === 1 || v === "1" }
