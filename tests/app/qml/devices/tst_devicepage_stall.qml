import QtQuick
import QtTest
import "../../../../app/qml"
import "DeviceFixtures.js" as Fx

// How long the user-interface thread stalls while a refresh of 10,000 devices in 500
// groups, one of them changed, is applied. The figure is printed, not asserted: timing
// goals belong to the benchmarks.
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

    // Frame-interval probe: runs on every animation tick of the window.
    FrameAnimation {
        id: probe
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
        // Keeps frames coming while the probe runs.
        width: 10; height: 10; color: "red"
        RotationAnimation on rotation { from: 0; to: 360; duration: 1000; loops: Animation.Infinite; running: probe.running }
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
        name: "DevicePageStall"
        when: windowShown

        SignalSpy { id: applied; signalName: "listApplied" }

        function refresh(h, text) {
            applied.clear()
            h.loader.reqRefreshList()
            const req = h.loader.sent[h.loader.sent.length - 1]
            probe.begin()
            req.callable.success(text)
            req.callable.finish()
            tryCompare(applied, "count", 1, 30000)
            wait(300)
            probe.running = false
            return probe.longest
        }

        function expandedGroups(tree) {
            let n = 0
            for (let r = 0; r < tree.rows; ++r) {
                if (tree.depth(r) === 0 && tree.isExpanded(r)) n++
            }
            return n
        }

        function test_refreshOfTenThousandDevices_data() {
            return [{ tag: "group tab", tab: 2 }, { tag: "all-devices tab", tab: 0 }]
        }

        function test_refreshOfTenThousandDevices(data) {
            Fx.resetModels({ proxyModel, baseModel, treeModel, authTreeModel, treeProxyModel, selectedListModel })
            fakeSettings.values = {}
            const h = createTemporaryObject(pageComponent, root)
            applied.target = h.loader
            const side = h.page.sidePanel
            side.selectTab(data.tab)
            const first = replyFactory.generated(10000, 500, 0)
            const second = replyFactory.generated(10000, 500, 1)
            const initial = refresh(h, first)
            compare(baseModel.size(), 10000)
            compare(treeProxyModel.rootGroupIds().length, 500)
            if (data.tab === 2) {
                const ids = treeProxyModel.rootGroupIds()
                treeModel.checkGroup(ids[0], true)
                for (const i of [0, 2, 5]) side.markGroupExpanded("group", ids[i], true)
                side.restoreVisibleTreeExpansion()
                const tree = findChild(side, "groupTree")
                tryVerify(() => expandedGroups(tree) === 3)
            }
            wait(200)
            const stall = refresh(h, second)
            console.warn("device refresh stall (" + data.tag + "): longest frame interval " + stall
                         + " ms over " + probe.frames + " frames; first load " + initial + " ms")
            verify(probe.frames > 2, "the probe saw frames")
            compare(baseModel.get("AC000000", "padName"), "Phone 0 rev 1")
            if (data.tab === 2) {
                const tree = findChild(side, "groupTree")
                wait(50)
                compare(expandedGroups(tree), 3, "expanded groups stay expanded")
            }
        }
    }
}
