import QtQuick
import Utils 1.0
import "."

// Whether the account may claim the new-user benefits now, and until when.
Item {
    id: benefits
    visible: false
    property string projectName: AppConfig.projectName
    property string channel: AppConfig.channel
    readonly property bool supported: (projectName === "orvocloud" || projectName === "quillphone")
                                      && channel !== "tarncloud" && channel !== "a001"
    property bool polling: false
    property bool ready: false
    property bool pending: false
    property bool eligible: false
    property real expiresAt: 0
    property real now: 0
    property string requestUserId: ""
    property string requestToken: ""
    readonly property bool entryVisible: supported && eligible && expiresAt > now
    // Replaced in tests.
    property var clock: function () { return Date.now() }
    property var transport: function (callable) {
        Network.get(AppConfig.apiHost + "/newUserBenefits/info").setRetry(1).bind(benefits).go(callable)
    }

    Component.onCompleted: {
        ready = true
        refresh()
    }
    onPollingChanged: if (polling) refresh()

    function storedUser() { return String(SettingsHelper.get("userId", "")) }
    function storedToken() { return String(SettingsHelper.get("token", "")) }

    function refresh() {
        if (!ready || !supported || !polling || pending) return
        const user = storedUser(), token = storedToken()
        if (user === "" || token === "") {
            eligible = false
            return
        }
        if (user !== requestUserId || token !== requestToken) eligible = false
        requestUserId = user
        requestToken = token
        pending = true
        transport(callable)
    }
    function applyReply(body) {
        pending = false
        if (storedUser() !== requestUserId || storedToken() !== requestToken) {
            eligible = false
            return refresh()
        }
        let reply = null
        try { reply = JSON.parse(body) } catch (e) { reply = null }
        if (!reply || reply.code !== 200 || !reply.data || typeof reply.data !== "object") {
            eligible = false
            return
        }
        const data = reply.data
        now = clock()
        const server = Number(data.serverTime), expires = Number(data.expiresAt)
        const finite = v => typeof v === "number" && isFinite(v)
        expiresAt = finite(data.serverTime) && finite(data.expiresAt) ? now + Math.max(0, expires - server) : 0
        eligible = data.visible === true && expiresAt > now
    }
    function applyFailure() {
        pending = false
        eligible = false
    }

    NetworkCallable {
        id: callable
        onSuccess: result => benefits.applyReply(result)
        onError: () => benefits.applyFailure()
    }
    Timer {
        objectName: "benefitsTick"
        interval: 1000
        repeat: true
        running: benefits.eligible
        onTriggered: {
            benefits.now = benefits.clock()
            if (benefits.now >= benefits.expiresAt) benefits.eligible = false
        }
    }
    Timer {
        objectName: "benefitsPoll"
        interval: 60000
        repeat: true
        running: benefits.supported && benefits.polling
        onTriggered: benefits.refresh()
    }
}
