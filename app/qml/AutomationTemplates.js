.pragma library

// The official automation templates: which are kept, the platform rows and the cards.

// Known platforms in table order (the order breaks ties of usage).
const PLATFORMS = [
    { value: "instagram", label: "Instagram", icon: "instagram" },
    { value: "facebook", label: "Facebook", icon: "facebook" },
    { value: "Pinterest", label: "Pinterest", icon: "pinterest" },
    { value: "tiktok", label: "TikTok", icon: "tiktok" },
    { value: "youtube", label: "YouTube", icon: "youtube" },
    { value: "Google", label: "Google", icon: "google" },
    { value: "X(Twitter)", label: "X(Twitter)", icon: "x" },
    { value: "WhatsApp", label: "WhatsApp", icon: "whatsapp" },
    { value: "LINE", label: "LINE", icon: "line" },
    { value: "SHEIN", label: "SHEIN", icon: "shein" },
    { value: "Threads", label: "Threads", icon: "threads" },
    { value: "Reddit", label: "Reddit", icon: "reddit" },
    { value: "KakaoTalk", label: "KakaoTalk", icon: "kakaotalk" },
    { value: "Telegram", label: "Telegram", icon: "telegram" }
]

function iconUrl(name) { return "qrc:/res/automation/" + name + ".svg" }

function key(text) { return String(text === undefined || text === null ? "" : text).trim().toLowerCase() }

function known(platform) {
    const k = key(platform)
    return PLATFORMS.find(p => p.value.toLowerCase() === k) || null
}

// Official templates of the service itself (no user's own).
function kept(list) {
    if (!Array.isArray(list)) return []
    return list.filter(t => t && typeof t === "object" && key(t.category) === "official"
                            && (t.userId === undefined || t.userId === null || Number(t.userId) === 0))
}

function count(value) {
    const n = Number(value)
    return typeof value !== "boolean" && value !== null && value !== "" && isFinite(n) ? n : 0
}

// Platform (lower-cased, trimmed) -> summed usage of its templates.
function usage(templates) {
    const out = {}
    for (const t of templates) {
        const k = key(t.platform)
        out[k] = (out[k] || 0) + count(t.usageCount)
    }
    return out
}

// The left column: "全部" first, then the known platforms that have templates, by usage.
function rows(templates, allLabel) {
    const use = usage(templates)
    const counted = PLATFORMS.map((p, index) => ({
        value: p.value, label: p.label, icon: iconUrl(p.icon), index: index,
        count: templates.filter(t => key(t.platform) === p.value.toLowerCase()).length,
        usage: use[p.value.toLowerCase()] || 0
    })).filter(r => r.count > 0)
    counted.sort((a, b) => b.usage - a.usage || a.index - b.index)
    return [{ value: "all", label: allLabel, icon: "", count: templates.length }].concat(
        counted.map(r => ({ value: r.value, label: r.label, icon: r.icon, count: r.count })))
}

function remoteIcon(icon) {
    const text = String(icon === undefined || icon === null ? "" : icon).trim()
    if (/^https?:\/\//i.test(text)) return text
    if (text.indexOf("//") === 0) return "https:" + text
    return ""
}

// The shown cards of the active platform and query, in order.
function cards(templates, activePlatform, query, untitled) {
    const use = usage(templates)
    const q = key(query)
    const active = key(activePlatform)
    const shown = templates.filter(t => (active === "all" || key(t.platform) === active)
                                   && (q === "" || key(t.name).indexOf(q) >= 0 || key(t.description).indexOf(q) >= 0))
    const name = t => String(t.name === undefined || t.name === null ? "" : t.name)
    shown.sort((a, b) => {
        const pa = key(a.platform), pb = key(b.platform)
        if ((pa === "") !== (pb === "")) return pa === "" ? 1 : -1
        if ((use[pb] || 0) !== (use[pa] || 0)) return (use[pb] || 0) - (use[pa] || 0)
        if (pa !== pb) return pa < pb ? -1 : 1
        if (count(b.usageCount) !== count(a.usageCount)) return count(b.usageCount) - count(a.usageCount)
        return name(a) < name(b) ? -1 : name(a) > name(b) ? 1 : 0
    })
    return shown.map(t => {
        const id = Number(t.id)
        const title = name(t).trim()
        const platform = known(t.platform)
        return {
            scriptId: isFinite(id) && t.id !== null && t.id !== "" && typeof t.id !== "boolean" ? id : 0,
            title: title !== "" ? title : untitled.arg(t.id === undefined ? "" : t.id),
            desc: String(t.description === undefined || t.description === null ? "" : t.description).trim(),
            remoteIcon: remoteIcon(t.icon),
            localIcon: platform ? iconUrl(platform.icon) : ""
        }
    })
}

// The web page that creates a task from the picked template.
function taskUrl(webHost, scriptId, padCodes, matchSelection) {
    let url = webHost + "/flow-editor/create-task/" + scriptId + "?from=store"
    if (matchSelection) url += "&padsFrom=client"
    else if (padCodes.length > 0) url += "&padCodes=" + encodeURIComponent(padCodes.join(","))
    return url
}
