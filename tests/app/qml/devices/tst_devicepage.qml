import QtQuick
import QtTest
import "../../../../app/qml"
import "DeviceFixtures.js" as Fx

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
                property int exitCode: -1
                property var reports: []
                exitProgram: function (code) { exitCode = code }
                report: function (eventId, params) { reports.push([eventId, params]) }
            }
        }
    }

    Component { id: viewMenuComponent; DeviceViewMenu {} }
    Component { id: testWindowComponent; TestWindow {} }

    TestCase {
        id: tc
        name: "DevicePage"
        when: windowShown

        function make() {
            Fx.resetModels({ proxyModel, baseModel, treeModel, authTreeModel, treeProxyModel, selectedListModel })
            fakeSettings.values = {}
            return createTemporaryObject(pageComponent, root)
        }

        function load(h, groups) {
            h.loader.reqRefreshList()
            const req = h.loader.sent[h.loader.sent.length - 1]
            req.callable.success(replyFactory.reply(groups, 200, "ok"))
            req.callable.finish()
            tryCompare(h.loader, "listRefreshInFlight", false)
        }

        // Kept in the build's artifacts folder.
        function shot(name) {
            let done = false
            root.Window.window.contentItem.grabToImage(r => { r.saveToFile(artifactDir + "/" + name); done = true })
            tryVerify(() => done)
        }

        function test_tabsShowGroupsAndDevices() {
            const h = make()
            const groups = Fx.groups([50, 70, 80])
            groups.forEach(g => g.groupName = "G" + g.groupId)
            load(h, groups)
            const side = h.page.sidePanel
            tryVerify(() => proxyModel.rowCount() === 200)
            // The list's count follows the model at the view's next layout.
            tryCompare(findChild(side, "allHeader"), "text", "全部设备(200)")
            mouseClick(findChild(side, "tab2"))
            compare(side.currentTab, 2)
            const tree = findChild(side, "groupTree")
            tryVerify(() => tree.rows === 3)
            compare(treeProxyModel.rootGroupIds().length, 3)
            compare(proxyModel.rowCount(), 0, "no group ticked yet")
            treeModel.checkGroup(12, true)
            tryCompare(proxyModel, "checkedCount", 70)
            compare(proxyModel.rowCount(), 70)
            tree.expand(0)
            h.page.sidePanel.markGroupExpanded("group", treeProxyModel.rootGroupIds()[0], true)
            wait(100)
            shot("device-page-groups.png")
            // A list refresh keeps the open group open.
            load(h, groups)
            tryVerify(() => tree.isExpanded(0))
            mouseClick(findChild(side, "tab0"))
            tryVerify(() => proxyModel.rowCount() === 200)
        }

        // The group rows find their groups by id, as numbers or text, in the newest list.
        function test_groupRowsFindTheirGroups() {
            const h = make()
            const groups = Fx.groups([2, 2])
            groups[0].groupScope = "TEAM_INHERITED"
            load(h, groups)
            const side = h.page.sidePanel
            compare(side.groupOf(11).groupScope, "TEAM_INHERITED")
            compare(side.groupOf("12").groupName, "Group 2")
            compare(side.groupOf(99), null)
            groups[1].groupName = "Renamed"
            load(h, groups)
            tryCompare(side.groupOf(12), "groupName", "Renamed")
        }

        function test_searchAppliesToTreeAndList() {
            const h = make()
            load(h, Fx.groups([3, 3]))
            const side = h.page.sidePanel
            findChild(side, "searchField").text = "AC00002"
            compare(proxyModel.rowCount(), 1)
            mouseClick(findChild(side, "tab2"))
            compare(treeProxyModel.filterString, "AC00002")
            compare(proxyModel.filterString, "AC00002")
        }

        function test_aSearchThatMatchesNothingSaysSo() {
            const h = make()
            load(h, Fx.groups([3, 3]))
            const side = h.page.sidePanel
            const note = findChild(h.page, "noMatchText")
            verify(note, "the page has a no-match note")
            verify(!note.visible, "the note is hidden while devices are shown")
            findChild(side, "searchField").text = "NOSUCHDEVICE"
            compare(proxyModel.rowCount(), 0)
            tryVerify(() => note.visible, 5000, "a search without result shows the no-match note")
            compare(note.text, "没有找到符合条件的云机")
            shot("device-page-no-match.png")
            findChild(side, "searchField").text = "AC00002"
            tryVerify(() => !note.visible, 5000, "the note hides once the search matches a device")
            findChild(side, "searchField").text = ""
            side.enterBatchSearch()
            side.runBatchSearch("NOSUCHDEVICE")
            tryVerify(() => note.visible, 5000, "a batch search without result shows the note too")
            side.leaveBatchSearch()
            tryVerify(() => !note.visible, 5000, "leaving the batch search hides the note")
        }

        function test_batchSearch() {
            const h = make()
            load(h, Fx.groups([5]))
            const side = h.page.sidePanel
            side.enterBatchSearch()
            side.runBatchSearch("  \n\r\n ")
            compare(proxyModel.rowCount(), 0, "blank lines show nothing")
            side.runBatchSearch(" AC00001\r\nAC00003 \n\n")
            compare(proxyModel.batchFilterString, "AC00001|AC00003")
            compare(proxyModel.rowCount(), 2)
            side.leaveBatchSearch()
            compare(proxyModel.rowCount(), 5)
        }

        // The colour chosen in the rename dialog marks the name in every view of the list.
        function test_markColourShowsInCardsGridAndTable() {
            const h = make()
            load(h, Fx.groups([2], { markColor: "#e53935" }))
            const card = findChild(h.page, "cardName_AC00001")
            verify(card !== null, "the all-devices list shows a card for AC00001")
            compare(String(card.color), "#e53935", "the card's name colour")
            tryVerify(() => findChild(h.page, "tileNameBox_AC00001") !== null)
            compare(String(findChild(h.page, "tileNameBox_AC00001").textColor), "#e53935", "the tile's name colour")
            h.page.setViewMode("list")
            tryVerify(() => findChild(h.page, "tableCell_padName_AC00001") !== null)
            compare(String(findChild(h.page, "tableCell_padName_AC00001").color), "#e53935", "the table's name colour")
            compare(String(findChild(h.page, "tableCell_padCode_AC00001").color), "#333333", "other cells keep theirs")
        }

        function test_listTableAndScreenshot() {
            const h = make()
            load(h, Fx.groups([30], { proxyIp: "10.0.0.1", status: 2 }))
            h.page.setViewMode("list")
            compare(fakeSettings.get("viewMode"), "list")
            compare(fakeSettings.get("viewDirection"), 270)
            const rows = findChild(h.page, "listTableRows")
            tryVerify(() => rows.count === 30)
            wait(50)
            shot("device-page-list.png")
        }

        // Rows of the table that go away with a switch to the grid read no fields of a null row.
        function test_switchingListAndGridLogsNoTypeErrors() {
            failOnWarning(/TypeError/)
            const h = make()
            load(h, Fx.groups([30]))
            const rows = findChild(h.page, "listTableRows")
            for (let i = 0; i < 3; ++i) {
                h.page.setViewMode("list")
                tryVerify(() => rows.count === 30)
                wait(20)
                h.page.setViewMode("window")
                tryVerify(() => rows.count === 0)
                wait(20)
            }
        }

        function test_viewMenu() {
            const h = make()
            const menu = createTemporaryObject(viewMenuComponent, root, { page: h.page })
            menu.setDirection(270)
            compare(fakeSettings.get("viewDirection"), 270)
            compare(h.page.reports[0], ["home_style", { label: "stream", str1: "horizontal", str2: "big" }])
            menu.setSize(3)
            compare(h.page.reports[1][1].str1, "horizontal")
            compare(h.page.reports[1][1].str2, "super")
            menu.preview(250)
            compare(h.page.effectiveScale, 200)
            compare(h.page.effectiveSize, 4)
            compare(fakeSettings.get("viewSize"), 3, "previewing saves nothing")
            menu.commitCustom()
            compare(fakeSettings.get("customViewScale"), 200)
            compare(fakeSettings.get("viewSize"), 4)
            compare(h.page.reports.length, 3)
            menu.preview(200)
            menu.commitCustom()
            compare(h.page.reports.length, 3, "an unchanged custom size commits nothing")
            menu.preview("abc")
            compare(h.page.previewScale, 100)
            const card = h.page.cardSize
            verify(card.width <= h.page.grid.width)
        }

        function test_testWindowBuilds() {
            const w = createTemporaryObject(testWindowComponent, root)
            verify(w)
        }

        function test_checkBoxesFollowTheModel() {
            const h = make()
            load(h, Fx.groups([6]))
            const box = findChild(h.page, "selectAllBox")
            mouseClick(box)
            compare(proxyModel.checkedCount, 6)
            verify(box.checked)
            proxyModel.selectAll(false)
            verify(!box.checked, "the box still follows the proxy after a click")
            mouseClick(box)
            compare(proxyModel.checkedCount, 6)
        }

        function test_multiChoice() {
            const h = make()
            load(h, Fx.groups([30]))
            const notices = []
            h.page.noticeShown.connect(text => notices.push(text))
            const multi = findChild(h.page, "multiChoice")
            multi.menuSelected("20")
            compare(proxyModel.checkedCount, 20)
            multi.setRubberBand(true)
            verify(h.page.rectangleSelectionMode)
            compare(fakeSettings.get("rectangleSelectionMode"), true)
            compare(notices, ["已开启框选模式，拖拽鼠标即可框选云机"])
            let confirm = null
            h.page.renameDialogRequested.connect((title, numberMode, fn) => { confirm = fn; verify(numberMode) })
            multi.menuSelected("自定义")
            verify(!confirm(""), "an empty number keeps the dialog open")
            verify(confirm("5"))
            compare(proxyModel.checkedCount, 5)
        }

        function test_restartSettings() {
            const h = make()
            h.page.chooseBitrate(100)
            const dialog = findChild(h.page, "restartDialog")
            verify(!dialog.visible, "the active bitrate neither asks nor restarts")
            h.page.chooseBitrate(200)
            verify(dialog.visible)
            let windowPrepared = 0
            h.page.prepareShutdown = function () { windowPrepared++; h.loader.prepareForShutdown() }
            dialog.onPositiveClickListener()
            compare(fakeSettings.get("bitrate"), 200)
            compare(h.page.exitCode, 931)
            compare(windowPrepared, 1, "the window's shutdown preparation runs before the restart")
            verify(h.loader.isShuttingDown)
        }

        function test_eventSyncButtonStates() {
            const h = make()
            const button = findChild(h.page, "eventSyncButton")
            compare(button.text, "同步操作")
            h.page.eventSync = true
            compare(button.text, "☑ 同步操作")
            h.page.eventSyncPreparing = true
            compare(button.text, "取消")
            let clicks = 0
            h.page.eventSyncButtonClicked.connect(() => clicks++)
            mouseClick(button)
            compare(clicks, 1)
        }

        function test_advancedFilterScreenshot() {
            const h = make()
            load(h, Fx.groups([4, 4]))
            const popup = h.page.advancedFilter
            popup.open()
            tryCompare(popup, "opened", true)
            popup.toggleCategory("proxy")
            wait(50)
            shot("device-page-filter.png")
            const button = findChild(h.page, "quickFilterButton")
            const plain = button.text
            popup.confirm()
            compare(proxyModel.advancedFilter, { proxy: ["none", "has"] })
            compare(proxyModel.rowCount(), 8)
            compare(button.text, plain + " (2)")  // the button tells that a filter is on
            popup.open()
            popup.reset()
            popup.confirm()
            compare(button.text, plain)
        }

        // The labels the popup's rows show, read from the rows built.
        function rowTexts(view) {
            const out = []
            for (let i = 0; i < view.count; ++i) {
                const row = view.itemAtIndex(i)
                if (row) out.push(findChild(row, "rowLabel").text)
            }
            return out
        }

        // The group choices the popup shows open, after a first list and after a refresh that
        // changed the groups; closed, it builds no rows for them.
        function test_filterPopupShowsTheListsChoices() {
            const h = make()
            const groups = Fx.groups([2, 3, 1])
            load(h, groups)
            const popup = h.page.advancedFilter
            tryVerify(() => popup.categoryList[0].options.length === 3, 5000, "the group choices came")
            const categories = findChild(popup.contentItem, "categoryList")
            const options = findChild(popup.contentItem, "optionList")
            compare(categories.count, 0, "a closed popup builds no category rows")
            compare(options.count, 0, "a closed popup builds no choice rows")

            const steps = [
                { tag: "after a first list", groups: groups, shown: ["Group 1", "Group 2", "Group 3"] },
                { tag: "after a refresh", groups: [groups[2], groups[0], Fx.groups([1, 1, 1, 2])[3]],
                  shown: ["Group 3", "Group 1", "Group 4"] }
            ]
            for (const step of steps) {
                if (step.groups !== groups) {
                    load(h, step.groups)
                    tryVerify(() => popup.categoryList[0].options.map(o => o.label).join() === step.shown.join(),
                              5000, step.tag + ": the group choices came")
                    compare(options.count, 0, step.tag + ": closed, no choice rows")
                }
                popup.open()
                tryCompare(popup, "opened", true)
                compare(categories.count, popup.categoryList.length, step.tag + ": every category has a row")
                tryVerify(() => rowTexts(options).join() === step.shown.join(), 5000,
                          step.tag + ": the popup shows " + step.shown + ", not " + rowTexts(options))
                compare(rowTexts(categories)[0], "设备分组", step.tag)
                popup.close()
                tryCompare(popup, "visible", false)
            }
        }

        // Each offered sharing value finds the devices that carry it.
        function test_sharingFilterMatchesTheDevices() {
            const h = make()
            const groups = Fx.groups([5])
            groups[0].userPads[1].shareStatus = "SHARED"
            groups[0].userPads[3].shareStatus = "SHARED"
            load(h, groups)
            const popup = h.page.advancedFilter
            const category = popup.categoryList.find(c => c.key === "shareStatus")
            const expected = { "分享中": ["AC00002", "AC00004"], "未分享": ["AC00001", "AC00003", "AC00005"] }
            compare(category.options.length, 2)
            for (const option of category.options) {
                popup.open()
                popup.reset()
                popup.toggleValue("shareStatus", option.value)
                popup.confirm()
                const shown = []
                for (let i = 0; i < proxyModel.rowCount(); ++i)
                    shown.push(proxyModel.data(proxyModel.index(i, 0), 262))
                compare(shown.sort(), expected[option.label], option.label)
            }
        }

        function test_rubberBandTogglesIntersectedTiles() {
            const h = make()
            load(h, Fx.groups([12]))
            fakeSettings.save("viewSize", 0)
            h.page.reloadViewSettings()
            h.page.rectangleSelectionMode = true
            const grid = h.page.grid
            wait(50)
            const area = grid
            mousePress(area, 20, 20)
            mouseMove(area, 22, 22)
            mouseRelease(area, 22, 22)
            compare(proxyModel.checkedCount, 0, "a short drag selects nothing")
            // The tiles the band from (12, 12) to (200, 100) crosses, and those it leaves out.
            const crossed = [], missed = []
            const tiles = grid.view.contentItem.children
            for (let i = 0; i < tiles.length; ++i) {
                const t = tiles[i]
                if (!t.visible || t.padCode === undefined) continue
                const r = t.mapToItem(area, 0, 0, t.width, t.height)
                if (r.y + r.height <= 0 || r.y >= area.height) continue
                const hit = r.x < 200 && r.x + r.width > 12 && r.y < 100 && r.y + r.height > 12
                ;(hit ? crossed : missed).push(t.padCode)
            }
            verify(crossed.length > 0 && missed.length > 0,
                   "the band crosses some tiles and misses others: " + crossed + " / " + missed)
            // A ticked tile under the band is cleared; one beside it stays ticked.
            proxyModel.set(crossed[0], "checked", true)
            proxyModel.set(missed[0], "checked", true)
            mousePress(area, 12, 12)
            mouseMove(area, 60, 60)
            mouseMove(area, 200, 100)
            verify(grid.bandVisible)
            mouseRelease(area, 200, 100)
            const expected = crossed.slice(1).concat([missed[0]]).sort()
            compare(Array.from(proxyModel.getCheckedPadCodeList()).sort(), expected,
                    "the ticked devices after the band")
        }
    }
}
