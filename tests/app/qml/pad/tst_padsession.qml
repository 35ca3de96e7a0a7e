import QtQuick
import QtTest
import "../../../../app/qml"

Item {
    id: root

    // A phone client wrapper stand-in that records what the session asks of it.
    Component {
        id: clientComponent
        QtObject {
            property var calls: []
            property var startMap: null
            property int streamType: 2
            function note(c) { const l = calls.slice(); l.push(c); calls = l }
            function setVideoSink(s) { note(s ? "sink" : "sink null") }
            function setSessionObserver(o) { note(o ? "observer" : "observer null") }
            function start(map) { startMap = map; note("start") }
            function stop() { note("stop") }
            function getStreamType() { return streamType }
            function setVideoLevel(r, f, b) { note("level " + r + "/" + f + "/" + b) }
        }
    }

    QtObject {
        id: fakeObserver
        signal firstVideoFrameReceived(string eventUid, int streamType)
        signal errorOccurred(int code, string msg, string eventUid, int streamType)
        signal networkQualityChanged(string statsJson)
        signal connected()
        signal disconnected()
        signal closed()
        signal idleTimeout()
        signal roomErrorOccurred(int code)
    }

    // The grid's batch video: a leg per device in `legs`; every call written to `calls`.
    QtObject {
        id: gridVideo
        property var legs: ["AC001"]
        property string route: "vorn"
        property var calls: []
        function contains(code) { return legs.indexOf(code) >= 0 }
        function resolveRtcPodGroups(list) {
            const g = { bytePods: [], velkPods: [], vornPods: [], p2pPods: [] }
            g[route + "Pods"] = list
            return g
        }
        function setOverlaySink(code, sink) { calls.push("overlay " + code + " " + (sink ? sink.objectName : "null")) }
        function subscribe(code) { calls.push("subscribe " + code) }
        function setVideoSink(code, sink) { calls.push("sink " + code) }
    }

    Item {
        id: windowVideo
        objectName: "windowVideo"
    }

    property var clients: []
    property var reports: []
    property var requests: []
    property int uidCounter: 0
    property real clock: 1000
    property int windowIdx: 0

    Component {
        id: sessionComponent
        PadSession {
            device: ({ padCode: "AC001", supplierType: 5 })
            observer: fakeObserver
            videoItem: root
            videoLevels: [{ key: "uhd", resolution: 15, fps: 1, bitrate: 3 }, { key: "hd", resolution: 12, fps: 8, bitrate: 1 },
                          { key: "sd", resolution: 10, fps: 8, bitrate: 15 }, { key: "smooth", resolution: 9, fps: 8, bitrate: 15 }]
            baseVideoLevel: 1
            windowIndex: function () { return root.windowIdx }
            createClient: function () {
                const c = clientComponent.createObject(root)
                root.clients.push(c)
                return c
            }
            sendCredentialRequest: function (supplierType, padCode, callable) {
                root.requests.push({ supplierType: supplierType, padCode: padCode, callable: callable })
            }
            report: function (id, params) { root.reports.push({ id: id, params: params }) }
            now: function () { return root.clock }
            newUid: function () { return "uid-" + (++root.uidCounter) }
            startParameters: function () { return { userId: "u", uuid: "m", idleExpireTime: 7200 } }
        }
    }

    function reply(request, json) {
        request.callable.success(JSON.stringify(json))
        request.callable.finish()
    }

    function reportsNamed(id, label) {
        return reports.filter(r => r.id === id && (label === undefined || r.params.label === label))
    }

    TestCase {
        name: "PadSession"

        function init() {
            root.clients = []
            root.reports = []
            root.requests = []
            root.uidCounter = 0
            root.windowIdx = 0
        }

        function make() { return createTemporaryObject(sessionComponent, root) }

        function test_only_the_latest_credential_reply_starts_a_session() {
            const s = make()
            s.reconnect()
            s.reconnect()
            compare(root.requests.length, 2)
            reply(root.requests[0], { code: 200, data: { token: "old" } })
            compare(root.clients.length, 0)
            reply(root.requests[1], { code: 200, data: { token: "new" } })
            compare(root.clients.length, 1)
            compare(root.clients[0].startMap.token, "new")
            compare(root.clients[0].calls, ["sink", "observer", "start"])
            compare(root.clients[0].startMap.padCode, "AC001")
            compare(root.clients[0].startMap.expireTime, 86400)
            compare(root.clients[0].startMap.level.key, "hd")
        }

        function test_relay_in_progress_starts_nothing() {
            const s = make()
            s.reconnect()
            reply(root.requests[0], { code: 200, data: { relayInProgress: true } })
            compare(root.clients.length, 0)
            verify(s.idleByRelay)
            verify(s.isIdle)
        }

        function test_failed_credentials_ask_for_the_connection_dialog_data() {
            return [
                { tag: "service message", json: { code: 500, msg: "云机未运行" }, message: "云机未运行" },
                { tag: "no token", json: { code: 200, data: {} }, message: "" },
            ]
        }
        function test_failed_credentials_ask_for_the_connection_dialog(data) {
            const s = make()
            const spy = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: 'connectionErrorRequested' }", root)
            spy.target = s
            s.reconnect()
            reply(root.requests[0], data.json)
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], data.message)
            compare(root.clients.length, 0)
        }

        function test_the_eleventh_window_starts_one_level_lower() {
            const s = make()
            root.windowIdx = 10
            s.start("t", 0)
            compare(s.windowVideoLevelIndex, 2)
            compare(root.clients[0].startMap.level.key, "sd")
            root.windowIdx = 35
            const t = make()
            t.start("t", 0)
            compare(t.windowVideoLevelIndex, 3)  // bounded by the last level
            // A chosen level is kept on reconnect.
            t.applyVideoLevelIndex(0)
            t.start("t", 0)
            compare(t.windowVideoLevelIndex, 0)
        }

        function test_a_stale_first_frame_is_ignored_and_success_is_reported_once() {
            const s = make()
            s.start("t", 0)
            const first = s.streamEventUid
            s.start("t", 0)
            s.loading = true
            fakeObserver.firstVideoFrameReceived(first, 2)
            verify(s.loading)
            compare(reportsNamed("phone_play", "success").length, 0)
            clock += 1200
            fakeObserver.firstVideoFrameReceived(s.streamEventUid, 2)
            fakeObserver.firstVideoFrameReceived(s.streamEventUid, 2)
            verify(!s.loading)
            verify(s.isConnect)
            const success = reportsNamed("phone_play", "success")
            compare(success.length, 1)
            compare(success[0].params.duration, 1200)
            compare(success[0].params.str5, "2")
            // The earlier client was stopped when the second attempt began.
            compare(root.clients[0].calls.slice(-3), ["sink null", "observer null", "stop"])
        }

        // A session whose media path goes silent shows the connecting state
        // over its last picture; back, it hides it; given up, the dialog of
        // how it gave up replaces it: the path's own (reconnect), the
        // session's error (a Vorn leg's exhausted rebuilds) or the room's (ByteRTC).
        function test_a_lost_path_is_shown_data() {
            return [
                { tag: "back", after: ["connected"], loading: false, dialog: "", connect: true },
                { tag: "back with a new picture", after: ["firstFrame"], loading: false, dialog: "", connect: true },
                { tag: "given up", after: ["closed"], loading: false, dialog: "connectionErrorRequested", connect: false },
                { tag: "given up by the session", after: ["error"], loading: false, dialog: "sessionErrorRequested",
                  connect: false },
                { tag: "given up by the room", after: ["roomError"], loading: false, dialog: "roomErrorRequested",
                  connect: false },
                { tag: "still lost", after: [], loading: true, dialog: "", connect: false },
            ]
        }
        function test_a_lost_path_is_shown(data) {
            const s = make()
            const spies = {}
            for (const name of ["connectionErrorRequested", "sessionErrorRequested", "roomErrorRequested"]) {
                spies[name] = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: '" + name + "' }", root)
                spies[name].target = s
            }
            s.start("t", 0)
            fakeObserver.firstVideoFrameReceived(s.streamEventUid, 2)
            verify(!s.loading)
            fakeObserver.disconnected()
            verify(s.loading, "a lost path shows the connecting state")
            verify(!s.isConnect)
            for (const step of data.after) {
                if (step === "connected") fakeObserver.connected()
                if (step === "firstFrame") fakeObserver.firstVideoFrameReceived(s.streamEventUid, 2)
                if (step === "closed") fakeObserver.closed()
                if (step === "error") fakeObserver.errorOccurred(-1, "vorn reconnect exhausted", s.streamEventUid, 4)
                if (step === "roomError") fakeObserver.roomErrorOccurred(-1002)
            }
            compare(s.loading, data.loading)
            for (const name in spies) compare(spies[name].count, name === data.dialog ? 1 : 0, name)
            compare(s.isConnect, data.connect)
        }

        function test_a_close_without_a_lost_path_asks_nothing() {
            const s = make()
            const spy = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: 'connectionErrorRequested' }", root)
            spy.target = s
            s.start("t", 0)
            fakeObserver.firstVideoFrameReceived(s.streamEventUid, 2)
            fakeObserver.closed()
            compare(spy.count, 0)
            s.isIdle = true
            fakeObserver.disconnected()
            verify(!s.loading, "an idle window stays on its idle overlay")
        }

        function test_errors_of_other_attempts_are_dropped() {
            const s = make()
            const spy = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: 'sessionErrorRequested' }", root)
            spy.target = s
            s.start("t", 0)
            fakeObserver.errorOccurred(7, "old", "another", 2)
            fakeObserver.errorOccurred(7, "no attempt", "", 0)
            compare(spy.count, 0)
            fakeObserver.errorOccurred(1026, "登录失效", s.streamEventUid, 2)
            compare(spy.count, 1)
            compare(reportsNamed("phone_play", "failed")[0].params.str1, 1026)
        }

        function test_latency_colours_and_one_red_report() {
            const s = make()
            s.start("t", 0)
            fakeObserver.networkQualityChanged('{"rtt":40,"lossRate":0}')
            compare(s.latencyText, "40ms")
            compare(s.delayLevel, 0)
            fakeObserver.networkQualityChanged('{"rtt":95,"lossRate":0}')
            compare(s.delayLevel, 1)
            fakeObserver.networkQualityChanged('{"rtt":150,"lossRate":0}')
            compare(s.delayLevel, 2)
            fakeObserver.networkQualityChanged('{"rtt":160,"lossRate":0}')
            fakeObserver.networkQualityChanged('not json')
            compare(s.latencyText, "160ms")
            compare(reportsNamed("phone_delay_ge_150").length, 1)
        }

        function test_stop_is_reported_once_and_detaches_the_client() {
            const s = make()
            s.start("t", 0)
            s.stop()
            compare(root.clients[0].calls.slice(-3), ["sink null", "observer null", "stop"])
            verify(s.client === null)
            compare(reportsNamed("phone_play_stop").length, 1)
        }

        function borrowingSession() {
            gridVideo.calls = []
            gridVideo.legs = ["AC001"]
            gridVideo.route = "vorn"
            const s = make()
            s.device = { padCode: "AC001", supplierType: 5, batchVideo: gridVideo }
            s.videoItem = windowVideo
            return s
        }

        function test_the_grid_leg_shows_at_once_and_goes_back_at_the_first_own_picture() {
            const s = borrowingSession()
            s.reconnect()
            verify(s.loading)
            reply(root.requests[0], { code: 200, data: { token: "t" } })
            compare(gridVideo.calls, ["overlay AC001 windowVideo", "subscribe AC001"])
            verify(s.batchLegBorrowed)
            fakeObserver.firstVideoFrameReceived("uid-0", 4)
            verify(s.batchLegBorrowed, "a stale first picture keeps the grid's leg")
            verify(s.loading, "the connecting state lasts until the session's own picture")
            fakeObserver.firstVideoFrameReceived(s.streamEventUid, 4)
            verify(!s.batchLegBorrowed)
            verify(!s.loading)
            // The tile's own sink is never touched.
            compare(gridVideo.calls, ["overlay AC001 windowVideo", "subscribe AC001", "overlay AC001 null"])
            s.stop()
            compare(gridVideo.calls.length, 3)
        }

        function test_only_a_leg_that_takes_a_second_sink_is_borrowed_data() {
            return [
                { tag: "no leg for the phone", legs: [], route: "vorn", borrowed: false },
                { tag: "a room leg", legs: ["AC001"], route: "byte", borrowed: false },
                { tag: "a cloud-rendering leg", legs: ["AC001"], route: "velk", borrowed: false },
                { tag: "a peer-to-peer leg", legs: ["AC001"], route: "p2p", borrowed: true },
            ]
        }
        function test_only_a_leg_that_takes_a_second_sink_is_borrowed(data) {
            const s = borrowingSession()
            gridVideo.legs = data.legs
            gridVideo.route = data.route
            s.start("t", 0)
            compare(s.batchLegBorrowed, data.borrowed)
            s.stop()
            compare(gridVideo.calls, data.borrowed ? ["overlay AC001 windowVideo", "subscribe AC001", "overlay AC001 null"] : [])
        }

        function test_stopping_and_a_new_attempt_return_the_leg_once() {
            const s = borrowingSession()
            s.start("t", 0)
            s.start("t2", 0)
            compare(gridVideo.calls, ["overlay AC001 windowVideo", "subscribe AC001", "overlay AC001 null",
                                      "overlay AC001 windowVideo", "subscribe AC001"])
            s.stop()
            s.stop()
            compare(gridVideo.calls.slice(5), ["overlay AC001 null"])
        }

        function test_a_closing_window_starts_nothing() {
            const s = make()
            s.reconnect()
            s.closing = true
            reply(root.requests[0], { code: 200, data: { token: "t" } })
            compare(root.clients.length, 0)
            s.reconnect()
            compare(root.requests.length, 1)
        }
    }
}
