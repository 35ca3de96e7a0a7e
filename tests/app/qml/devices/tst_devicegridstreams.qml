import QtQuick
import QtTest
import "../../../../app/qml"
import "../../../../app/qml/SmallStreamRules.js" as Rules
import "DeviceFixtures.js" as Fx

Item {
    id: root

    QtObject {
        id: fakeSettings
        property var values: ({})
        function save(key, value) { const v = values; v[key] = value; values = v }
        function get(key, fallback) { return values.hasOwnProperty(key) ? values[key] : fallback }
    }
    FakeBatchVideo { id: fakeVideo }
    // A stand-in grid: the visible devices and one named tile per device.
    QtObject {
        id: fakeGrid
        property var visible: []
        function getVisibleItems() { return visible }
        function getItemByPadCode(code) { return visible.indexOf(code) >= 0 ? { objectName: "tile" + code } : null }
    }
    QtObject {
        id: fakeGroup
        property string master: ""
        function isEventSyncMaster(code) { return code === master }
    }

    Component {
        id: pairComponent
        Item {
            property alias loader: loader
            property alias streams: streams
            property var tokenGets: []
            DeviceListLoader {
                id: loader
                settings: fakeSettings
                batchVideo: fakeVideo
                sendRequest: function (url, callable) {}
                sendJson: function (url, callable) {}
                onCorvaneTokenRequestDue: streams.requestSessionToken()
            }
            DeviceGridStreams {
                id: streams
                loader: loader
                batchVideo: fakeVideo
                settings: fakeSettings
                grid: fakeGrid
                syncControl: fakeGroup
                timeScale: 0.01
                adjacentPagePrewarmEnabled: false
                userId: function () { return "pc7" }
                machineId: function () { return "m1" }
                tokenRequest.machineId: function () { return "m1" }
                tokenRequest.sendRequest: function (url, callable) { tokenGets.push({ url: url, callable: callable }) }
            }
        }
    }

    TestCase {
        name: "DeviceGridStreams"
        when: windowShown

        SignalSpy { id: timerSpy; signalName: "streamTimerRestartRequested" }
        SignalSpy { id: tilesSpy; signalName: "visibleTilesRecomputeRequested" }
        SignalSpy { id: errorSpy; signalName: "startErrorShown" }
        SignalSpy { id: expiredSpy; signalName: "signInExpired" }
        SignalSpy { id: shownSpy; signalName: "errorShown" }

        // Devices P1..Pn, all running, in list order.
        function make(count, props, padExtra) {
            Fx.resetModels({ proxyModel, baseModel, treeModel, authTreeModel, treeProxyModel, selectedListModel })
            fakeSettings.values = { corvaneToken: "tok-1", userId: "7", bitrate: 100 }
            fakeVideo.reset()
            fakeGrid.visible = []
            fakeGroup.master = ""
            const pads = []
            for (let i = 1; i <= (count || 0); ++i) pads.push(Fx.pad("P" + i, i, padExtra))
            baseModel.populateData(pads)
            // New devices come with their refresh flag set; the cases set it where they need it.
            for (const pad of pads) baseModel.set(pad.padCode, "refresh", false)
            const p = createTemporaryObject(pairComponent, root)
            for (const [k, v] of Object.entries(props || {})) p.streams[k] = v
            for (const spy of [timerSpy, tilesSpy, errorSpy]) { spy.clear(); spy.target = p.streams }
            for (const spy of [expiredSpy, shownSpy]) { spy.clear(); spy.target = p.loader }
            return p
        }
        function show(p, visible) {
            fakeGrid.visible = visible
            p.streams.onVisibleItemsChanged(visible)
        }
        function legless(p) { tryVerify(() => !p.streams.leglessStartPending.running && p.streams.leglessStartTimer === null) }
        function answerToken(p, body) {
            const get = p.tokenGets[p.tokenGets.length - 1]
            const read = p.streams.tokenRequest.repliesRead
            get.callable.success(typeof body === "string" ? body : JSON.stringify(body))
            tryCompare(p.streams.tokenRequest, "repliesRead", read + 1)
        }

        // ---- Pure rules ----

        function test_bitrateIds_data() {
            return [{ tag: "200", kbps: 200, id: 13 }, { tag: "100", kbps: 100, id: 16 }, { tag: "60", kbps: 60, id: 17 },
                    { tag: "other", kbps: 300, id: 13 }, { tag: "none", kbps: undefined, id: 13 }]
        }
        function test_bitrateIds(data) { compare(Rules.bitrateId(data.kbps), data.id) }

        function test_adjacentPage_data() {
            return [
                { tag: "first page goes down", visible: ["P1", "P2"], from: -1, pods: ["P3", "P4"] },
                { tag: "last page goes up", visible: ["P9", "P10"], from: -1, pods: ["P7", "P8"] },
                { tag: "scrolling up", visible: ["P5", "P6"], from: 6, pods: ["P3", "P4"] },
                { tag: "scrolling down", visible: ["P5", "P6"], from: 2, pods: ["P7", "P8"] },
                { tag: "nothing visible", visible: [], from: -1, pods: [] }
            ]
        }
        function test_adjacentPage(data) {
            const list = []
            for (let i = 1; i <= 10; ++i) list.push({ padCode: "P" + i, status: 1, cvmStatus: i === 3 ? 100 : 101 })
            const memory = { lastFirstIdx: data.from, goingUp: false }
            compare(Rules.adjacentPreviewPods(list, data.visible, memory), data.pods)
        }

        // ---- Tear-down debounce ----

        function test_outAndBack_data() {
            return [{ tag: "back within 3 s", back: true, stops: [] }, { tag: "stays out", back: false, stops: ["stop P1"] }]
        }
        function test_outAndBack(data) {
            const p = make(4)
            for (const c of ["P1", "P2"]) fakeVideo.legs.add(c)
            show(p, ["P1", "P2"])
            show(p, ["P2"])
            verify(p.streams.unsubDebounce.running)
            verify(p.streams.pendingUnsubPods.has("P1"))
            if (data.back) show(p, ["P1", "P2"])
            tryVerify(() => !p.streams.unsubDebounce.running)
            compare(fakeVideo.callsOf("stop P1"), data.stops)
            compare(fakeVideo.callsOf("start"), [], "a leg that came back is not restarted")
            compare(p.streams.pendingUnsubPods.size, 0)
        }

        function test_masterAndPreparationKeepTheirLegs() {
            const p = make(4)
            for (const c of ["P1", "P2", "P3"]) fakeVideo.legs.add(c)
            fakeGroup.master = "P1"
            p.streams.eventSyncPreparationPods = ["P2"]
            show(p, ["P1", "P2", "P3"])
            show(p, ["P4"])
            tryVerify(() => !p.streams.unsubDebounce.running)
            compare(fakeVideo.callsOf("stop").filter(c => c !== "stop P4"), ["stop P3"])
        }

        function test_prefetchZoneIsNotTornDown() {
            const p = make(6, { adjacentPagePrewarmEnabled: true })
            for (const c of ["P1", "P2", "P3", "P4"]) fakeVideo.legs.add(c)
            show(p, ["P1", "P2"])
            compare(p.streams.prefetchOrder, ["P3", "P4"])
            show(p, ["P3", "P4"])
            tryVerify(() => !p.streams.unsubDebounce.running)
            compare(p.streams.prefetchOrder, ["P5", "P6"])
            compare(fakeVideo.callsOf("stop"), ["stop P1", "stop P2"], "P5 and P6 joined the adjacent page")
        }

        // ---- Reconciliation ----

        function test_reconciliationBindsSubscribesAndUnbinds() {
            const p = make(4)
            for (const c of ["P1", "P2", "P3"]) fakeVideo.legs.add(c)
            show(p, ["P1", "P2"])
            compare(fakeVideo.calls, ["sink P1 tileP1", "sink P2 tileP2", "subscribe P1,P2"])
            fakeVideo.calls = []
            show(p, ["P2", "P3"])
            compare(fakeVideo.calls, ["sink P1 null", "sink P2 tileP2", "sink P3 tileP3", "subscribe P2,P3"])
            baseModel.updateDeviceData("P3", { cvmStatus: 102 })
            fakeVideo.calls = []
            show(p, ["P2", "P3"])
            compare(fakeVideo.calls.slice(0, 2), ["sink P3 null", "unsubscribe P3"], "a stopped device's tile is cleared at once")
        }

        function test_outsideStreamModeOnlyScreenshots() {
            const p = make(2, { streamMode: false })
            const spy = createTemporaryObject(signalSpyComponent, root, { target: p.streams, signalName: "screenshotsRequested" })
            show(p, ["P1", "P2"])
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], ["P1", "P2"])
            compare(fakeVideo.calls, [])
        }
        Component { id: signalSpyComponent; SignalSpy {} }

        // ---- The start entry ----

        function test_noDoubleSubmit() {
            const p = make(3)
            fakeVideo.legOnStart = false
            show(p, ["P1", "P2"])
            legless(p)
            compare(fakeVideo.callsOf("start"), ["start P1,P2"])
            const config = fakeVideo.starts[0]
            compare(config.visibleBackfill, true)
            compare(config.token, "tok-1")
            compare(config.level.bitrate, 16)
            compare(config.level.resolution, 9)
            compare(config.level.fps, 5)
            compare(config.expireTime, 604800)
            compare(config.viewportPreview, true)
            compare(config.initialVisiblePods, ["P1", "P2"])
            show(p, ["P1", "P2"])
            legless(p)
            baseModel.set("P1", "refresh", true)
            p.streams.startVisibleStreams()
            p.streams.startBatchControlVideo(p.streams.params(["P1", "P2"]))
            compare(fakeVideo.callsOf("start").length, 1, "pending devices are never submitted again")
            p.streams.onBatchPodStartResult(0, 500, "busy", ["P1", "P2"])
            compare(errorSpy.count, 0, "a failed background start put its raw message in a dialog")
            compare(p.loader.batchStartPendingPods.size, 0)
            compare(baseModel.get("P1", "refresh"), false, "one start consumes one trigger")
            p.streams.startVisibleStreams()
            compare(fakeVideo.callsOf("start").length, 1, "a failed start is not resubmitted by itself")
            fakeVideo.legOnStart = true
        }

        function test_batchErrorsAreLoggedWithoutADialog() {
            const p = make(1)
            show(p, ["P1"])
            legless(p)
            p.streams.onErrorOccurred(100011, "VelkClient init failed")
            compare(errorSpy.count, 0, "a background batch error opened a dialog")
            compare(p.loader.batchStartPendingPods.size, 1, "a batch error settles no start")
        }

        function test_restartTearsDownNativeLegsAndReissuesOne() {
            const p = make(3)
            fakeVideo.legs.add("P1")
            fakeVideo.routes = { P1: "vorn", P2: "velk" }
            fakeVideo.legs.add("P2")
            fakeGrid.visible = ["P1", "P2"]
            p.loader.batchRestartRequiredPods.add("P1")
            baseModel.set("P2", "refresh", true)
            p.streams.startBatchControlVideo(p.streams.params(["P1", "P2"]))
            compare(fakeVideo.calls, ["sink P1 null", "unsubscribe P1", "stop P1", "start P1", "sink P1 tileP1"])
            compare(fakeVideo.starts[0].singlePreviewReissuePad, "P1")
            compare(baseModel.get("P2", "refresh"), false, "Velk keeps its session")
            verify(p.loader.batchStartPendingPods.has("P1"))
            verify(!p.loader.batchStartPendingPods.has("P2"))
        }

        function test_successfulResultClearsMarks() {
            const p = make(3)
            fakeGrid.visible = ["P1", "P2"]
            p.loader.batchRestartRequiredPods.add("P1")
            p.loader.batchRestartRequiredPods.add("P2")
            p.streams.startBatchControlVideo(p.streams.params(["P1", "P2"]))
            baseModel.updateDeviceData("P2", { cvmStatus: 102 })
            p.streams.onBatchPodStartResult(0, 0, "", ["P1", "P2"])
            verify(!p.loader.batchRestartRequiredPods.has("P1"))
            verify(p.loader.batchRestartRequiredPods.has("P2"), "a device whose state changed keeps its mark")
            verify(p.streams.batchSubscribedVideoPods.has("P1"))
            compare(tilesSpy.count, 1)
        }

        function test_fullListOrder() {
            const p = make(6)
            p.streams.setPullAllListSmallStreams(true)
            verify(fakeVideo.retain)
            fakeGrid.visible = ["P3", "P4"]
            p.streams.startVisibleStreams()
            compare(fakeVideo.callsOf("start"), ["start P3,P4,P1,P2,P5,P6"])
            const config = fakeVideo.starts[0]
            verify(!config.visibleBackfill)
            compare(config.viewportPreview, false)
            fakeVideo.reset()
            p.loader.batchStartPendingPods = new Set()
            show(p, ["P5"])
            legless(p)
            compare(fakeVideo.starts[0].podIdList[0], "P5")
            compare(fakeVideo.starts[0].visibleBackfill, false, "no start carries visibleBackfill in full-list mode")
        }

        // ---- Watchdog ----

        function test_watchdogReleasesAfterTwoUnchangedTicks() {
            const p = make(3)
            p.loader.batchStartPendingPods = new Set(["P1", "P2"])
            p.streams.runWatchdog()
            compare(p.loader.batchStartPendingPods.size, 2, "the first tick only takes a snapshot")
            p.loader.batchStartPendingPods.add("P3")
            p.streams.runWatchdog()
            compare(p.loader.batchStartPendingPods.size, 3, "a changed set is a new snapshot")
            compare(timerSpy.count, 0)
            p.streams.runWatchdog()
            compare(p.loader.batchStartPendingPods.size, 0)
            compare(baseModel.get("P1", "refresh"), true)
            compare(baseModel.get("P3", "refresh"), true)
            compare(timerSpy.count, 1)
            compare(p.streams.pendingStuckSnapshot, null)
        }

        function test_watchdogTimerRuns() {
            const p = make(2)
            verify(p.streams.pendingStuckWatchdog.running)
            p.loader.batchStartPendingPods = new Set(["P1"])
            tryVerify(() => p.loader.batchStartPendingPods.size === 0)
            compare(baseModel.get("P1", "refresh"), true)
        }

        // ---- Token rejection and the token cycle ----

        function test_rejectedTokenAsksOneNewToken() {
            const p = make(3)
            p.streams.onBatchPodStartResult(0, 100007, "invalid", ["P1", "P2"])
            verify(p.loader.batchRestartRequiredPods.has("P1"))
            compare(baseModel.get("P2", "refresh"), true)
            compare(fakeSettings.get("corvaneToken"), "")
            compare(fakeSettings.get("corvaneTokenTime"), 0)
            compare(p.loader.rejectedCorvaneToken, "tok-1")
            compare(errorSpy.count, 0)
            tryVerify(() => p.tokenGets.length === 1 && !p.loader.tokenRefreshDebounceTimer.running)
            p.streams.onBatchPodStartResult(0, 100007, "invalid", ["P3"])
            compare(p.tokenGets.length, 1, "a cycle under way is not doubled")
            compare(p.tokenGets[0].url, AppConfig.apiHost
                    + "/padManage/getSessionToken?deviceKey=m17&expireSeconds=86400")
            answerToken(p, { code: 200, data: { token: "tok-1" } })
            compare(fakeSettings.get("corvaneToken"), "", "the rejected token is refused")
            verify(!p.loader.tokenRefreshPending)
            compare(p.loader.batchRestartRequiredPods.size, 0, "the failed cycle drops the marks")
        }

        function test_threeChangesSendOneRequest() {
            const p = make(2)
            p.loader.requestRtcCredentials(["P1"])
            p.loader.requestRtcCredentials(["P2"])
            p.loader.requestRtcCredentials([])
            tryVerify(() => p.tokenGets.length === 1)
            tryVerify(() => !p.loader.tokenRefreshDebounceTimer.running)
            compare(p.tokenGets.length, 1)
            verify(p.loader.tokenRefreshInFlight)
            p.loader.requestRtcCredentials([])
            verify(p.loader.tokenRefreshQueued)
            answerToken(p, { code: 200, data: { token: "tok-2" } })
            verify(p.loader.tokenRefreshPending, "the first reply does not release the held-back starts")
            tryVerify(() => p.tokenGets.length === 2)
            answerToken(p, { code: 200, data: { token: "tok-3" } })
            verify(!p.loader.tokenRefreshPending)
            compare(fakeSettings.get("corvaneToken"), "tok-3")
            verify(fakeSettings.get("corvaneTokenTime") > 0)
            tryVerify(() => !p.loader.tokenRefreshDebounceTimer.running)
            compare(p.tokenGets.length, 2)
        }

        function test_tokenReplies_data() {
            return [
                { tag: "token", body: { code: 200, data: { token: "new" } }, token: "new", marks: 1, shown: 0 },
                { tag: "null data, devices running", body: { code: 200, data: null }, token: "", marks: 0, shown: 0 },
                { tag: "1211, devices running", body: { code: 1211, msg: "none" }, token: "", marks: 0, shown: 0 },
                { tag: "1211, nothing running", body: { code: 1211 }, token: "", marks: 1, shown: 0, stopped: true },
                { tag: "other code", body: { code: 500, msg: "down" }, token: "tok-1", marks: 0, shown: 1 },
                { tag: "not JSON", body: "<html>", token: "tok-1", marks: 0, shown: 0 },
                { tag: "not an object", body: "[1]", token: "tok-1", marks: 0, shown: 0 },
                { tag: "sign-in expired", body: { code: 2017 }, token: "tok-1", marks: 1, shown: 0, expired: true }
            ]
        }
        function test_tokenReplies(data) {
            const p = make(2, {}, data.stopped ? { status: 2 } : {})
            p.loader.requestRtcCredentials(["P1"])
            tryVerify(() => p.tokenGets.length === 1)
            answerToken(p, data.body)
            compare(fakeSettings.get("corvaneToken"), data.token)
            compare(p.loader.batchRestartRequiredPods.size, data.marks)
            compare(shownSpy.count, data.shown)
            compare(expiredSpy.count, data.expired ? 1 : 0)
            if (data.expired) compare(fakeSettings.get("token"), "")
            verify(!p.loader.tokenRefreshPending)
            verify(!p.loader.tokenRefreshInFlight)
        }

        function test_transportErrorEndsTheCycle() {
            const p = make(1)
            p.loader.requestRtcCredentials(["P1"])
            tryVerify(() => p.tokenGets.length === 1)
            p.tokenGets[0].callable.error(0, "connection refused", "")
            tryCompare(p.streams.tokenRequest, "repliesRead", 1)
            compare(shownSpy.count, 1)
            compare(shownSpy.signalArguments[0][0], "connection refused")
            verify(!p.loader.tokenRefreshPending)
            compare(p.loader.batchRestartRequiredPods.size, 0)
        }

        // ---- Route changes, removal, the master leg ----

        function test_routeChangeTearsDownAndRebuildsTheMaster() {
            const p = make(3)
            for (const c of ["P1", "P2"]) fakeVideo.legs.add(c)
            fakeGroup.master = "P2"
            p.streams.restartChangedRtcRoutes(["P1", "P2"])
            compare(fakeVideo.calls.slice(0, 6), ["sink P1 null", "unsubscribe P1", "stop P1",
                                                  "sink P2 null", "unsubscribe P2", "stop P2"])
            compare(fakeVideo.callsOf("start"), ["start P2"], "the master's leg is built again at once")
            compare(fakeVideo.starts[0].visibleBackfill, true)
            verify(p.loader.batchRestartRequiredPods.has("P1"))
            compare(baseModel.get("P1", "refresh"), true)
            compare(timerSpy.count, 1)
            compare(tilesSpy.count, 1)
        }

        function test_changedRoutesRestartTheirLegs() {
            const p = make(2)
            p.streams.batchVideo = null
            p.streams.restartChangedRtcRoutes(["P1"])
            compare(fakeVideo.calls, [], "nothing without a batch video")
            p.streams.batchVideo = fakeVideo
            p.loader.batchStartPendingPods.add("P1")
            p.streams.restartChangedRtcRoutes(["P1"])
            compare(fakeVideo.calls, ["sink P1 null", "unsubscribe P1", "stop P1"])
            verify(!p.loader.batchStartPendingPods.has("P1"))
            p.streams.isShuttingDown = true
            p.streams.restartChangedRtcRoutes(["P2"])
            compare(fakeVideo.calls.length, 3, "nothing while shutting down")
        }

        function test_removalRebuildsOnlyAMasterThatStillRuns() {
            const p = make(2)
            fakeGroup.master = "P1"
            p.streams.ensureMasterLegsAfterTearDown(["P1", "P2"])
            compare(fakeVideo.callsOf("start"), ["start P1"])
            fakeVideo.reset()
            fakeGroup.master = "P1"
            baseModel.updateDeviceData("P1", { status: 2 })
            p.streams.ensureMasterLegsAfterTearDown(["P1"])
            compare(fakeVideo.callsOf("start"), [])
        }

        // ---- Manual refresh ----

        function test_manualRefresh() {
            const p = make(4)
            for (const c of ["P1", "P2", "P3"]) fakeVideo.legs.add(c)
            fakeVideo.routes = { P1: "byte", P2: "vorn", P3: "byte" }
            fakeGrid.visible = ["P1", "P2", "P3"]
            p.streams.queueManualVisibleStreamRefresh()
            p.loader.batchStartPendingPods.add("P3")
            verify(!p.streams.processManualVisibleStreamRefresh(null, null))
            compare(fakeVideo.calls, ["sink P2 null", "unsubscribe P2", "stop P2", "start P2", "sink P2 tileP2",
                                      "sink P1 null", "subscribe P1", "refresh P1", "sink P1 tileP1"])
            compare(Array.from(p.streams.manualVisibleStreamRefreshPods), ["P3"])
            p.loader.batchStartPendingPods = new Set()
            fakeVideo.refreshAccepted = false
            verify(!p.streams.processManualVisibleStreamRefresh(null, null))
            compare(Array.from(p.streams.manualVisibleStreamRefreshPods), ["P3"], "refused: waits")
            fakeVideo.refreshAccepted = true
            fakeGrid.visible = []
            verify(p.streams.processManualVisibleStreamRefresh(null, null), "no longer visible: done")
            verify(!p.streams.processManualVisibleStreamRefresh(null, null), "empty: nothing done")
        }
    }
}
