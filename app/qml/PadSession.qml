import QtQuick
import Utils 1.0
import "PadRules.js" as Rules

// The session spine of one phone window: the credential request, one session
// attempt after another, its events filtered by attempt id, the reports, idle,
// relay and errors. The window supplies the video item, the observer and its
// own dialogs; everything that reaches outside is a replaceable function.
Item {
    id: session
    visible: false

    // From the window.
    property var device: ({})
    property var videoItem: null
    property var observer: null
    property bool closing: false
    property var videoLevels: AppConfig.getVideoLevelList()
    property int baseVideoLevel: AppConfig.getDefaultVideoLevel()
    property var windowIndex: function () { return -1 }
    property var createClient: function () { return CorvaneEngine.createPhoneClient() }
    property var sendCredentialRequest: function (supplierType, padCode, callable) {
        Network.get(AppConfig.apiHost + "/padManage/getStsTokenByPadCode")
            .addQuery("supplierType", supplierType).addQuery("padCode", padCode)
            .setTimeout(8000).setRetry(2).openLog(false).bind(session).go(callable)
    }
    property var sendRelayRecover: function (padCode, callback) {
        relayRequest.send(Network.postJson(AppConfig.apiHost + "/padManage/relayRecover").addQuery("padCode", padCode),
                          callback)
    }
    property var report: function (eventId, params) {
        if (typeof ReportHelper !== "undefined") ReportHelper.reportLog(eventId, params)
    }
    property var now: function () { return Utils.milliseconds() }
    property var newUid: function () { return String(Utils.uuid()).toLowerCase() }
    property var startParameters: function () {
        return {
            userId: Utils.rtcUserId(String(SettingsHelper.get("userId", ""))),
            uuid: Utils.getMachineId(),
            idleExpireTime: AppUtils.getStandbyDurationSeconds(),
            // The settings' "cloud phone permissions": may the phone switch on camera and microphone.
            cameraPermission: SettingsHelper.get("cameraPermission", true),
            microphonePermission: SettingsHelper.get("microphonePermission", true)
        }
    }

    // State.
    property var client: null
    property bool isConnect: false
    property bool isIdle: false
    property bool idleByRelay: false
    property var detailTokenRequest: null
    property string streamEventUid: ""
    property real startTime: 0
    property bool firstFrameReported: false
    property int lastRtt: -1
    property real lastLoss: -1
    property int delayLevel: 0
    property string latencyText: "0ms"
    property color latencyColor: Rules.latencyColor(0)
    property int windowVideoLevelIndex: -1
    property bool loading: false
    // The session said its media path went silent; cleared when it is back.
    property bool pathLost: false
    // The video item shows the grid's live leg of this phone until the session's own first picture.
    property bool batchLegBorrowed: false
    property string borrowedPad: ""
    property var borrowedVideo: null

    readonly property string padCode: device && device.padCode ? String(device.padCode) : ""
    readonly property string currentStreamType: client ? Rules.formatStreamType(client.getStreamType()) : ""

    signal connectionErrorRequested(string message)
    signal sessionErrorRequested(int code, string message)
    signal roomErrorRequested(int code)
    signal relayRecoverFailed(string message)
    signal videoLevelApplied(int index)

    function log() { if (typeof Logger !== "undefined") Logger.log.apply(Logger, arguments) }

    Component.onCompleted: {
        streamEventUid = newUid()
        startTime = now()
    }

    // ---- Credential ----

    function reqStsToken(supplierType, code) {
        if (closing || !code) return
        const previous = detailTokenRequest
        const request = credentialComponent.createObject(session, { padCode: code, credentialStartedAt: now() })
        detailTokenRequest = request
        if (previous) {
            previous.cancel()
            previous.destroy()
        }
        if (!request) return connectionErrorRequested("")
        loading = true
        sendCredentialRequest(supplierType, code, request)
    }

    function reconnect() { reqStsToken(device.supplierType, padCode) }

    function credentialCounts(request) {
        return !closing && request === detailTokenRequest && request.padCode === padCode
    }

    function onCredentialError(request, status, errorString) {
        if (!credentialCounts(request)) return
        log("Detail connection request failed:", status)
        loading = false
        connectionErrorRequested(errorString)
    }

    function onCredentialSuccess(request, text) {
        if (!credentialCounts(request)) return
        const reply = Rules.credentialReply(text)
        if (reply.relay) return enterRelay()
        if (reply.token) return start(reply.token, request.credentialStartedAt,
                                      Math.max(0, now() - request.credentialStartedAt))
        loading = false
        connectionErrorRequested(reply.error)
    }

    function onCredentialFinished(request) {
        if (detailTokenRequest === request) detailTokenRequest = null
        request.destroy()
    }

    property Component credentialComponent: Component {
        NetworkCallable {
            id: callable
            property string padCode
            property real credentialStartedAt: 0
            onError: (status, errorString, result) => session.onCredentialError(callable, status, errorString)
            onSuccess: result => session.onCredentialSuccess(callable, result)
            onFinish: session.onCredentialFinished(callable)
        }
    }

    // ---- Attempts ----

    function levelAt(index) {
        return videoLevels && index >= 0 && index < videoLevels.length ? videoLevels[index] : null
    }

    function start(token, credentialStartedAt, credentialMs) {
        if (idleByRelay || closing) return
        startTime = now()
        streamEventUid = newUid()
        pathLost = false
        firstFrameReported = false
        lastRtt = -1
        lastLoss = -1
        delayLevel = 0
        latencyText = "0ms"
        latencyColor = Rules.latencyColor(0)
        windowVideoLevelIndex = Rules.targetVideoLevel(windowIndex(), baseVideoLevel, videoLevels.length,
                                                       windowVideoLevelIndex)
        const level = levelAt(windowVideoLevelIndex) || {}
        const extra = startParameters()
        const map = {
            padCode: padCode,
            userId: extra.userId,
            token: token,
            uuid: extra.uuid,
            eventUid: streamEventUid,
            level: { resolution: level.resolution || 0, fps: level.fps || 0, bitrate: level.bitrate || 0,
                     key: level.key || "" },
            expireTime: 86400,
            pullRequestedAtMs: credentialStartedAt || 0,
            cloudCredentialMs: credentialMs === undefined ? -1 : credentialMs,
            cloudCredentialStartedAtMs: credentialStartedAt || 0,
            idleExpireTime: extra.idleExpireTime,
            cameraPermission: String(extra.cameraPermission) !== "false",
            microphonePermission: String(extra.microphonePermission) !== "false"
        }
        if (closing) return
        stopClient()
        borrowBatchLeg()
        try {
            const made = createClient()
            if (!made) throw new Error("no phone client")
            client = made
            client.setVideoSink(videoItem)
            client.setSessionObserver(observer)
            client.start(map)
        } catch (e) {
            log("PadWindow.start() - error:", e)
            stop()
            loading = false
            connectionErrorRequested("")
            return
        }
        report("phone_play", { label: "start", str1: "pro", str2: level.key || "hd", str3: "multiWindow",
                               str4: streamEventUid, str5: "" })
    }

    function stopClient() {
        if (!client) return
        try {
            client.setVideoSink(null)
            client.setSessionObserver(null)
            client.stop()
        } catch (e) {
            log("PadWindow.stop() - error:", e)
        }
        client = null
    }

    function stop() {
        returnBatchLeg()
        stopClient()
        isConnect = false
        pathLost = false
        report("phone_play_stop", { duration: now() - startTime })
    }

    // ---- The grid's leg ----

    // Only Vorn and peer-to-peer legs take a second sink; a subscription of any
    // other would only stream what nobody shows.
    function takesOverlay(groups) {
        const served = [].concat(Array.from((groups && groups.vornPods) || []), Array.from((groups && groups.p2pPods) || []))
        return served.indexOf(padCode) >= 0
    }

    function borrowBatchLeg() {
        returnBatchLeg()
        const video = device ? device.batchVideo : null
        if (!video || !videoItem || !padCode) return
        try {
            if (!video.contains(padCode) || !takesOverlay(video.resolveRtcPodGroups([padCode]))) return
            video.setOverlaySink(padCode, videoItem)
            video.subscribe(padCode)
            borrowedPad = padCode
            borrowedVideo = video
            batchLegBorrowed = true
        } catch (e) {
            log("PadWindow borrow batch leg - error:", e)
        }
    }

    // Only the window's overlay goes; the grid tile keeps its own sink.
    function returnBatchLeg() {
        if (!batchLegBorrowed) return
        batchLegBorrowed = false
        const video = borrowedVideo
        borrowedVideo = null
        if (!video) return
        try {
            video.setOverlaySink(borrowedPad, null)
        } catch (e) {
            log("PadWindow return batch leg - error:", e)
        }
    }

    // ---- Events ----

    function isStale(eventUid) { return String(eventUid) !== streamEventUid }

    function onFirstFrame(eventUid, streamType) {
        if (idleByRelay) return
        if (isStale(eventUid)) return log("Ignoring stale first-frame callback:", eventUid)
        pathLost = false
        isConnect = true
        isIdle = false
        loading = false
        returnBatchLeg()
        if (firstFrameReported) return
        firstFrameReported = true
        report("phone_play", { label: "success", duration: now() - startTime, str4: streamEventUid,
                               str5: Rules.formatStreamType(streamType) })
    }

    function onSessionError(code, message, eventUid, streamType) {
        if (idleByRelay) return
        if (isStale(eventUid)) return log("Ignoring stale error callback:", eventUid)
        loading = false
        sessionErrorRequested(code, message)
        report("phone_play", { label: "failed", str1: code, str2: message, duration: now() - startTime,
                               str4: streamEventUid, str5: Rules.formatStreamType(streamType) })
    }

    function onNetworkQuality(statsJson) {
        const sample = Rules.parseQuality(statsJson)
        if (!sample || (sample.rtt === lastRtt && sample.loss === lastLoss)) return
        lastRtt = sample.rtt
        lastLoss = sample.loss
        if (sample.rtt < 0) return
        latencyText = sample.rtt + "ms"
        const level = Rules.latencyLevel(sample.rtt)
        if (level === delayLevel) return
        const wasRed = delayLevel === 2
        delayLevel = level
        latencyColor = Rules.latencyColor(level)
        if (level === 2 && !wasRed) report("phone_delay_ge_150", { str1: sample.rtt })
    }

    Connections {
        target: session.observer
        ignoreUnknownSignals: true
        function onWsStatusChanged(status) { session.log("wsStatus", status) }
        function onConnected() {
            if (session.idleByRelay) return
            session.isConnect = true
            session.isIdle = false
            if (!session.pathLost) return
            session.pathLost = false
            session.loading = false
        }
        // A lost path shows the connecting state over the last picture; a
        // session that then gives up offers to reconnect.
        function onDisconnected() {
            session.isConnect = false
            if (session.idleByRelay || session.isIdle || session.closing || !session.client) return
            session.pathLost = true
            session.loading = true
        }
        function onClosed() {
            session.isConnect = false
            if (!session.pathLost || session.idleByRelay || session.closing) return
            session.pathLost = false
            session.loading = false
            session.connectionErrorRequested("")
        }
        function onFirstVideoFrameReceived(eventUid, streamType) { session.onFirstFrame(eventUid, streamType) }
        function onNetworkQualityChanged(statsJson) { session.onNetworkQuality(statsJson) }
        function onIdleTimeout() {
            if (session.idleByRelay) return
            session.isConnect = false
            session.isIdle = true
            session.report("phone_play_action", { label: "idlePopup", duration: session.now() - session.startTime })
        }
        function onErrorOccurred(code, message, eventUid, streamType) {
            session.onSessionError(code, message, eventUid, streamType)
        }
        function onRoomErrorOccurred(code) {
            session.loading = false
            session.isConnect = false
            session.roomErrorRequested(code)
            session.report("phone_play_action", { label: "expiredPopup", str1: code,
                                                  duration: session.now() - session.startTime })
        }
    }

    Timer {
        id: rttReportTimer
        interval: 30000
        repeat: true
        running: session.isConnect
        onTriggered: {
            if (session.lastRtt >= 0)
                session.report("phone_play", { label: "phone_rtt", str1: session.lastRtt, str2: session.lastLoss })
        }
    }

    // ---- Idle and relay ----

    function resumeFromIdle() {
        if (idleByRelay) return recoverRelay()
        isIdle = false
        if (!isConnect) {
            reconnect()
            report("phone_play_action", { label: "idleReconnect" })
        }
    }

    function enterRelay() {
        if (detailTokenRequest) {
            detailTokenRequest.cancel()
            detailTokenRequest.destroy()
            detailTokenRequest = null
        }
        if (client) stop()
        loading = false
        idleByRelay = true
        isIdle = true
    }

    function recoverRelay() {
        if (relayRequest.busy || !idleByRelay || closing) return
        const code = padCode
        sendRelayRecover(code, function (json, errorText) {
            if (closing || code !== padCode) return
            if (!json || json.code !== 200) {
                relayRecoverFailed(errorText || (json && json.msg) || qsTr("连接云机失败，请重试。"))
                return
            }
            idleByRelay = false
            isIdle = false
            reconnect()
        })
    }

    function cancelRelayRecover() { relayRequest.reset() }

    DeviceLinkRequest { id: relayRequest }

    // ---- Video level ----

    function applyVideoLevelIndex(index) {
        if (closing || !levelAt(index)) return
        windowVideoLevelIndex = index
        const level = levelAt(index)
        if (client) client.setVideoLevel(level.resolution, level.fps, level.bitrate)
        videoLevelApplied(index)
    }
}
