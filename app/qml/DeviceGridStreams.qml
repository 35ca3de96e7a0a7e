import QtQuick
import "."
import "SmallStreamRules.js" as Rules

// The streaming side of the device grid: which devices have a leg in the grid's
// batch video, which legs are subscribed, which tile shows which device, and when
// a leg is started, rebuilt or torn down. All starts go through
// startBatchControlVideo, which never submits a device twice.
Item {
    id: streams
    visible: false

    // Inputs from the main window.
    property var loader: null
    property var batchVideo: null
    property var grid: null
    property var streamTimer: null
    property bool isShuttingDown: false
    property bool streamMode: true
    property bool listView: false
    property var listModel: typeof baseModel !== "undefined" ? baseModel : null
    property var proxy: typeof proxyModel !== "undefined" ? proxyModel : null
    property var settings: typeof SettingsHelper !== "undefined" ? SettingsHelper : null
    property var syncControl: null
    // Devices of an event-sync preparation under way.
    property var eventSyncPreparationPods: []
    property var userId: function () {
        const id = String(readSetting("userId", ""))
        return typeof Utils !== "undefined" ? Utils.rtcUserId(id, "pc") : id
    }
    property var machineId: function () { return typeof Utils !== "undefined" ? Utils.getMachineId() : "" }
    property var now: function () { return Date.now() }
    // Scales every timer of this object (tests run the rules faster).
    property real timeScale: 1
    property bool adjacentPagePrewarmEnabled: prewarmDefault()

    // State (emptied on an account switch).
    property var batchBoundVideoPods: new Set()
    property var batchSubscribedVideoPods: new Set()
    property var pendingUnsubPods: new Set()
    property var leglessStartTimer: null
    property var prefetchZone: new Set()
    property var prefetchOrder: []
    property int prefetchLastFirstIdx: -1
    property bool prefetchGoingUp: false
    property real prefetchArmedAt: 0
    property var manualVisibleStreamRefreshPods: new Set()
    property bool pullAllListSmallStreams: false
    property var pendingStuckSnapshot: null
    property var lastVisiblePods: []

    readonly property alias leglessStartPending: leglessTimer
    readonly property alias prefetchTimer: prefetch
    readonly property alias unsubDebounce: unsub
    readonly property alias pendingStuckWatchdog: watchdog

    signal streamTimerRestartRequested()
    signal visibleTilesRecomputeRequested()
    signal screenshotsRequested(var podList)
    signal resetEventSyncPreparationRequested()
    // A start failed with a message for the user.
    signal startErrorShown(string message)

    function log() { if (typeof Logger !== "undefined") Logger.log.apply(Logger, arguments) }
    function readSetting(key, fallback) {
        const v = settings ? settings.get(key, fallback) : fallback
        return v === undefined || v === null ? fallback : v
    }
    function prewarmDefault() {
        const mode = String(readSetting("e2eMode", ""))
        if (mode.indexOf("noprewarm") >= 0) return false
        if (mode.indexOf("|prewarm") >= 0) return true
        const v = readSetting("prewarmAdjacentPage", Qt.platform.os === "windows")
        return v === true || String(v) === "true"
    }

    // ---- Helpers ----

    function pending() { return loader.batchStartPendingPods }
    function restartSet() { return loader.batchRestartRequiredPods }
    function tokenPending() { return loader.tokenRefreshPending }
    function storedToken() { return String(readSetting("corvaneToken", "") || "") }
    function refreshFlag(code) { return !!listModel && listModel.get(code, "refresh") === true }
    function setRefresh(code, on) { if (listModel) listModel.set(code, "refresh", on) }
    function inSession(code) { return !!batchVideo && batchVideo.contains(code) }
    function allPhones() { return proxy ? proxy.getAllPadCodeList() : [] }
    function visiblePods() { return grid ? grid.getVisibleItems() : lastVisiblePods }
    function tileOf(code) { return grid ? grid.getItemByPadCode(code) : null }
    function desired(all, visible) { return Rules.listSmallStreamPods(all, visible, pullAllListSmallStreams) }
    function params(podIdList, extra) {
        return Rules.startParams({ userId: userId(), token: storedToken(), uuid: machineId(),
                                   bitrate: readSetting("bitrate", 100), streamMode: streamMode,
                                   podIdList: podIdList }, extra)
    }
    function tearDown(code) {
        batchVideo.setVideoSink(code, null)
        batchVideo.unsubscribe(code)
        batchVideo.stop(code)
    }
    function ms(base) { return Math.max(0, Math.round(base * timeScale)) }

    // ---- Viewport reconciliation ----

    function onVisibleItemsChanged(podList) {
        lastVisiblePods = podList || []
        if (isShuttingDown) return
        if (!streamMode) return screenshotsRequested(lastVisiblePods)
        if (!batchVideo) return
        const all = allPhones()
        const foreground = desired(all, lastVisiblePods)
        const warm = adjacentPreviewPods(all, lastVisiblePods)
        if (!Rules.sameList(warm, prefetchOrder)) {
            prefetchOrder = warm
            prefetchZone = new Set(warm)
            prefetch.stop()
            if (warm.length > 0) {
                prefetchArmedAt = now()
                prefetch.restart()
            }
        }
        const requested = foreground.concat(warm.filter(c => foreground.indexOf(c) < 0))
        const requestedSet = new Set(requested)
        const visibleSet = new Set(lastVisiblePods)
        const pend = pending(), restart = restartSet()
        const ready = new Set(requested.filter(c => !pend.has(c) && !restart.has(c) && inSession(c)))
        const requestedVisible = requested.filter(c => visibleSet.has(c))

        const legless = foreground.filter(c => !ready.has(c) && !pend.has(c))
        if (legless.length > 0) {
            if (leglessStartTimer === null) {
                leglessStartTimer = legless
                leglessTimer.restart()
            } else {
                for (const c of legless) if (leglessStartTimer.indexOf(c) < 0) leglessStartTimer.push(c)
            }
        }
        for (const c of lastVisiblePods) {
            if (requestedSet.has(c)) continue
            batchVideo.setVideoSink(c, null)
            batchVideo.unsubscribe(c)
        }
        const requestedVisibleSet = new Set(requestedVisible)
        for (const c of batchBoundVideoPods) if (!requestedVisibleSet.has(c)) batchVideo.setVideoSink(c, null)
        for (const c of requestedVisible) {
            const tile = tileOf(c)
            if (tile) batchVideo.setVideoSink(c, tile)
        }
        const candidates = pendingUnsubPods
        const consider = all.map(r => r.padCode).concat(Array.from(batchSubscribedVideoPods))
        for (const c of consider) {
            if (requestedSet.has(c) || candidates.has(c) || prefetchZone.has(c)) continue
            candidates.add(c)
        }
        pendingUnsubPods = candidates
        if (candidates.size > 0 && !unsub.running) unsub.start()
        batchBoundVideoPods = requestedVisibleSet
        batchSubscribedVideoPods = requestedSet
        batchVideo.subscribe(requested)
    }

    function adjacentPreviewPods(all, visible) {
        if (!adjacentPagePrewarmEnabled || pullAllListSmallStreams) return []
        const memory = { lastFirstIdx: prefetchLastFirstIdx, goingUp: prefetchGoingUp }
        const out = Rules.adjacentPreviewPods(all, visible, memory)
        prefetchLastFirstIdx = memory.lastFirstIdx
        prefetchGoingUp = memory.goingUp
        return out
    }

    // A new tile's render item: in full-list mode an already streaming device shows at once.
    function bindReadySmallStreamTile(padCode, item) {
        if (!pullAllListSmallStreams || !streamMode || isShuttingDown || !batchVideo) return
        if (pending().has(padCode) || restartSet().has(padCode) || !inSession(padCode)) return
        batchVideo.setVideoSink(padCode, item)
        const bound = batchBoundVideoPods
        bound.add(padCode)
        batchBoundVideoPods = bound
    }

    // ---- The start entry ----

    function startBatchControlVideo(config) {
        if (isShuttingDown || tokenPending() || !batchVideo) return
        if (!config || !config.token || !config.podIdList || config.podIdList.length === 0) return
        const groups = batchVideo.resolveRtcPodGroups(config.podIdList)
        const velkOrIgnored = new Set((groups.velkPods || []).concat(groups.ignoredPods || []))
        const nativeRoutes = new Set((groups.bytePods || []).concat(groups.vornPods || [], groups.p2pPods || []))
        const vorn = new Set(groups.vornPods || [])
        const pend = pending(), restart = restartSet()
        const toStart = []
        for (const code of config.podIdList) {
            if (pend.has(code)) continue
            if (velkOrIgnored.has(code)) {
                restart.delete(code)
                if (refreshFlag(code)) setRefresh(code, false)
                continue
            }
            if (refreshFlag(code) || restart.has(code)) {
                restart.add(code)
                if (nativeRoutes.has(code) && inSession(code)) tearDown(code)
                setRefresh(code, false)
            }
            if (restart.has(code) || !inSession(code)) {
                pend.add(code)
                toStart.push(code)
            }
        }
        loader.batchStartPendingPods = pend
        loader.batchRestartRequiredPods = restart
        if (toStart.length === 0) return
        const visible = visiblePods()
        const visibleSet = new Set(visible)
        const request = Object.assign({}, config)
        if (pullAllListSmallStreams) {
            request.podIdList = toStart.filter(c => visibleSet.has(c)).concat(toStart.filter(c => !visibleSet.has(c)))
        } else {
            request.podIdList = toStart
        }
        request.viewportPreview = !pullAllListSmallStreams
            && (config.prefetch === true || toStart.every(c => visibleSet.has(c)))
        let initial = desired(allPhones(), visible).filter(c => visibleSet.has(c))
        if (config.prefetch === true) initial = initial.concat(toStart)
        request.initialVisiblePods = initial
        const single = toStart.length === 1 && restart.has(toStart[0]) && vorn.has(toStart[0])
            && visibleSet.has(toStart[0])
        request.singlePreviewReissuePad = single ? toStart[0] : ""
        request.requestId = 0
        batchVideo.start(request)
        if (single) {
            const tile = tileOf(toStart[0])
            if (tile) batchVideo.setVideoSink(toStart[0], tile)
        }
    }

    // ---- Timers ----

    // The stream timer ran out: start what the list and the token allow.
    function startVisibleStreams() {
        if (isShuttingDown || tokenPending() || storedToken() === "") return
        const all = allPhones()
        if (all.length === 0) return log("not devices")
        const want = new Set(desired(all, visiblePods()))
        const pend = pending(), restart = restartSet()
        const list = []
        for (const record of all) {
            const code = record.padCode
            if (!restart.has(code) && !want.has(code)) continue
            if (!Rules.isRunning(record) || pend.has(code)) continue
            if (refreshFlag(code) || restart.has(code) || (pullAllListSmallStreams && !inSession(code))) list.push(code)
        }
        if (list.length === 0) return log("not device")
        startBatchControlVideo(params(list))
    }

    function runLeglessStart() {
        const collected = leglessStartTimer
        leglessStartTimer = null
        if (!streamMode || isShuttingDown || !collected || collected.length === 0 || tokenPending()) return
        const want = new Set(desired(allPhones(), visiblePods()))
        const list = collected.filter(c => want.has(c))
        if (list.length === 0) return
        startBatchControlVideo(params(list, { visibleBackfill: !pullAllListSmallStreams }))
    }

    function runPrefetch() {
        if (!streamMode || tokenPending() || !adjacentPagePrewarmEnabled || pullAllListSmallStreams || !batchVideo) return
        const pend = pending()
        const busy = visiblePods().some(c => pend.has(c)) || batchVideo.buildingLegs() > 0
        if (busy && now() - prefetchArmedAt < 10000) return prefetch.restart()
        const list = prefetchOrder.filter(c => !pend.has(c) && !inSession(c))
        if (list.length === 0) return
        startBatchControlVideo(params(list, { pushPublicStream: true, prefetch: true }))
    }

    function isEventSyncMaster(code) {
        return !!syncControl && typeof syncControl.isEventSyncMaster === "function"
            && syncControl.isEventSyncMaster(code)
    }

    function runTearDown() {
        const candidates = pendingUnsubPods
        pendingUnsubPods = new Set()
        if (!streamMode || isShuttingDown || !batchVideo) return
        const want = new Set(desired(allPhones(), visiblePods()))
        const preparing = new Set(eventSyncPreparationPods || [])
        for (const code of candidates) {
            if (want.has(code) || prefetchZone.has(code)) continue
            if (isEventSyncMaster(code) || preparing.has(code)) continue
            batchVideo.setVideoSink(code, null)
            batchVideo.stop(code)
        }
    }

    function runWatchdog() {
        const pend = pending()
        if (pend.size === 0) {
            pendingStuckSnapshot = null
            return
        }
        if (pendingStuckSnapshot !== null && Rules.sameSet(pend, new Set(pendingStuckSnapshot))) {
            const stuck = Array.from(pend)
            log("[pending-watchdog] 解除卡死 pending:", stuck.join(","))
            loader.batchStartPendingPods = new Set()
            for (const code of stuck) setRefresh(code, true)
            pendingStuckSnapshot = null
            streamTimerRestartRequested()
            return
        }
        pendingStuckSnapshot = Array.from(pend)
    }

    Timer { id: leglessTimer; interval: 0; repeat: false; onTriggered: streams.runLeglessStart() }
    Timer { id: prefetch; interval: streams.ms(300); repeat: false; onTriggered: streams.runPrefetch() }
    Timer { id: unsub; interval: streams.ms(3000); repeat: false; onTriggered: streams.runTearDown() }
    Timer {
        id: watchdog
        interval: streams.ms(15000)
        repeat: true
        running: !streams.isShuttingDown
        onTriggered: streams.runWatchdog()
    }

    // ---- Results ----

    function onBatchPodStartResult(requestId, error, msg, podList) {
        if (isShuttingDown) return
        const pods = Array.from(podList || [], String)
        const subscribed = batchSubscribedVideoPods
        const pend = pending(), restart = restartSet()
        const wasPending = []
        for (const code of pods) {
            subscribed.add(code)
            if (pend.delete(code)) wasPending.push(code)
        }
        batchSubscribedVideoPods = subscribed
        loader.batchStartPendingPods = pend
        if (error !== 0) {
            log("[small-stream] start failed:", error, msg, pods.join(","))
            const preparing = new Set(eventSyncPreparationPods || [])
            let resetPreparation = false
            for (const code of pods) {
                if (error === 100007) {
                    restart.add(code)
                    setRefresh(code, true)
                } else {
                    restart.delete(code)
                    setRefresh(code, false)
                    if (preparing.has(code)) resetPreparation = true
                }
            }
            loader.batchRestartRequiredPods = restart
            if (resetPreparation) resetEventSyncPreparationRequested()
            if (error === 100007) return recoverInvalidCorvaneToken()
            // A tile's own start is background work, logged above; one that event
            // sync asked for is the user's, who is told why it failed.
            if (resetPreparation) startErrorShown(String(msg))
            return
        }
        for (const code of wasPending) {
            const record = listModel ? listModel.getDeviceMap(code) : null
            if (Rules.isRunning(record) && !refreshFlag(code) && inSession(code)) {
                restart.delete(code)
                setRefresh(code, false)
            }
        }
        loader.batchRestartRequiredPods = restart
        visibleTilesRecomputeRequested()
        processManualVisibleStreamRefresh(null, null)
    }

    // Batch errors come from the tiles' sessions working on their own, not from what the user did:
    // they are logged, never put in front of the user as a dialog.
    function onErrorOccurred(error, msg) {
        if (error !== 0) log("[small-stream] batch error:", error, msg)
    }

    // The SDK refused the stored token: forget it and start a new token cycle.
    function recoverInvalidCorvaneToken() {
        if (isShuttingDown) return
        const token = storedToken()
        if (token !== "") loader.rejectedCorvaneToken = token
        if (settings) {
            settings.save("corvaneToken", "")
            settings.save("corvaneTokenTime", 0)
        }
        if (streamTimer) streamTimer.stop()
        if (!tokenPending()) loader.requestRtcCredentials([])
    }

    // ---- Session token ----

    SessionTokenRequest {
        id: tokenRequest
        loader: streams.loader
        settings: streams.settings
    }
    readonly property alias tokenRequest: tokenRequest
    // The loader's debounce ran out: send the request of the token cycle.
    function requestSessionToken() { tokenRequest.send() }

    // ---- Device-model events ----

    function restartChangedRtcRoutes(padCodes) {
        if (!batchVideo || isShuttingDown) return
        const pend = pending(), restart = restartSet()
        for (const code of padCodes) {
            pend.delete(code)
            restart.add(code)
            setRefresh(code, true)
            tearDown(code)
        }
        loader.batchStartPendingPods = pend
        loader.batchRestartRequiredPods = restart
        streamTimerRestartRequested()
        visibleTilesRecomputeRequested()
        ensureMasterLegsAfterTearDown(padCodes)
    }

    // The master's leg carries the group's heartbeat: a tear-down of it is rebuilt at once.
    function ensureMasterLegsAfterTearDown(padCodes) {
        for (const code of padCodes || []) if (isEventSyncMaster(code)) ensureMasterBatchLeg(code)
    }

    function ensureMasterBatchLeg(padCode) {
        if (!streamMode || isShuttingDown || !batchVideo || inSession(padCode)) return
        const record = listModel ? listModel.getDeviceMap(padCode) : null
        if (!Rules.isRunning(record)) return
        log("[master-leg] 为主控补建批量腿:", padCode)
        startBatchControlVideo(params([padCode], { visibleBackfill: true }))
    }

    // ---- Manual refresh ----

    function queueManualVisibleStreamRefresh(pods) {
        const set = manualVisibleStreamRefreshPods
        for (const code of pods === undefined ? visiblePods() : pods) set.add(String(code))
        manualVisibleStreamRefreshPods = set
    }

    // True when nothing of the manual refresh remains.
    function processManualVisibleStreamRefresh(allList, preparedRunningPods) {
        let set = Array.from(manualVisibleStreamRefreshPods)
        if (set.length === 0) return false
        if (!streamMode || listView) {
            manualVisibleStreamRefreshPods = new Set()
            return true
        }
        if (preparedRunningPods && preparedRunningPods.length !== undefined && preparedRunningPods.length > 0) {
            set = set.filter(c => preparedRunningPods.includes(c))
        } else {
            const all = allList && allList.length > 0 ? allList : allPhones()
            const running = new Set(all.filter(r => Rules.isRunning(r)).map(r => r.padCode))
            set = set.filter(c => running.has(c))
        }
        if (set.length === 0) {
            manualVisibleStreamRefreshPods = new Set()
            log("manual refresh: no running device")
            return true
        }
        const visible = new Set(visiblePods())
        set = set.filter(c => visible.has(c))
        if (set.length === 0) {
            manualVisibleStreamRefreshPods = new Set()
            return true
        }
        if (tokenPending()) return false
        if (storedToken() === "") {
            loader.requestRtcCredentials([])
            return false
        }
        if (!batchVideo) return false
        const pend = pending(), restart = restartSet()
        let ready = [], waiting = []
        for (const c of set) {
            if (!pend.has(c) && !restart.has(c) && !refreshFlag(c) && inSession(c)) ready.push(c)
            else waiting.push(c)
        }
        const groups = batchVideo.resolveRtcPodGroups(ready)
        const rebuild = new Set((groups.vornPods || []).concat(groups.p2pPods || []))
        const rebuilt = ready.filter(c => rebuild.has(c))
        if (rebuilt.length > 0) {
            for (const c of rebuilt) restart.add(c)
            loader.batchRestartRequiredPods = restart
            startBatchControlVideo(params(rebuilt, { pushPublicStream: true, visibleBackfill: true }))
            ready = ready.filter(c => !rebuild.has(c))
            if (ready.length === 0) {
                manualVisibleStreamRefreshPods = new Set(waiting)
                return waiting.length === 0
            }
        }
        const withTile = ready.filter(c => !!tileOf(c))
        for (const c of withTile) batchVideo.setVideoSink(c, null)
        batchVideo.subscribe(ready)
        const accepted = batchVideo.refresh(withTile)
        for (const c of withTile) batchVideo.setVideoSink(c, tileOf(c))
        if (!accepted) waiting = waiting.concat(withTile)
        manualVisibleStreamRefreshPods = new Set(waiting)
        log("manual refresh waiting:", waiting.length)
        return waiting.length === 0
    }

    // ---- Full-list mode ----

    function setPullAllListSmallStreams(enabled) {
        if (enabled === pullAllListSmallStreams) return
        pullAllListSmallStreams = enabled
        if (batchVideo) batchVideo.setRetainPreviewFrames(enabled)
        log("[small-stream-mode] full-list:", enabled)
        leglessTimer.stop()
        leglessStartTimer = null
        prefetch.stop()
        prefetchZone = new Set()
        prefetchOrder = []
        prefetchLastFirstIdx = -1
        prefetchGoingUp = false
        visibleTilesRecomputeRequested()
        streamTimerRestartRequested()
    }

    // ---- Lifecycle ----

    function stopTimers() {
        leglessTimer.stop()
        prefetch.stop()
        unsub.stop()
        watchdog.stop()
    }

    function resetForAccountSwitch() {
        stopTimers()
        batchBoundVideoPods = new Set()
        batchSubscribedVideoPods = new Set()
        pendingUnsubPods = new Set()
        leglessStartTimer = null
        prefetchZone = new Set()
        prefetchOrder = []
        prefetchLastFirstIdx = -1
        prefetchGoingUp = false
        prefetchArmedAt = 0
        manualVisibleStreamRefreshPods = new Set()
        pendingStuckSnapshot = null
    }
}
