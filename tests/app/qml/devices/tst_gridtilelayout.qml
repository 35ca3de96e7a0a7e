import QtQuick
import QtTest
import "../../../../app/qml"
import "DeviceFixtures.js" as Fx

Item {
    id: root
    width: 900
    height: 600

    Component {
        id: gridComponent
        GridTileLayout {
            property var posts: []
            width: 500
            height: 500
            cardWidth: 100
            cardHeight: 150
            now: () => 1700000000123
            sendJson: function (url, body, callable) { posts.push({ url: url, body: body, callable: callable }) }
        }
    }

    TestCase {
        name: "GridTileLayout"
        when: windowShown

        SignalSpy { id: visibleSpy; signalName: "visibleItemsChanged" }

        function make(count, props, padExtra) {
            Fx.resetModels({ proxyModel, baseModel, treeModel, authTreeModel, treeProxyModel, selectedListModel })
            const pads = []
            for (let i = 1; i <= count; ++i) pads.push(Fx.pad("G" + String(i).padStart(3, "0"), i, padExtra ? padExtra(i) : {}))
            baseModel.populateData(pads)
            const g = createTemporaryObject(gridComponent, root, props || {})
            visibleSpy.clear()
            visibleSpy.target = g
            tryVerify(() => g.getVisibleItems().length > 0)
            tryVerify(() => !g.viewDebounce.running)
            visibleSpy.clear()
            return g
        }

        function test_scrollingEmitsOnceAfterItStops() {
            const g = make(200)
            let lastScrollAt = 0
            for (let i = 1; i <= 6; ++i) {
                g.scrollToOffset(i * 40)
                lastScrollAt = Date.now()
                wait(10)
                // A loaded machine may stretch the pause past the debounce; only a short one proves it.
                if (Date.now() - lastScrollAt < 100) compare(visibleSpy.count, 0, "nothing while the view moves")
                visibleSpy.clear()
            }
            tryCompare(visibleSpy, "count", 1)
            verify(Date.now() - lastScrollAt >= 120, "not before 120 ms after the last change")
            const items = visibleSpy.signalArguments[0][0]
            compare(items, g.getVisibleItems())
            verify(items.indexOf("G001") < 0, "the first row scrolled out")
        }

        function test_partlyVisibleTilesCount() {
            const g = make(40)
            // Cells are 110 x 200: the 484-pixel view shows two full rows and a part of the third.
            const rows = new Set(g.getVisibleItems().map(c => Math.floor((Number(c.slice(1)) - 1) / 4)))
            compare(Array.from(rows).sort(), [0, 1, 2])
            verify(g.getItemByPadCode("G001") !== null)
            compare(g.getItemByPadCode("nope"), null)
        }

        function test_statusPanel_data() {
            return [
                { tag: "running", status: 1, cvm: 100, video: true },
                { tag: "screenshotting", status: 1, cvm: 101, video: true },
                { tag: "restarting", status: 1, cvm: 102, video: false },
                { tag: "switched off", status: 2, cvm: 100, video: false }
            ]
        }
        function test_statusPanel(data) {
            const g = make(2, {}, i => i === 1 ? { status: data.status, cvmStatus: data.cvm } : {})
            compare(g.getItemByPadCode("G001").visible, data.video)
            compare(g.getItemByPadCode("G002").visible, true)
        }

        // A tile's state text and NEW mark say what they show, and hold nothing while hidden.
        function test_stateTextAndNewMark_data() {
            return [
                { tag: "running and new", extra: {}, eventSync: false, state: "", mark: "NEW" },
                { tag: "switched off", extra: { status: 2 }, eventSync: false, state: "已关机", mark: "NEW" },
                { tag: "expired", extra: { signExpirationTimeTamp: 1000 }, eventSync: false, state: "云机已过期", mark: "NEW" },
                { tag: "created days ago", extra: { createTime: 1600000000000 }, eventSync: false, state: "", mark: "" },
                { tag: "during event sync", extra: {}, eventSync: true, state: "", mark: "" }
            ]
        }
        function test_stateTextAndNewMark(data) {
            const g = make(1, { eventSync: data.eventSync }, i => data.extra)
            const state = findChild(g, "tileStatus_G001")
            const mark = findChild(g, "tileNew_G001")
            compare(state.text, data.state, "the state text")
            compare(state.visible, data.state !== "", "the state panel shown")
            compare(mark.text, data.mark, "the NEW mark")
            compare(mark.visible, data.mark !== "", "the NEW mark shown")
            if (data.state !== "") return
            // A phone that stops running shows its state at once.
            verify(baseModel.updateDeviceData("G001", { status: 2 }), "the phone switched off")
            compare(state.visible, true, "the panel of a phone switched off shown")
            compare(state.text, "已关机", "with its state")
        }

        SignalSpy { id: openSpy; signalName: "openWindowRequested" }

        // A left click on a tile's picture.
        function test_tileClick_data() {
            return [
                { tag: "running", extra: {}, opens: true, error: "" },
                { tag: "screenshotting", extra: { cvmStatus: 101 }, opens: true, error: "" },
                { tag: "restarting", extra: { cvmStatus: 102 }, opens: false, error: "" },
                { tag: "switched off", extra: { status: 2 }, opens: false, error: "" },
                { tag: "expired", extra: { signExpirationTimeTamp: 1000 }, opens: false, error: "云机已过期" }
            ]
        }
        function test_tileClick(data) {
            const errors = []
            const g = make(2, { showError: text => errors.push(text) }, i => i === 1 ? data.extra : {})
            openSpy.clear()
            openSpy.target = g
            const tile = findChild(g, "tileMouse_G001")
            mouseClick(tile, tile.width / 2, tile.height / 2)
            compare(openSpy.count, data.opens ? 1 : 0, "phone windows asked for by one click")
            if (data.opens) compare(openSpy.signalArguments[0][0].padCode, "G001")
            compare(errors, data.error ? [data.error] : [], "errors shown")
        }

        SignalSpy { id: restoreSpy; signalName: "restoreDeviceRequested" }
        SignalSpy { id: deleteSpy; signalName: "deleteExpiredDeviceRequested" }

        // The status panel's buttons, and a click on them that opens nothing.
        function test_statusPanelButtons_data() {
            return [
                { tag: "running", extra: {}, restore: false, remove: false },
                { tag: "restorable", extra: { cvmStatus: 122 }, restore: true, remove: false },
                { tag: "expired", extra: { signExpirationTimeTamp: 1000 }, restore: false, remove: true }
            ]
        }
        function test_statusPanelButtons(data) {
            const g = make(2, { showError: text => {} }, i => i === 1 ? data.extra : {})
            for (const spy of [openSpy, restoreSpy, deleteSpy]) {
                spy.clear()
                spy.target = g
            }
            // A button the tile does not show is not made.
            const restore = findChild(g, "tileRestore_G001")
            const remove = findChild(g, "tileDelete_G001")
            compare(!!restore && restore.visible, data.restore, "the restore button shown")
            compare(!!remove && remove.visible, data.remove, "the delete button shown")
            for (const button of [restore, remove]) if (button && button.visible) mouseClick(button)
            compare(restoreSpy.count, data.restore ? 1 : 0, "restore requests")
            compare(deleteSpy.count, data.remove ? 1 : 0, "delete requests")
            if (data.restore) compare(restoreSpy.signalArguments[0][0], 1)
            if (data.remove) compare(deleteSpy.signalArguments[0][0], 1)
            if (data.restore || data.remove) compare(openSpy.count, 0, "a button click opens no phone window")
        }

        // The name row ticks its device unless event sync runs.
        function test_nameRowClick_data() {
            return [
                { tag: "ticks", eventSync: false, checked: true, errors: [] },
                { tag: "during event sync", eventSync: true, checked: false, errors: ["正在同步操作中，请先关闭同步操作"] }
            ]
        }
        function test_nameRowClick(data) {
            const errors = []
            const g = make(2, { showError: text => errors.push(text), eventSync: data.eventSync })
            const row = findChild(g, "tileName_G001")
            mouseClick(row, row.width - 4, row.height / 2)
            compare(!!proxyModel.get("G001", "checked"), data.checked, "G001 ticked after a click on its name row")
            compare(findChild(g, "tileNameBox_G001").checked, data.checked, "the check box follows the record")
            compare(errors, data.errors, "errors shown")
            compare(!!proxyModel.get("G002", "checked"), false, "the other tile stays unticked")
            // During event sync the grid takes no other click either.
            openSpy.clear()
            openSpy.target = g
            const picture = findChild(g, "tileMouse_G002")
            mouseClick(picture, picture.width / 2, picture.height / 2)
            compare(openSpy.count, data.eventSync ? 0 : 1, "phone windows asked for by a click on a picture")
            compare(errors, data.errors, "a click on a picture shows no error")
        }

        function test_countryChip_data() {
            return [
                { tag: "shown", eventSync: false, country: "SG", shown: true },
                { tag: "hidden during event sync", eventSync: true, country: "SG", shown: false },
                { tag: "no country", eventSync: false, country: "", shown: false }
            ]
        }
        function test_countryChip(data) {
            const g = make(1, { eventSync: data.eventSync }, i => ({ countryCode: data.country }))
            const chip = findChild(g, "tileCountry_G001")
            compare(chip.visible, data.shown, "the country chip shown")
            if (data.shown) compare(chip.children[0].text, data.country)
        }

        function test_nameShowsMarkColourAndRemark() {
            const g = make(2, {}, i => i === 1 ? { markColor: "#e53935", markRemark: "spare phone" } : {})
            const box = findChild(g, "tileNameBox_G001")
            compare(box.text, "Phone 1")
            compare(String(box.textColor), "#e53935", "the name takes the mark colour")
            verify(String(findChild(g, "tileNameBox_G002").textColor) !== "#e53935", "an unmarked name keeps the text colour")
            const row = findChild(g, "tileName_G001")
            compare(row.remark, "spare phone")
            mouseMove(row, row.width / 2, row.height / 2)
            tryVerify(() => row.remarkTip && row.remarkTip.visible, 5000, "the remark shows while the pointer is over the name")
            compare(row.remarkTip.text, "spare phone")
            mouseMove(g, g.width - 2, g.height - 2)
            tryVerify(() => !row.remarkTip, 5000, "and goes when it leaves")
            const plain = findChild(g, "tileName_G002")
            mouseMove(plain, plain.width / 2, plain.height / 2)
            tryVerify(() => plain.hovered)
            compare(plain.remarkTip, null, "no remark, no tool tip")
        }

        function test_screenshotRequestAndStampedAddresses() {
            const g = make(6, { viewModeType: "screenshot" }, i => i === 2 ? { cvmStatus: 102 } : {})
            g.updateScreenshotImage()
            compare(g.posts.length, 1)
            const post = g.posts[0]
            verify(post.url.endsWith("/padManage/padScreenshotsNew"))
            compare(post.body.padCodes, ["G001", "G003", "G004", "G005", "G006"])
            compare(post.body.definition, 60)
            compare(post.body.resolutionWidth, 288)
            compare(post.body.resolutionHeight, 512)
            compare(post.body.broadcast, false)
            compare(post.body.rotation, 0)
            post.callable.success(JSON.stringify({ code: 200, data: [
                { padCode: "G001", accessUrl: "http://127.0.0.1:9/s/G001.png" },
                { padCode: "G003", accessUrl: "http://127.0.0.1:9/s/G003.png?format=png" }] }))
            const shot = id => findChild(g, "tileShot_" + id)
            compare(String(shot("G001").imageUrl), "http://127.0.0.1:9/s/G001.png?t=1700000000123")
            compare(String(shot("G003").imageUrl), "http://127.0.0.1:9/s/G003.png?format=png&t=1700000000123")
            g.reqScreenshotList([])
            compare(g.posts.length, 1, "an empty list asks nothing")
        }

        function test_streamModeFetchesNoScreenshots() {
            const g = make(2, {}, i => ({ screenshotLink: "http://127.0.0.1:9/s.png" }))
            compare(String(findChild(g, "tileShot_G001").imageUrl), "")
            g.updateScreenshotImage()
            compare(g.posts.length, 0)
        }
    }
}
