.pragma library

// Completion domains of the address fields, in the order offered.
var domains = ["gmail.com", "outlook.com", "hotmail.com", "yahoo.com", "icloud.com",
               "qq.com", "163.com", "126.com", "proton.me", "aol.com"]

// The addresses offered for the typed text; empty closes the list.
function offers(text, list) {
    var typed = String(text === undefined || text === null ? "" : text).trim()
    var pool = list || domains
    if (typed === "") return []
    var at = typed.indexOf("@")
    if (at < 0) return pool.map(function (d) { return typed + "@" + d })
    var name = typed.substring(0, at)
    if (name === "") return []
    var part = typed.substring(at + 1)
    return pool.filter(function (d) { return d.indexOf(part) === 0 && d !== part })
               .map(function (d) { return name + "@" + d })
}
