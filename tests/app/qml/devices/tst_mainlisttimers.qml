import QtQuick
import QtTest
import "../../../../app/qml"

Item {
    id: root

    // A loader stand-in that counts list requests.
    Component {
        id: loaderComponent
        QtObject {
            property bool isShuttingDown: false
            property bool listRefreshInFlight: false
            property int requests: 0
            function reqRefreshList() { requests++ }
        }
    }
    Component { id: timersComponent; MainListTimers {} }

    TestCase {
        name: "MainListTimers"

        function make(props) {
            const loader = createTemporaryObject(loaderComponent, root)
            const t = createTemporaryObject(timersComponent, root, Object.assign({ loader: loader }, props || {}))
            return t
        }

        // Ticks 0, 5, 10 ask for the list; the others refresh screenshots on every k-th tick,
        // k = max(1, round(refreshInterval / 5)).
        function test_refreshTicks_data() {
            return [
                { tag: "10 s", interval: 10, shots: [1, 3, 7, 9] },
                { tag: "12 s", interval: 12, shots: [1, 3, 7, 9] },
                { tag: "3 s", interval: 3, shots: [1, 2, 3, 4, 6, 7, 8, 9] }
            ]
        }
        function test_refreshTicks(data) {
            const t = make({ listTickMs: 100000, screenshotMode: true, refreshInterval: data.interval })
            const shots = []
            t.screenshotsDue.connect(() => shots.push(t.refreshCount - 1))
            for (let i = 0; i < 11; ++i) t.tick()
            compare(t.loader.requests, 3)
            compare(shots, data.shots)
        }

        function test_everyFifthTickRefreshesTheList() {
            const t = make({ listTickMs: 100000, screenshotMode: false })
            let shots = 0
            t.screenshotsDue.connect(() => shots++)
            for (let i = 0; i < 11; ++i) t.tick()
            compare(t.loader.requests, 3)
            compare(shots, 0, "no screenshots in stream mode")
            t.loader.listRefreshInFlight = true
            for (let i = 0; i < 5; ++i) t.tick()
            compare(t.loader.requests, 3, "no second request while one is in flight")
        }

        function test_theListTimerRunsAndStopsOnShutdown() {
            const t = make({ listTickMs: 20 })
            tryVerify(() => t.loader.requests >= 2)
            t.loader.isShuttingDown = true
            verify(!t.phoneListTimer.running)
            const before = t.refreshCount
            t.tick()
            compare(t.refreshCount, before)
        }

        function test_displayTickCountsWhileShown() {
            const t = make({ displayTickMs: 20 })
            tryVerify(() => t.displayTimeTick >= 2)
            t.active = false
            verify(!t.displayTimeTimer.running)
            t.active = true
            verify(t.displayTimeTimer.running)
            t.loader.isShuttingDown = true
            verify(!t.displayTimeTimer.running)
        }

        function test_streamTimerFiresOnceUnlessShuttingDown() {
            const t = make({ streamDelayMs: 10, listTickMs: 100000 })
            let due = 0
            t.streamsDue.connect(() => due++)
            t.streamTimer.restart()
            t.streamTimer.restart()
            tryCompare(t.streamTimer, "running", false)
            compare(due, 1)
            t.loader.isShuttingDown = true
            t.streamTimer.restart()
            tryCompare(t.streamTimer, "running", false)
            compare(due, 1)
        }
    }
}
