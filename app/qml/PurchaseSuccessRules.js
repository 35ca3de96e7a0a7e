.pragma library

// The purchase-success dialog's figures: the notice, the initialisation progress and the lowest prices.

function list(data) { return Array.isArray(data) ? data : [] }
function positive(value) {
    const n = typeof value === "number" ? value : typeof value === "string" && value.trim() !== "" ? Number(value) : NaN
    return isFinite(n) && n > 0 ? n : NaN
}
function lowest(values) {
    let best = NaN
    for (const v of values) {
        const n = positive(v)
        if (!isNaN(n) && (isNaN(best) || n < best)) best = n
    }
    return best
}

// Two places (nearest), unless that would make it 0; NaN when it cannot be stored.
function stored(value) {
    const n = positive(value)
    if (isNaN(n)) return NaN
    const rounded = Math.round(n * 100) / 100
    return rounded > 0 ? rounded : n
}

// { found, size, countryName } of a notice reply's data.
function notice(data) {
    const d = data && typeof data === "object" ? data : {}
    const size = Number(d.size)
    const found = d.show === true && isFinite(size) && size > 0
    return { found: found, size: found ? size : 0, countryName: d.countryName === undefined || d.countryName === null
                                                               ? "" : String(d.countryName) }
}

// The progress after one more snapshot (`snapshots` counts it already), or the old one when ignored.
function progress(current, phoneCount, count, snapshots) {
    if (current >= 100 || typeof count !== "number" || !isFinite(count) || count < 0 || Math.floor(count) !== count)
        return current
    if (count === 0) return snapshots <= 1 ? -1 : 100
    if (!(phoneCount > 0)) return current
    return Math.min(99, Math.max(1, Math.round((phoneCount - count) / phoneCount * 100)))
}

// Shop ids of the proxy types 1 and 2, each once, in order.
function proxyShopIds(types) {
    const ids = []
    for (const t of list(types)) {
        if (!t || (Number(t.id) !== 1 && Number(t.id) !== 2)) continue
        for (const part of String(t.shopId === undefined || t.shopId === null ? "" : t.shopId).split(",")) {
            const text = part.trim()
            const n = Number(text)
            if (/^\d+$/.test(text) && n > 0 && ids.indexOf(n) < 0) ids.push(n)
        }
    }
    return ids
}

function firstProxyId(shops) {
    const first = list(shops)[0]
    return first && first.proxyId !== undefined && first.proxyId !== null ? first.proxyId : null
}

// Lowest price per day over the goods with a time.
function proxyPerDay(goods) {
    return lowest(list(goods).filter(g => g && positive(g.proxyGoodTime) > 0)
                  .map(g => Number(g.proxyGoodPrice) / 100 / (Number(g.proxyGoodTime) / 1440)))
}

function cloudNumber(rows) {
    const charges = []
    for (const r of list(rows)) {
        if (!r || r.status !== "AVAILABLE") continue
        for (const s of list(r.skus)) if (s) charges.push(s.chargeUsd)
    }
    return lowest(charges)
}

function smsCode(rows) { return lowest(list(rows).filter(r => r && Number(r.stockNum) > 0).map(r => r.price)) }

// { price, points } of the chosen AI credit pack, or null.
function aiPack(packs) {
    const usable = list(packs).filter(p => p && positive(p.priceAmount) > 0 && positive(p.arrivalPoints) > 0)
    if (usable.length === 0) return null
    let pack = usable.find(p => p.defaultSelected === true)
    if (!pack) pack = usable.reduce((a, b) => Number(b.priceAmount) < Number(a.priceAmount) ? b : a)
    return { price: Number(pack.priceAmount) / 100, points: Number(pack.arrivalPoints) }
}

// { available, points } of the new-user gift.
function aiGift(data) {
    const d = data && typeof data === "object" ? data : {}
    const raw = Number(d.aiCreditPoints)
    const points = isFinite(raw) && raw > 0 ? raw : 0
    const expires = Number(d.expiresAt), server = Number(d.serverTime)
    const available = points > 0 && d.visible === true && d.aiCreditAvailable === true
        && isFinite(expires) && isFinite(server) && expires > server
    return { available: available, points: points }
}

function socialAccount(data) {
    const rows = Array.isArray(data) ? data : data && typeof data === "object"
        ? list(data.listings).length > 0 ? data.listings : list(data.records) : []
    return rows.length > 0 && rows[0] ? positive(rows[0].price) : NaN
}

// The text of a price line: "低至 $1.5/​个".
function priceText(price, suffix, lowFrom, lowLabel) {
    if (price === undefined || price === null || isNaN(price)) return ""
    return (lowFrom ? lowLabel + " " : "") + "$" + price + "/\u200b" + suffix
}
