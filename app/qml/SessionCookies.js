.pragma library

// The session cookies of the web profile, one rule for the sign-in windows and the main window.

function hostOf(url) {
    const m = /^[a-z][a-z0-9+.-]*:\/\/(?:[^@\/?#]*@)?([^:\/?#]+)/i.exec(String(url || ""))
    return m ? m[1].toLowerCase() : ""
}

// "." and the last two labels of the web host; an IP literal or a one-label host
// (a test or company host) gets host-only cookies, since ".0.1" names no site.
function cookieDomain(webHost) {
    const host = hostOf(webHost)
    if (host === "" || /^[0-9.]+$/.test(host) || host.indexOf(".") < 0) return host
    const labels = host.split(".").filter(l => l !== "")
    return "." + labels.slice(-2).join(".")
}

// utils: the Utils object; values: lang, userId, token, deviceKey, client.
function setAll(utils, webHost, values) {
    const domain = cookieDomain(webHost)
    for (const name of ["lang", "userId", "token", "deviceKey", "client"])
        utils.setCookie(domain, name, String(values[name] === undefined || values[name] === null ? "" : values[name]))
    return domain
}
