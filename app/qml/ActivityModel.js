.pragma library

// Rows for list models, which need a fixed set of text roles.
function projectItems(items, fields) {
    if (!Array.isArray(items)) return []
    return items.filter(item => item !== null && typeof item === "object" && !Array.isArray(item))
                .map(item => {
                    const row = {}
                    for (const f of fields) row[f] = item[f] === undefined || item[f] === null ? "" : String(item[f])
                    return row
                })
}

function bannerItems(items) {
    return projectItems(items, ["pcBannerUrl", "pcBannerUrlZh", "bannerName", "targetPage", "selectPage", "targetUrl"])
}

function popupItems(items) {
    return projectItems(items, ["popImgUrl", "popImgUrlZh", "name", "targetPage", "selectPage", "targetUrl"])
}
