import QtQuick
import QtTest
import Bench
import "../../../app/qml"
import "../../../tests/app/qml/devices/DeviceFixtures.js" as Fx

// What a user feels of a list load: the device page with its views, 10,000 devices in 500
// groups, the first list into empty models and a refresh in which one device changed. Prints
// the longest gap of the interface thread (between two ticks of a 1 ms timer), the most
// processor time the thread spent in one gap (what a loaded machine does not lengthen) and the
// longest frame interval, per tab, over several runs. Goal: no dropped frame at 60 Hz (at most 17 ms).
Item {
    id: root
    width: 1400
    height: 860

    QtObject {
        id: fakeSettings
        property var values: ({})
        function save(key, value) { const v = values; v[key] = value; values = v }
        function get(key, fallback) { return values.hasOwnProperty(key) ? values[key] : fallback }
    }

    // Interface-thread probe: a precise timer that wants to run every millisecond.
    LoopGapProbe {
        id: gapProbe
    }
    // What is measured runs in a plain event loop, as in the program: the test's own waits
    // sleep between batches of events.
    EventLoopRunner {
        id: loop
    }
    // Frame probe: runs on every animation tick of the window.
    FrameAnimation {
        id: frameProbe
        property real last: 0
        property real longest: 0
        property int frames: 0
        running: false
        function begin() { last = 0; longest = 0; frames = 0; running = true }
        onTriggered: {
            const t = Date.now()
            if (last > 0) longest = Math.max(longest, t - last)
            last = t
            frames++
        }
    }
    Rectangle {
        // Keeps frames coming while the probes run.
        width: 10; height: 10; color: "red"
        RotationAnimation on rotation { from: 0; to: 360; duration: 1000; loops: Animation.Infinite; running: frameProbe.running }
    }

    Component {
        id: pageComponent
        Item {
            anchors.fill: parent
            property alias loader: loader
            property alias page: page
            DeviceListLoader {
                id: loader
                property var sent: []
                settings: fakeSettings
                sendRequest: function (url, callable) { sent.push({ url: url, callable: callable }) }
                sendJson: function (url, callable) {}
            }
            DevicePage {
                id: page
                anchors.fill: parent
                loader: loader
                settings: fakeSettings
                report: function () {}
            }
        }
    }

    TestCase {
        name: "DevicePageBench"
        when: windowShown

        SignalSpy { id: applied; signalName: "listApplied" }

        // One refresh, measured from the reply's arrival until the list is applied and 300 ms more.
        function refresh(h, text) {
            applied.clear()
            h.loader.reqRefreshList()
            const req = h.loader.sent[h.loader.sent.length - 1]
            gapProbe.begin(17, 1)
            frameProbe.begin()
            req.callable.success(text)
            req.callable.finish()
            if (applied.count === 0) loop.runUntil(h.loader, "listApplied", 60000)
            compare(applied.count, 1, "the list was applied")
            loop.run(300)
            gapProbe.end()
            frameProbe.running = false
            return { gap: gapProbe.longestMs, cpu: gapProbe.longestCpuMs, frame: frameProbe.longest }
        }

        // The same probes over 300 ms without a refresh: what rendering alone costs here.
        function idle() {
            gapProbe.begin(17, 1)
            frameProbe.begin()
            loop.run(300)
            gapProbe.end()
            frameProbe.running = false
            return { gap: gapProbe.longestMs, cpu: gapProbe.longestCpuMs, frame: frameProbe.longest }
        }

        function median(values) {
            const s = values.slice().sort((a, b) => a - b)
            return s[Math.floor(s.length / 2)]
        }

        function spread(values) {
            return "min " + Math.min(...values) + " / median " + median(values) + " / max " + Math.max(...values)
        }

        // Each run's figure, in the order of the runs.
        function each(values) {
            return values.join(", ")
        }

        function test_firstLoad_data() {
            return [{ tag: "group tab", tab: 2 }, { tag: "all-devices tab", tab: 0 }]
        }

        // The first list into empty models, on a fresh page each run.
        function test_firstLoad(data) {
            const text = replyFactory.generated(10000, 500, 0)
            const gaps = []
            const cpus = []
            const frames = []
            for (let i = 0; i < 10; ++i) {
                Fx.resetModels({ proxyModel, baseModel, treeModel, authTreeModel, treeProxyModel, selectedListModel })
                fakeSettings.values = {}
                const h = createTemporaryObject(pageComponent, root)
                applied.target = h.loader
                h.page.sidePanel.selectTab(data.tab)
                wait(200)
                const m = refresh(h, text)
                compare(baseModel.size(), 10000)
                gaps.push(m.gap)
                cpus.push(m.cpu)
                frames.push(m.frame)
                h.destroy()
                wait(100)
            }
            console.warn("device page, first load of 10000 devices in 500 groups (" + data.tag + "): "
                         + "longest interface-thread gap " + spread(gaps) + " ms, the most processor time the thread "
                         + "spent in one gap " + spread(cpus) + " ms, longest frame interval "
                         + spread(frames) + " ms over " + gaps.length + " loads; gap of each load " + each(gaps)
                         + " ms, its processor time " + each(cpus) + " ms")
        }

        function test_oneDeviceRefresh_data() {
            return [{ tag: "group tab", tab: 2 }, { tag: "all-devices tab", tab: 0 }]
        }

        function test_oneDeviceRefresh(data) {
            Fx.resetModels({ proxyModel, baseModel, treeModel, authTreeModel, treeProxyModel, selectedListModel })
            fakeSettings.values = {}
            const h = createTemporaryObject(pageComponent, root)
            applied.target = h.loader
            const side = h.page.sidePanel
            side.selectTab(data.tab)
            const replies = [replyFactory.generated(10000, 500, 0), replyFactory.generated(10000, 500, 1)]
            refresh(h, replies[0])
            if (data.tab === 2) {
                const ids = treeProxyModel.rootGroupIds()
                for (const i of [0, 2, 5]) side.markGroupExpanded("group", ids[i], true)
                side.restoreVisibleTreeExpansion()
            }
            wait(500)
            const gaps = []
            const cpus = []
            const frames = []
            const idleGaps = []
            const idleCpus = []
            for (let i = 1; i <= 6; ++i) {
                const m = refresh(h, replies[i % 2])
                gaps.push(m.gap)
                cpus.push(m.cpu)
                frames.push(m.frame)
                const quiet = idle()
                idleGaps.push(quiet.gap)
                idleCpus.push(quiet.cpu)
            }
            console.warn("device page, one-device refresh of 10000 devices in 500 groups (" + data.tag + "): "
                         + "longest interface-thread gap " + spread(gaps) + " ms, the most processor time the thread "
                         + "spent in one gap " + spread(cpus) + " ms, longest frame interval " + spread(frames)
                         + " ms over " + gaps.length + " refreshes (gap of each " + each(gaps) + " ms, processor time "
                         + each(cpus) + " ms); without a refresh the longest gap is "
                         + median(idleGaps) + " ms (median; processor time " + median(idleCpus) + " ms)")
        }
    }
}
