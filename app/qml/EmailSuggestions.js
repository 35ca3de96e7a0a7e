.pragma library

// Completion domains of the address fields, in the order offered.
var domains = ["gmail.com", "outlook.com", "hotmail.com", "yahoo.com", "icloud.com",
               "qq.com", "163.com", "126.com", "proton.me", "aol.com"]

// The longest address a mail system accepts; the address fields take no more.
var addressLength = 254

// The offer for the typed text: the name part and the domains to complete it with
// (none closes the list).
function offer(text, list) {
    var typed = String(text === undefined || text === null ? "" : text).trim()
    var pool = list || domains
    if (typed === "") return { name: "", domains: [] }
    var at = typed.indexOf("@")
    if (at < 0) return { name: typed, domains: pool }
    var name = typed.substring(0, at)
    if (name === "") return { name: "", domains: [] }
    var part = typed.substring(at + 1)
    return { name: name, domains: pool.filter(function (d) { return d.indexOf(part) === 0 && d !== part }) }
}

// The addresses offered for the typed text; empty closes the list.
function offers(text, list) {
    var o = offer(text, list)
    return o.domains.map(function (d) { return o.name + "@" + d })
}

// True when both lists hold the same domains in the same order.
function sameDomains(a, b) {
    if (!a || !b || a.length !== b.length) return false
    for (var i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false
    return true
}
