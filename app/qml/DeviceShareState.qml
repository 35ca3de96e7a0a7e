import QtQuick
import Utils 1.0
import "."

// The sharing state of one device over the service's second share interface. Only
// answers that match the device and the signed-in user and team are taken as facts;
// a create or close whose outcome is unknown stays pending until it is resumed.
QtObject {
    id: state
    property var target: null
    property var current: null
    property string contextKey: ""
    property int teamId: 0
    property string errorMessage: ""
    property real serverOffset: 0
    property var pendingByDevice: ({})
    property var pending: null
    readonly property bool busy: holder.busy
    readonly property alias requests: holder
    property string dateFormat: "yyyy-MM-dd HH:mm"
    // Replaced in tests.
    property var localNow: function () { return Date.now() }
    property var newRequestId: function () { return Utils.uuid() }
    signal shareClosed(string padCode)

    property DeviceLinkRequest holder: DeviceLinkRequest { id: holder }

    function userId() { return String(SettingsHelper.get("userId", "")) }
    function currentTeamId() { return Number(SettingsHelper.get("teamId", 0)) || 0 }
    function keyFor(device) {
        return JSON.stringify([userId(), currentTeamId(), device ? device.equipmentId : null, device ? device.padCode : null])
    }
    function keyValid(requestKey) { return !!target && requestKey === contextKey && keyFor(target) === contextKey }
    function now() { return localNow() + serverOffset }
    function formatTime(ms) { return Qt.formatDateTime(new Date(ms), dateFormat) }
    function expiryRangeMessage() {
        return qsTr("Expiration time") + "  " + formatTime(now()) + " – "
               + formatTime(current ? Number(current.deviceExpireAt) : 0)
    }

    function openFor(pad) {
        holder.reset()
        target = null
        current = null
        errorMessage = ""
        pending = null
        const id = pad ? Number(pad.equipmentId) : NaN
        if (!pad || !Number.isSafeInteger(id) || id <= 0 || !pad.padCode) {
            errorMessage = qsTr("Unable to load sharing status")
            return
        }
        target = { equipmentId: id, padCode: String(pad.padCode) }
        teamId = currentTeamId()
        contextKey = keyFor(target)
        pending = pendingByDevice[contextKey] || null
        refresh()
    }

    // The request builder of a path and body; replaced in tests.
    property var makeRequest: function (path, body) {
        return Network.postBody(AppConfig.apiHost + "/padManage/v2/share/" + path)
            .addHeader("Content-Type", "application/json").setBody(JSON.stringify(body))
    }
    function send(path, body, callback) {
        const key = contextKey
        holder.send(makeRequest(path, body), function (json, error) {
            if (!state.keyValid(key)) return
            callback(json, error)
        })
    }
    function errorOf(json, error, fallback) {
        if (error) return error
        if (json && json.code !== 200 && json.msg) return String(json.msg)
        return fallback
    }

    function validFact(fact) {
        if (!fact || fact.found !== true) return false
        if (fact.equipmentId !== target.equipmentId || fact.padCode !== target.padCode) return false
        if (typeof fact.canCreate !== "boolean" || typeof fact.canClose !== "boolean") return false
        if (fact.shareStatus !== "SHARED" && fact.shareStatus !== "UNSHARED") return false
        if (fact.shareStatus === "SHARED" && (fact.shareId === undefined || fact.shareId === null
                                               || !isFinite(Number(fact.shareExpireAt)))) return false
        return true
    }
    function refresh(afterRead) {
        if (!target) return
        errorMessage = ""
        const body = { targets: [target] }
        if (teamId > 0) body.teamId = teamId
        send("devices/current", body, function (json, error) {
            const data = json && json.data ? json.data : null
            const states = data && Array.isArray(data.currentStates) ? data.currentStates : []
            const time = data ? Number(data.responseTime !== undefined ? data.responseTime
                                      : (json.ts !== undefined ? json.ts : data.serverTime)) : NaN
            if (json && json.code === 200 && states.length === 1 && isFinite(time) && time > 0 && validFact(states[0])) {
                state.serverOffset = time - state.localNow()
                state.current = states[0]
                if (afterRead) afterRead(states[0])
                return
            }
            state.current = null
            state.errorMessage = state.errorOf(json, error, qsTr("Unable to load sharing status"))
        })
    }

    function change(enable, expires) {
        if (busy || pending || !current || !target || keyFor(target) !== contextKey) return
        const shareId = current.shareId
        if (enable ? !current.canCreate : !current.canClose) return
        refresh(function (fact) {
            if (enable ? !fact.canCreate : (!fact.canClose || fact.shareId !== shareId)) {
                state.errorMessage = qsTr("Sharing status changed. Review it and try again.")
                return
            }
            if (enable) {
                if (!expires) return
                if (expires.mode === "custom" && !(expires.expireTime > state.now()
                                                     && expires.expireTime <= Number(fact.deviceExpireAt))) {
                    state.errorMessage = state.expiryRangeMessage()
                    return
                }
            }
            const item = { equipmentId: state.target.equipmentId, padCode: state.target.padCode }
            if (!enable) item.expectedShareId = fact.shareId
            const body = { requestId: state.newRequestId(), targets: [item] }
            if (state.teamId > 0) body.teamId = state.teamId
            if (enable) body.expires = expires
            state.setPending({ path: enable ? "create" : "close", body: body })
            state.submitPending()
        })
    }
    function setPending(intent) {
        const all = Object.assign({}, pendingByDevice)
        if (intent) all[contextKey] = intent
        else delete all[contextKey]
        pendingByDevice = all
        pending = intent
    }

    function validResult(json) {
        const data = json && json.data ? json.data : null
        if (!json || json.code !== 200 || !data || !Array.isArray(data.results) || data.results.length !== 1) return false
        const r = data.results[0]
        if (!r || r.equipmentId !== target.equipmentId || typeof r.success !== "boolean" || typeof r.code !== "string")
            return false
        if (typeof data.replayed !== "boolean" || !data.summary || data.summary.total !== 1) return false
        if (r.success ? (data.summary.success !== 1 || data.summary.failed !== 0)
                      : (data.summary.success !== 0 || data.summary.failed !== 1)) return false
        return r.success === (r.code === "OK" || r.code === "ALREADY_SHARED")
    }
    function submitPending() {
        if (busy || !pending || !target || keyFor(target) !== contextKey) return
        errorMessage = ""
        const intent = pending
        send(intent.path, intent.body, function (json, error) {
            if (!state.validResult(json)) {
                state.current = null
                state.errorMessage = state.errorOf(json, error, qsTr("Unable to confirm the operation"))
                if (json && json.reasonCode !== undefined && json.reasonCode !== null && json.reasonCode !== "BUSY")
                    state.setPending(null)
                return
            }
            const r = json.data.results[0]
            state.setPending(null)
            state.refresh(function (fact) {
                if (!r.success) state.errorMessage = String(r.message || r.code)
                else if (intent.path === "close" && fact.shareStatus === "UNSHARED")
                    state.shareClosed(state.target.padCode)
            })
        })
    }
}
