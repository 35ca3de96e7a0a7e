.pragma library

// The common headers of every request of the user interface. The sign-in
// identity goes only to the service's own API and automation hosts, never to
// a host a reply named.

function origin(url) {
    const m = /^([a-z][a-z0-9+.-]*:\/\/[^\/?#]+)/i.exec(String(url))
    return m ? m[1].toLowerCase() : ""
}

// config: AppConfig (its registerChannel is used once and cleared); settings: SettingsHelper.
function add(params, config, settings) {
    const url = params.url()
    const path = url.split("?")[0]
    params.addHeader("pcVersion", String(config.versionCode))
    params.addHeader("clientType", path === config.apiHost + "/order/selectOrderShow" ? "web" : "pc")
    const invitation = config.registerChannel
    config.registerChannel = ""
    params.addHeader("channel", invitation !== "" ? invitation : config.channel)
    params.addHeader("supplierType", "0")
    params.addHeader("terminalType", "win")
    params.addHeader("Accept-Language", settings.getLanguage())
    const target = origin(url)
    if (target !== "" && (target === origin(config.apiHost) || target === origin(config.automationHost))) {
        params.addHeader("userId", String(settings.get("userId", "")))
        params.addHeader("token", String(settings.get("token", "")))
    }
}
