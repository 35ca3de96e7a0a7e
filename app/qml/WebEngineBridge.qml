import QtQuick
import QtWebChannel

// The object a service page reaches as "qmlBridge". Every method takes the
// page's argument object and answers at once.
QtObject {
    id: bridge
    WebChannel.id: "qmlBridge"

    property var selectedPhone: []
    // The address of the page in the view; only the service's own pages get answers.
    property url pageUrl
    readonly property bool trusted: sameOrigin(pageUrl.toString(), AppConfig.webHost)

    function origin(url) {
        const m = /^(https?):\/\/([^\/?#:]+)(:[0-9]+)?/i.exec(String(url))
        if (!m) return ""
        const port = m[3] ? m[3] : (m[1].toLowerCase() === "https" ? ":443" : ":80")
        return m[1].toLowerCase() + "://" + m[2].toLowerCase() + port
    }
    function sameOrigin(a, b) {
        const o = origin(a)
        return o !== "" && o === origin(b)
    }
    function refuse(name) {
        Logger.warn("[qmlBridge] refused", name, "for a page outside the service")
        return undefined
    }
    // Keys a page may change; never the signed-in identity or credentials.
    readonly property var pageSettingKeys: ["proxyLangSetting", "language", "darkMode", "viewModeType",
                                            "refreshInterval", "bitrate", "standbyDuration"]

    signal jumpToMainItemCb()
    signal refreshStatus()
    signal removeWindow()
    signal captchaVerify(var args)
    signal closePadWindows(var args)

    function getToken(args) {
        if (!trusted) return refuse("getToken")
        Logger.log("getToken")
        return true
    }
    function jumpToMainItem(args) {
        if (!trusted) return refuse("jumpToMainItem")
        Logger.log("jumpToMainItem")
        jumpToMainItemCb()
        return true
    }
    function openUrl(args) {
        if (!trusted) return refuse("openUrl")
        Logger.log("openUrl")
        const url = args && args.url ? String(args.url) : ""
        if (/^https?:\/\//i.test(url)) Qt.openUrlExternally(url)
        return true
    }
    function copyText(args) {
        if (!trusted) return refuse("copyText")
        Logger.log("copyText")
        FluTools.clipText(args && args.text !== undefined ? String(args.text) : "")
        return true
    }
    function setRefreshStatus(args) {
        if (!trusted) return refuse("setRefreshStatus")
        Logger.log("setRefreshStatus")
        refreshStatus()
        return true
    }
    function setCaptchaVerifyParam(args) {
        if (!trusted) return refuse("setCaptchaVerifyParam")
        Logger.log("setCaptchaVerifyParam")  // the captcha answer is a credential: never logged
        captchaVerify(args)
        return true
    }
    function closeChatWindow(args) {
        if (!trusted) return refuse("closeChatWindow")
        Logger.log("closeChatWindow")
        removeWindow()
        return true
    }
    function getSelectedPhone(args) {
        if (!trusted) return refuse("getSelectedPhone")
        if (selectedPhone && selectedPhone.length > 0) {
            Logger.log("getSelectedPhone 11", JSON.stringify(selectedPhone))
            return selectedPhone
        }
        const pads = typeof proxyModel !== "undefined" && proxyModel ? proxyModel.getPadList() : []
        const list = []
        for (let i = 0; i < pads.length; ++i) list.push({ padCode: pads[i].padCode, equipmentId: pads[i].equipmentId })
        Logger.log("getSelectedPhone 33", JSON.stringify(list))
        return list
    }
    function getTeamId(args) {
        if (!trusted) return refuse("getTeamId")
        return SettingsHelper.get("teamId", 0)
    }
    function updateSetting(args) {
        if (!trusted) return refuse("updateSetting")
        Logger.log("updateSetting", JSON.stringify(args))
        if (args && pageSettingKeys.indexOf(String(args.action)) >= 0) SettingsHelper.save(String(args.action), args.value)
        return true
    }
    function closePadWindow(args) {
        if (!trusted) return refuse("closePadWindow")
        Logger.log("closePadWindow", JSON.stringify(args))
        closePadWindows(args)
        return true
    }
    function downloadFile(args) {
        if (!trusted) return refuse("downloadFile")
        Logger.log("downloadFile", JSON.stringify(args))
        if (!args || !args.url) return false
        downloadHandler.downloadUrl(String(args.url), args.filename ? String(args.filename) : "")
        return true
    }
}
