import QtQuick
import QtTest
import "../../../../app/qml"
import "../../../../app/qml/ToolBarRules.js" as Rules

// The phone window's tool bar (filter, stored order, layout, overflow) and the
// tool-order picker of the settings page.
Item {
    id: root
    width: 700
    height: 700

    property var settingsStore: ({})
    QtObject {
        id: fakeSettings
        function get(key, fallback) { return root.settingsStore[key] !== undefined ? root.settingsStore[key] : fallback }
        function save(key, value) { root.settingsStore[key] = value }
    }

    Component {
        id: barComponent
        Item {
            property alias bar: bar
            width: 100
            height: 300
            ExpandableToolBar {
                id: bar
                projectName: "orvocloud"
                settings: fakeSettings
            }
        }
    }

    ListModel { id: pickerModel }

    Component {
        id: pickerComponent
        ToolBarOrderPicker { width: 300; model: pickerModel }
    }

    TestCase {
        name: "ExpandableToolBar"
        when: windowShown

        readonly property var defaults: ToolBarDefs.defaultToolModel.map(t => t.name)

        function init() { root.settingsStore = {} }

        function makeBar(props) {
            const holder = createTemporaryObject(barComponent, root, props && props.height ? { height: props.height } : {})
            const bar = holder.bar
            for (const key in props) if (key !== "height") bar[key] = props[key]
            return bar
        }
        function names(list) { return list.map(e => e.name) }

        function test_tool_definitions() {
            compare(defaults.length, 22)
            compare(defaults[0], "operation_script")
            compare(defaults[21], "navigationbar")
            compare(new Set(defaults).size, 22)
            compare(ToolBarDefs.moreEntry(false), { name: "more", icon: "qrc:/res/pad/pad_more.png", title: "更多" })
            compare(ToolBarDefs.moreEntry(true).title, "收起")
        }

        function test_layout_data() {
            return [
                { tag: "300 px collapsed: 5 tools and 更多", height: 300, expanded: false, shown: 6, columns: 1,
                  more: "更多", second: 0 },
                { tag: "300 px expanded: 5, 收起 and the other 17 beside", height: 300, expanded: true, shown: 23,
                  columns: 2, more: "收起", second: 17 },
                { tag: "all fit: no overflow entry", height: 22 * 44, expanded: false, shown: 22, columns: 1, more: "",
                  second: 0 },
                { tag: "one short of all", height: 21 * 44, expanded: false, shown: 21, columns: 1, more: "更多", second: 0 },
                { tag: "no row: nothing", height: 43, expanded: false, shown: 0, columns: 1, more: "", second: 0 }
            ]
        }
        function test_layout(row) {
            const bar = makeBar({ height: row.height })
            bar.expanded = row.expanded
            compare(bar.displayModel.length, row.shown)
            compare(bar.columns, row.columns)
            compare(bar.width, 40 * row.columns)
            const more = bar.displayModel.find(e => e.name === "more")
            compare(more ? more.title : "", row.more)
            compare(bar.moreButtonNeeded, row.more !== "")
            if (row.more !== "") {
                compare(bar.displayModel.indexOf(more), Math.floor(row.height / 44) - 1)
                compare(names(bar.displayModel.filter(e => e.name !== "more")), defaults.slice(0, row.shown - 1))
            }
            compare(findChild(bar, "toolBarSecondColumn").visible, row.second > 0)
        }

        function test_rules_layout_without_overflow_collapses() {
            const bar = makeBar({ height: 300 })
            bar.expanded = true
            compare(bar.columns, 2)
            bar.parent.height = 22 * 44
            compare(bar.moreButtonNeeded, false)
            compare(bar.expanded, false)
            compare(bar.columns, 1)
        }

        function test_stored_order_data() {
            return [
                { tag: "shake, an unknown name and keymap", stored: JSON.stringify(["shake", "gone", "keymap"]),
                  first: ["shake", "keymap", "operation_script", "upload"] },
                { tag: "not JSON: default order", stored: "shake,keymap", first: ["operation_script", "upload"] },
                { tag: "not a list: default order", stored: "{\"a\":1}", first: ["operation_script", "upload"] },
                { tag: "non-strings skipped", stored: "[1,\"adb\",null]", first: ["adb", "operation_script"] }
            ]
        }
        function test_stored_order(row) {
            root.settingsStore = { toolbarOrder: row.stored }
            const bar = makeBar({ height: 2000 })
            compare(names(bar.toolModel).slice(0, row.first.length), row.first)
            compare(bar.toolModel.length, 22)
        }

        function test_permissions_data() {
            const guarded = ["reset", "onekey", "change_machine", "share", "relay"]
            return [
                { tag: "main account: everything", props: { isTeamSubUser: 0 }, project: "orvocloud", hidden: [] },
                { tag: "sub-user without permissions", props: { isTeamSubUser: 1, permissionList: [] }, project: "orvocloud",
                  hidden: guarded },
                { tag: "sub-user with two permissions",
                  props: { isTeamSubUser: 1, permissionList: ["cloud_phone_reset", "cloud_phone_relay"] },
                  project: "orvocloud", hidden: ["onekey", "change_machine", "share"] },
                { tag: "sub-user of the administrator group", props: { isTeamSubUser: 1, permissionList: [], isSuperAdminGroup: true },
                  project: "orvocloud", hidden: [] },
                { tag: "relay only in the main edition", props: { isTeamSubUser: 0 }, project: "quillphone", hidden: ["relay"] }
            ]
        }
        function test_permissions(row) {
            const bar = makeBar({ height: 2000 })
            bar.projectName = row.project
            for (const key in row.props) bar[key] = row.props[key]
            bar.rebuildTools()
            const shown = names(bar.toolModel)
            compare(shown, defaults.filter(n => row.hidden.indexOf(n) < 0))
        }

        function test_clicks_data() {
            return [
                { tag: "更多 expands", expanded: false, click: "more", after: true },
                { tag: "收起 collapses", expanded: true, click: "more", after: false },
                { tag: "a tool collapses an expanded bar", expanded: true, click: "live", after: false },
                { tag: "a tool leaves a collapsed bar", expanded: false, click: "upload", after: false }
            ]
        }
        function test_clicks(row) {
            const bar = makeBar({ height: 300 })
            bar.expanded = row.expanded
            const clicked = []
            bar.toolClicked.connect(e => clicked.push(e.name))
            // The columns place their buttons when polished.
            tryVerify(() => !isPolishScheduled(findChild(bar, "toolBarFirstColumn"))
                      && !isPolishScheduled(findChild(bar, "toolBarSecondList")))
            const button = findChild(bar, "padTool_" + row.click)
            verify(button, row.click)
            mouseClick(button)
            compare(bar.expanded, row.after)
            compare(clicked, [row.click])
        }

        function test_buttons_are_named_by_their_titles() {
            const bar = makeBar({ height: 300 })
            const button = findChild(bar, "padTool_upload")
            compare(button.Accessible.name, "导入文件")
            compare(button.width, 40)
            compare(button.height, 44)
        }
    }

    TestCase {
        name: "ToolBarOrderPicker"
        when: windowShown

        function init() {
            pickerModel.clear()
            for (const t of ToolBarDefs.defaultToolModel.slice(0, 9)) pickerModel.append({ name: t.name, icon: t.icon, title: t.title })
        }
        function order() {
            const out = []
            for (let i = 0; i < pickerModel.count; ++i) out.push(pickerModel.get(i).name)
            return out
        }

        // Pitch 62; a grid 284 wide holds 4 columns ((284 + 6) / 62).
        function test_index_under_the_centre_data() {
            return [
                { tag: "first tile", x: 10, y: 10, index: 0 },
                { tag: "second column", x: 70, y: 10, index: 1 },
                { tag: "second row", x: 10, y: 70, index: 4 },
                { tag: "past the right edge: the row's last tile", x: 900, y: 10, index: 3 },
                { tag: "above the grid: the first row", x: 130, y: -40, index: 2 },
                { tag: "left of the grid: the first column", x: -30, y: 70, index: 4 },
                { tag: "last row is short: its last tile", x: 250, y: 130, index: 8 },
                { tag: "below the last row: the last index", x: 10, y: 400, index: 8 }
            ]
        }
        function test_index_under_the_centre(row) {
            compare(Rules.pickerIndex(row.x, row.y, 284, 9, 56, 6), row.index)
        }

        function test_rules_without_tiles() {
            compare(Rules.pickerIndex(10, 10, 284, 0, 56, 6), -1)
            compare(Rules.pickerIndex(10, 10, 10, 3, 56, 6), 0)
            compare(Rules.pickerIndex(10, 70, 10, 3, 56, 6), 1)
        }

        // One drag of the first tile onto the third tile of the second row, grid point
        // (2 × 62 + 28, 62 + 28), in small steps as a hand moves; the face follows the pointer from
        // where the drag starts. False when the drag was taken away before its end (a window of
        // another program on the test display can take the pointer).
        function dragFirstTileOnce(wanted) {
            init()
            const picker = createTemporaryObject(pickerComponent, root)
            tryCompare(picker, "implicitHeight", 3 * 56 + 2 * 6 + 16)
            let finished = 0
            picker.dragFinished.connect(() => finished++)
            const tile = findChild(picker, "pickerTile_" + pickerModel.get(0).name)
            const start = tile.mapToItem(picker, 28, 28)
            mousePress(picker, start.x, start.y)
            mouseMove(picker, start.x + 1, start.y)
            const from = tile.mapToItem(picker, 28, 28)
            const to = Qt.point(8 + 2 * 62 + 28, 8 + 62 + 28)
            const offset = Qt.point(start.x + 1 - from.x, start.y - from.y)
            for (let i = 1; i <= 20; ++i) {
                mouseMove(picker, from.x + offset.x + (to.x - from.x) * i / 20, from.y + offset.y + (to.y - from.y) * i / 20)
                wait(10)
            }
            // A slow machine may still be sliding tiles, and a tile sliding under the face moves it
            // too; once they rest, a nudge of the pointer puts it where its centre is.
            const grid = findChild(picker, "pickerGrid")
            let nudge = 0
            tryVerify(() => {
                if (finished > 0) return true
                if (grid.move.running) return false
                if (JSON.stringify(order()) === JSON.stringify(wanted)) return true
                nudge = 1 - nudge
                mouseMove(picker, to.x + offset.x + 1 + nudge, to.y + offset.y)
                return false
            }, 5000)
            if (finished > 0) return false
            compare(order(), wanted)
            mouseRelease(picker, to.x + offset.x + 1, to.y + offset.y)
            compare(finished, 1)
            // The face is back in its tile.
            tryVerify(() => {
                const moved = findChild(picker, "pickerTile_operation_script")
                const p = moved.mapToItem(picker, 0, 0)
                return Math.abs(p.x - (8 + 2 * 62)) < 1 && Math.abs(p.y - (8 + 62)) < 1
            })
            return true
        }

        function test_dragging_a_tile_moves_it() {
            const wanted = ["upload", "app", "volume_up", "volume_down", "rotation", "live", "operation_script", "keymap",
                            "change_machine"]
            let attempts = 0
            while (!dragFirstTileOnce(wanted)) verify(++attempts < 5, "every drag was taken away")
        }
    }
}
