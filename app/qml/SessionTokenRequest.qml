import QtQuick
import Utils 1.0
import "."

// The request of one session-token cycle and the reading of its reply. The cycle's
// coalescing and its end steps are the loader's; this object sends when the loader's
// debounce runs out and hands every reply back to one of those steps.
Item {
    id: request
    visible: false

    property var loader: null
    property var settings: typeof SettingsHelper !== "undefined" ? SettingsHelper : null
    property string apiHost: AppConfig.apiHost
    property var machineId: function () { return typeof Utils !== "undefined" ? Utils.getMachineId() : "" }
    property var timestamp: function () {
        return typeof FluTools !== "undefined" ? FluTools.currentTimestamp() : Date.now()
    }
    // Sends the GET without request logging: the reply carries the token.
    property var sendRequest: function (url, callable) {
        Network.get(url).openLog(false).bind(request).go(callable)
    }

    // Replies (and transport errors) read so far.
    property int repliesRead: 0

    // A token was stored and the cycle is over: the streams may start.
    signal tokenReady()

    function log() { if (typeof Logger !== "undefined") Logger.log.apply(Logger, arguments) }
    function readSetting(key, fallback) {
        const v = settings ? settings.get(key, fallback) : fallback
        return v === undefined || v === null ? fallback : v
    }
    function saveSetting(key, value) { if (settings) settings.save(key, value) }

    function url() {
        // The user id makes the key differ per account on one machine.
        const deviceKey = String(machineId()) + String(readSetting("userId", ""))
        return apiHost + "/padManage/getSessionToken?deviceKey=" + encodeURIComponent(deviceKey)
            + "&expireSeconds=86400"
    }

    function send() {
        log("开始获取 session token")
        sendRequest(url(), callable)
    }

    function onTransportError(errorString) {
        repliesRead++
        if (loader.isShuttingDown) return loader.finishCorvaneTokenRequestAndMaybeRepeat()
        log("session token 请求失败:", errorString)
        loader.errorShown(errorString)
        loader.finishCorvaneTokenFailure()
    }

    function onReply(text) {
        repliesRead++
        if (loader.isShuttingDown) return loader.finishCorvaneTokenRequestAndMaybeRepeat()
        let reply
        try {
            reply = JSON.parse(text)
        } catch (e) {
            console.warn("session token 响应解析失败:", e)
            return loader.finishCorvaneTokenFailure()
        }
        if (reply === null || typeof reply !== "object" || Array.isArray(reply)) {
            console.warn("session token 响应格式无效")
            return loader.finishCorvaneTokenFailure()
        }
        const code = Number(reply.code)
        if (code === 200) return onSuccess(reply.data)
        if (code === 2017) {
            loader.tokenRefreshPending = false
            loader.tokenRefreshQueued = false
            loader.tokenRefreshInFlight = false
            saveSetting("token", "")
            loader.signInExpired()
            return
        }
        if (code === 1211) return loader.handleEmptyCorvaneTokenResponse("code_1211")
        loader.errorShown(String(reply.msg === undefined ? "" : reply.msg))
        loader.finishCorvaneTokenFailure()
    }

    function onSuccess(data) {
        const token = data && typeof data === "object" && data.token ? String(data.token) : ""
        if (token === "") return loader.handleEmptyCorvaneTokenResponse("empty_success")
        if (token === loader.rejectedCorvaneToken) {
            console.warn("session token 接口返回已失效的缓存，本轮结束")
            return loader.finishCorvaneTokenFailure()
        }
        saveSetting("corvaneToken", token)
        loader.rejectedCorvaneToken = ""
        saveSetting("corvaneTokenTime", timestamp())
        // The reply may not cover the latest device set: a queued request follows first.
        if (loader.finishCorvaneTokenRequestAndMaybeRepeat()) return
        loader.tokenRefreshPending = false
        tokenReady()
        loader.resumeAfterCorvaneToken()
    }

    // Handled after the callable's signal returns: storing a credential may run a nested
    // event loop, in which the window (and this callable) can go away.
    NetworkCallable {
        id: callable
        onError: (status, errorString, result) => Qt.callLater(request.onTransportError, errorString)
        onSuccess: result => Qt.callLater(request.onReply, result)
    }
}
