import QtQuick

// The phone window's operation scripts: when recording and playback may run,
// and the replayed input sent to the phone. `recorder` is the window's
// OperationScript; window-level work goes through `host`.
QtObject {
    id: scripts

    property var host: null
    property var recorder: null
    property var client: null
    property var input: null
    property string padCode: ""
    property bool isConnect: false
    property bool firstFrameReported: false
    property bool isIdle: false
    property bool isDestroying: false
    property var group: typeof groupControl !== "undefined" ? groupControl : null

    // OperationScript's states.
    readonly property int idle: 0
    readonly property int recording: 1
    readonly property int paused: 2
    readonly property int waiting: 3
    readonly property int playing: 4
    readonly property int playbackPaused: 5

    readonly property int state: recorder ? recorder.state : idle
    readonly property bool scriptBusy: state !== idle
    readonly property bool scriptPlaying: state === playing
    readonly property bool scriptPlayback: state === playing || state === playbackPaused || state === waiting
    readonly property bool recordingDraft: state === recording || state === paused
    readonly property bool scriptReady: isConnect && firstFrameReported && !isIdle && !!client
    property string playbackScriptName: ""

    function log() { if (typeof Logger !== "undefined") Logger.log.apply(Logger, arguments) }

    function interruptsGroupInput() {
        const g = group
        if (!g || !g.eventSync) return false
        return typeof g.isEventSyncMaster === "function" && g.isEventSyncMaster(padCode) === true
    }

    function flushWheel() { if (input) input.flushPendingScroll() }

    function showScripts() {
        if (!recordingDraft) host.openScriptManager()
    }

    function toggleRecording() {
        flushWheel()
        if (state === recording) return recorder.pause()
        if (!scriptReady || interruptsGroupInput() || (state !== idle && state !== paused)) return
        host.hideScriptManager()
        recorder.record()
        host.raise()
        host.requestActivate()
    }

    function finishRecording() {
        if (!recordingDraft) return
        flushWheel()
        recorder.pause()
        host.openScriptManager()
        host.saveScriptDraft()
    }

    function queueScript(document, repeats, interval, name) {
        if (isDestroying || isIdle || interruptsGroupInput()) return false
        const queued = repeats === undefined ? recorder.queueConfigured(document)
                                             : recorder.queue(document, repeats, interval || 0)
        if (!queued) return false
        playbackScriptName = name ? String(name) : ""
        if (scriptReady) recorder.connected()
        return true
    }

    function interruptScript() {
        if (state === recording) recorder.pause()
        else if (scriptPlayback) recorder.stop()
    }

    function togglePlayback() {
        if (state === playing) recorder.pausePlayback()
        else if (state === playbackPaused && scriptReady && !interruptsGroupInput()) recorder.resumePlayback()
    }

    function stopPlayback() {
        if (scriptPlayback) recorder.stop()
    }

    // A replayed event goes to the phone, or ends the playback when it cannot.
    function deliverable() {
        if (client && !interruptsGroupInput()) return true
        recorder.stop()
        return false
    }

    onScriptReadyChanged: {
        if (scriptReady) {
            if (recorder) recorder.connected()
        } else if (scriptBusy) {
            interruptScript()
        }
    }
    onStateChanged: if (state === idle) playbackScriptName = ""

    // Becoming the event-sync master ends what this window records or plays.
    property Connections groupWatch: Connections {
        target: scripts.group
        ignoreUnknownSignals: true
        function onEventSyncChanged() { if (scripts.interruptsGroupInput()) scripts.interruptScript() }
    }

    property Connections replay: Connections {
        target: scripts.recorder
        function onReplayTouch(action, x, y, width, height) {
            if (scripts.deliverable()) scripts.client.sendTouchEvent(action, x, y, width, height)
        }
        function onReplayKey(key) {
            if (scripts.deliverable()) scripts.client.sendKeyCode(key)
        }
        function onReplayScroll(x, y, width, height, direction) {
            if (scripts.deliverable()) scripts.client.sendSwipe(0, x, y, width, height, direction)
        }
        function onConnectionTimedOut() { scripts.host.showError(qsTr("等待云机连接超时，脚本已停止。")) }
    }
}
