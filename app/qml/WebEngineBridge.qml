import QtQuick
import QtWebChannel

// The object a service page reaches as "qmlBridge". Every method takes the
// page's argument object and answers at once.
QtObject {
    id: bridge
    WebChannel.id: "qmlBridge"

    property var selectedPhone: []
    // Keys a page may change; never the signed-in identity or credentials.
    readonly property var pageSettingKeys: ["proxyLangSetting", "language", "darkMode", "viewModeType",
                                            "refreshInterval", "bitrate", "standbyDuration"]

    signal jumpToMainItemCb()
    signal refreshStatus()
    signal removeWindow()
    signal captchaVerify(var args)
    signal closePadWindows(var args)

    function getToken(args) {
        Logger.log("getToken")
        return true
    }
    function jumpToMainItem(args) {
        Logger.log("jumpToMainItem")
        jumpToMainItemCb()
        return true
    }
    function openUrl(args) {
        Logger.log("openUrl")
        const url = args && args.url ? String(args.url) : ""
        if (/^https?:\/\//i.test(url)) Qt.openUrlExternally(url)
        return true
    }
    function copyText(args) {
        Logger.log("copyText")
        FluTools.clipText(args && args.text !== undefined ? String(args.text) : "")
        return true
    }
    function setRefreshStatus(args) {
        Logger.log("setRefreshStatus")
        refreshStatus()
        return true
    }
    function setCaptchaVerifyParam(args) {
        Logger.log("setCaptchaVerifyParam", JSON.stringify(args))
        captchaVerify(args)
        return true
    }
    function closeChatWindow(args) {
        Logger.log("closeChatWindow")
        removeWindow()
        return true
    }
    function getSelectedPhone(args) {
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
        return SettingsHelper.get("teamId", 0)
    }
    function updateSetting(args) {
        Logger.log("updateSetting", JSON.stringify(args))
        if (args && pageSettingKeys.indexOf(String(args.action)) >= 0) SettingsHelper.save(String(args.action), args.value)
        return true
    }
    function closePadWindow(args) {
        Logger.log("closePadWindow", JSON.stringify(args))
        closePadWindows(args)
        return true
    }
    function downloadFile(args) {
        Logger.log("downloadFile", JSON.stringify(args))
        if (!args || !args.url) return false
        downloadHandler.downloadUrl(String(args.url), args.filename ? String(args.filename) : "")
        return true
    }
}
