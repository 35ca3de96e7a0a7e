import QtQuick
import QtTest
import "../../../../app/qml"
import "../../../../app/qml/DeviceView.js" as View

Item {
    id: root
    width: 800
    height: 600

    Component { id: badgeComponent; DeviceModelBadge {} }
    Component { id: swapComponent; ReplaceConfirmDialog {} }
    Component {
        id: holderComponent
        DeviceLinkRequest {
            property var started: []
            start: function (params, reply) { started.push(reply) }
        }
    }

    TestCase {
        name: "SmallWidgets"
        when: windowShown

        SignalSpy { id: confirmedSpy; signalName: "confirmed" }

        function test_badgeLabelAndSize() {
            const b = createTemporaryObject(badgeComponent, root, { displayName: "", configName: "Pixel" })
            compare(b.label, "Pixel")
            verify(b.implicitWidth > 0)
            b.configName = ""
            compare(b.implicitWidth, 0)
            compare(b.implicitHeight, 0)
        }

        function test_badgeElidesLongLabel() {
            const b = createTemporaryObject(badgeComponent, root, {
                displayName: "An extremely long model name that never fits", availableWidth: 90 })
            compare(b.labelLimit, 56)
            compare(findChild(b, "badgeLabel").width, 56)
            verify(b.implicitWidth <= 90)
        }

        function test_swapConfirmationResetsChoice() {
            const d = createTemporaryObject(swapComponent, root)
            confirmedSpy.target = d
            d.openForEquipment(42)
            d.keepLangTimezone = false
            d.close()
            d.openForEquipment(43)
            verify(d.keepLangTimezone)
            d.positiveClicked()
            compare(confirmedSpy.count, 1)
            compare(confirmedSpy.signalArguments[0][0], 43)
            compare(confirmedSpy.signalArguments[0][1], true)
        }

        function test_secondSendDetachesFirst() {
            const h = createTemporaryObject(holderComponent, root)
            const calls = []
            h.send(null, (json, err) => calls.push(["first", json, err]))
            const first = h.started[0]
            h.send(null, (json, err) => calls.push(["second", json, err]))
            const second = h.started[1]
            verify(h.busy)
            first.success(JSON.stringify({ code: 200 }))
            first.finish()
            compare(calls.length, 0)
            second.success("not json")
            second.finish()
            compare(calls.length, 1)
            compare(calls[0][0], "second")
            compare(calls[0][1], null)
            verify(!h.busy)
            h.send(null, (json, err) => calls.push(["third", json, err]))
            const third = h.started[2]
            third.error(500, "boom", "")
            third.finish()
            compare(calls[1][2], "boom")
        }

        function test_viewSizes_data() {
            return [
                { tag: "small", size: 0, scale: 100, want: [78, 139] },
                { tag: "extra large", size: 3, scale: 100, want: [286, 512] },
                { tag: "custom 50", size: 4, scale: 50, want: [98, 175] },
                { tag: "custom clamped", size: 4, scale: 900, want: [390, 698] },
                { tag: "custom not a number", size: 4, scale: "x", want: [195, 349] },
                { tag: "other", size: 9, scale: 100, want: [195, 349] }
            ]
        }

        function test_viewSizes(data) {
            const s = View.getViewSize(data.size, data.scale)
            compare([s.width, s.height], data.want)
        }

        // The start-up report names the stored size; nothing else is read for it.
        function test_homeStyleReport_data() {
            return [
                { tag: "defaults", stored: {}, report: { label: "stream", str1: "vertical", str2: "big" } },
                { tag: "small landscape", stored: { viewSize: 0, viewDirection: 270 },
                  report: { label: "stream", str1: "horizontal", str2: "small" } },
                { tag: "custom", stored: { viewSize: 4, tileSize: 1 }, report: { label: "stream", str1: "vertical", str2: "custom" } },
                { tag: "extra large", stored: { viewSize: "3" }, report: { label: "stream", str1: "vertical", str2: "super" } }
            ]
        }
        function test_homeStyleReport(data) {
            compare(View.homeStyleReport((key, def) => data.stored.hasOwnProperty(key) ? data.stored[key] : def), data.report)
        }

        function test_customLandscapeFitsGrid() {
            const s = View.cardSize(4, 200, 270, 500, 10)
            verify(s.width <= 500 - 10 - 16)
            compare(s.width, 474)
        }

        function test_texts() {
            compare(View.stateBadgeText(2, 100, c => "x"), "已关机")
            compare(View.stateBadgeText(5, 7, c => "x"), "未知状态(5/7)")
            compare(View.tileStatusText(1, 100, {}, { "100": "正常" }), "未知状态(1/100)")
            compare(View.tileStatusText(1, 102, {}, { "102": "重启中" }), "重启中")
            compare(View.tileStatusText(1, 102, { "102": "服务" }, { "102": "重启中" }), "服务")
            verify(View.isNew(Date.now() - 1000, Date.now()))
            verify(!View.isNew(undefined, Date.now()))
            compare(View.batchSearchIds(" a \r\n\r\nb\rc\n  "), ["a", "b", "c"])
            verify(View.canOpenWindow(1, 101))
            verify(!View.canOpenWindow(2, 100))
            verify(!View.intersects({ x: 0, y: 0, width: 10, height: 10 }, { x: 10, y: 0, width: 5, height: 5 }))
            compare(View.viewSizeReportValue(7), "big")
            compare(View.normaliseScale(39.6), 40)
        }
    }
}
