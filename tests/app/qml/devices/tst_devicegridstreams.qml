import QtQuick
import QtTest
import "../../../../app/qml"
import "DeviceFixtures.js" as Fx

Item {
    id: root

    QtObject {
        id: fakeSettings
        property var values: ({})
        function save(key, value) { const v = values; v[key] = value; values = v }
        function get(key, fallback) { return values.hasOwnProperty(key) ? values[key] : fallback }
    }
    QtObject {
        id: fakeVideo
        property var calls: []
        function setVideoSink(code, sink) { calls.push("sink " + code + " " + sink) }
        function unsubscribe(code) { calls.push("unsubscribe " + code) }
        function stop(code) { calls.push("stop " + code) }
    }

    Component {
        id: pairComponent
        Item {
            property alias loader: loader
            property alias streams: streams
            DeviceListLoader {
                id: loader
                settings: fakeSettings
                sendRequest: function (url, callable) {}
                sendJson: function (url, callable) {}
                onCorvaneTokenRequestDue: streams.requestSessionToken()
            }
            DeviceGridStreams { id: streams; loader: loader }
        }
    }

    TestCase {
        name: "DeviceGridStreams"

        SignalSpy { id: timerSpy; signalName: "streamTimerRestartRequested" }
        SignalSpy { id: tilesSpy; signalName: "visibleTilesRecomputeRequested" }

        function make() {
            Fx.resetModels({ proxyModel, baseModel, treeModel, authTreeModel, treeProxyModel, selectedListModel })
            fakeSettings.values = {}
            fakeVideo.calls = []
            const p = createTemporaryObject(pairComponent, root)
            for (const spy of [timerSpy, tilesSpy]) {
                spy.clear()
                spy.target = p.streams
            }
            return p
        }

        // Without a streaming side the cycle ends: nothing stays in flight or pending.
        function test_aTokenCycleEnds() {
            const p = make()
            p.loader.requestRtcCredentials(["A"])
            verify(p.loader.tokenRefreshPending)
            tryVerify(() => !p.loader.tokenRefreshDebounceTimer.running)
            verify(!p.loader.tokenRefreshInFlight)
            verify(!p.loader.tokenRefreshPending)
            compare(p.loader.batchRestartRequiredPods.size, 0)
            p.loader.requestRtcCredentials([])
            tryVerify(() => !p.loader.tokenRefreshDebounceTimer.running)
            verify(!p.loader.tokenRefreshInFlight, "a second cycle is not held back")
        }

        function test_changedRoutesRestartTheirLegs() {
            const p = make()
            baseModel.populateData([Fx.pad("A", 1), Fx.pad("B", 2)])
            p.streams.restartChangedRtcRoutes(["A"])
            compare(fakeVideo.calls, [], "nothing without a batch video")
            p.streams.batchVideo = fakeVideo
            p.loader.batchStartPendingPods.add("A")
            p.streams.restartChangedRtcRoutes(["A"])
            compare(fakeVideo.calls, ["sink A null", "unsubscribe A", "stop A"])
            verify(!p.loader.batchStartPendingPods.has("A"))
            verify(p.loader.batchRestartRequiredPods.has("A"))
            compare(baseModel.get("A", "refresh"), true)
            compare(timerSpy.count, 1)
            compare(tilesSpy.count, 1)
            p.streams.isShuttingDown = true
            p.streams.restartChangedRtcRoutes(["B"])
            compare(fakeVideo.calls.length, 3, "nothing while shutting down")
        }
    }
}
