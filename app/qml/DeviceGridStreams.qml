import QtQuick

// The streaming side of the device grid: the small streams of the tiles and the
// session token they need. The grid's streaming comes with the device grid; until
// then a token cycle ends at once (so its flags never stay set) and the stream
// steps do nothing, except moving changed routes back to a restart.
Item {
    id: streams
    visible: false

    property var loader: null
    property var batchVideo: null
    property bool isShuttingDown: false
    property var listModel: typeof baseModel !== "undefined" ? baseModel : null

    signal streamTimerRestartRequested()
    signal visibleTilesRecomputeRequested()

    function log() { if (typeof Logger !== "undefined") Logger.log.apply(Logger, arguments) }

    // The session-token request of the debounced token cycle.
    function requestSessionToken() {
        log("session token request: no streaming side yet")
        loader.finishCorvaneTokenFailure()
    }
    // Re-subscribes the devices queued by the refresh button; true when the queue is empty.
    function processManualVisibleStreamRefresh(allPhones, preparedRunningPods) { return false }
    // Queues the grid's visible devices for a manual stream refresh.
    function queueManualVisibleStreamRefresh() {}
    // The stream timer ran out: start what the list and the token allow.
    function startVisibleStreams() {}
    // Screenshot mode: reload the pictures of the visible tiles.
    function updateScreenshotImages() {}

    function restartChangedRtcRoutes(padCodes) {
        if (!batchVideo || isShuttingDown) return
        const pending = loader.batchStartPendingPods
        const restart = loader.batchRestartRequiredPods
        for (const code of padCodes) {
            pending.delete(code)
            restart.add(code)
            if (listModel) listModel.set(code, "refresh", true)
            batchVideo.setVideoSink(code, null)
            batchVideo.unsubscribe(code)
            batchVideo.stop(code)
        }
        loader.batchStartPendingPods = pending
        loader.batchRestartRequiredPods = restart
        streamTimerRestartRequested()
        visibleTilesRecomputeRequested()
    }
}
