pragma Singleton
import QtQuick
import Utils 1.0

// The optional seasonal theme the service can switch on.
QtObject {
    id: theme
    property string themeName
    property string startTime
    property string endTime
    property int status: 0
    property string sidebarBgImg
    property string topHeaderBgImg
    property string buyIcon
    property string shareIcon
    property string sideBarTextColor
    property string topHeaderTextColor
    property string menuIcon
    property string menuRouter
    property string menuUrl
    property string menuTitle
    property string codeShopIcon
    property string codeShopBadge
    property string topMenuIcon
    property string topMenuRouter
    property string topMenuUrl
    property string topMenuTitle
    property bool isThemeActive: false

    readonly property var fields: ["sidebarBgImg", "topHeaderBgImg", "buyIcon", "shareIcon", "sideBarTextColor",
                                   "topHeaderTextColor", "menuIcon", "menuRouter", "menuUrl", "codeShopIcon",
                                   "topMenuIcon", "topMenuRouter", "topMenuUrl"]

    property Timer hourly: Timer {
        interval: 3600000
        repeat: true
        running: theme.isThemeActive
        onTriggered: {
            theme.checkThemeActive()
            if (!theme.isThemeActive) theme.requestThemeConfig()
        }
    }

    property NetworkCallable themeCallable: NetworkCallable {
        onSuccess: function (result) {
            try {
                const reply = JSON.parse(result)
                if (reply.code === 200 && reply.data && reply.data.configValue && theme.parseThemeConfig(reply))
                    return
            } catch (e) {
                console.warn("[ThemeConfig] theme reply unreadable:", e)
            }
            theme.requestDefaultThemeConfig()
        }
        onError: theme.requestDefaultThemeConfig()
    }

    property NetworkCallable defaultCallable: NetworkCallable {
        onSuccess: function (result) {
            try {
                const reply = JSON.parse(result)
                if (reply.code === 200 && reply.data && theme.parseThemeConfig(reply)) return
            } catch (e) {
                console.warn("[ThemeConfig] default theme reply unreadable:", e)
            }
            theme.resetTheme()
        }
        onError: theme.resetTheme()
    }

    function language() {
        return typeof SettingsHelper !== "undefined" ? SettingsHelper.getLanguage() : "zh"
    }

    function requestThemeConfig() {
        Network.get(AppConfig.apiHost + "/configure/getSystemConfig?configKey=app_theme_" + language()).go(themeCallable)
    }

    function requestDefaultThemeConfig() {
        Network.get(AppConfig.apiHost + "/configure/getSystemConfig?configKey=app_theme").go(defaultCallable)
    }

    function text(v) { return v === undefined || v === null ? "" : String(v) }

    // Fills the fields from a reply's configValue; false (and a reset) when it
    // cannot be read.
    function parseThemeConfig(response) {
        try {
            const value = JSON.parse(response.data.configValue)
            themeName = text(value.name)
            startTime = text(value.start)
            endTime = text(value.end)
            status = Number(value.status) || 0
            for (const f of fields) theme[f] = text(value[f])
            const lang = language()
            const localized = (name) => (lang === "zh" || lang === "vi") && value[name + "." + lang] !== undefined
                                        ? text(value[name + "." + lang]) : text(value[name])
            menuTitle = localized("menuTitle")
            codeShopBadge = localized("codeShopBadge")
            topMenuTitle = localized("topMenuTitle")
            checkThemeActive()
            return true
        } catch (e) {
            resetTheme()
            return false
        }
    }

    function parseLocal(t) {
        const d = new Date(String(t).replace(" ", "T"))
        return isNaN(d.getTime()) ? null : d
    }

    function checkThemeActive() {
        const start = parseLocal(startTime)
        const end = parseLocal(endTime)
        const now = new Date()
        isThemeActive = status === 1 && start !== null && end !== null && now >= start && now <= end
    }

    function resetTheme() {
        themeName = ""; startTime = ""; endTime = ""; status = 0
        for (const f of fields) theme[f] = ""
        menuTitle = ""; codeShopBadge = ""; topMenuTitle = ""
        isThemeActive = false
    }
}
