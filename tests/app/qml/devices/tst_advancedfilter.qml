import QtQuick
import QtTest
import "../../../../app/qml"
import "../../../../app/qml/AdvancedFilter.js" as Filter

Item {
    id: root
    width: 900
    height: 700

    readonly property var options: ({
        groups: [{ value: 11, label: "G1" }, { value: 12, label: "G2" }],
        countries: [{ value: "SG", label: "SG - Singapore" }], types: [], models: [], androidVersions: [],
        cvmStatuses: [], authStatuses: [], imageVersions: [], hasTimed: true
    })

    Component {
        id: popupComponent
        AdvancedFilterPopup { optionsData: root.options }
    }

    TestCase {
        name: "AdvancedFilter"
        when: windowShown

        SignalSpy { id: appliedSpy; signalName: "applied" }

        function make() {
            const p = createTemporaryObject(popupComponent, root)
            appliedSpy.clear()
            appliedSpy.target = p
            return p
        }

        function test_toggleAndAll() {
            const cats = Filter.categories(root.options)
            const proxy = cats.find(c => c.key === "proxy")
            let m = Filter.toggleAll({}, proxy)
            compare(m, { proxy: ["none", "has"] })
            compare(Filter.checkState(m, proxy), 2)
            m = Filter.toggle(m, "proxy", "has")
            compare(Filter.checkState(m, proxy), 1)
            m = Filter.toggleAll(m, proxy)
            compare(m.proxy, ["none", "has"], "a partly chosen category selects all")
            m = Filter.toggleAll(m, proxy)
            verify(!m.hasOwnProperty("proxy"))
            m = Filter.toggle(Filter.toggle({}, "group", 11), "group", "11")
            verify(!m.hasOwnProperty("group"), "values compare by text; the last removal drops the key")
            const empty = cats.find(c => c.key === "configCode")
            compare(Filter.toggleAll({ configCode: ["x"] }, empty), {})
        }

        function test_confirmCommitsAndCounts() {
            const p = make()
            p.open()
            p.toggleValue("group", 11)
            p.toggleValue("group", 12)
            p.toggleValue("countryCode", "SG")
            compare(findChild(p.contentItem, "confirmButton").text, "确定 (3)")
            compare(p.appliedSelections, {})
            p.confirm()
            compare(appliedSpy.count, 1)
            compare(appliedSpy.signalArguments[0][0], { group: [11, 12], countryCode: ["SG"] })
            verify(!p.visible)
        }

        function test_openingDiscardsUnconfirmedChanges() {
            const p = make()
            p.open()
            p.toggleValue("remark", "has")
            p.confirm()
            p.open()
            p.toggleValue("remark", "none")
            p.reset()
            compare(p.selections, {})
            compare(p.appliedSelections, { remark: ["has"] }, "reset touches only the working copy")
            p.close()
            p.open()
            compare(p.selections, { remark: ["has"] })
            compare(p.currentKey, "group")
        }

        function test_pruningReappliesAtOnce() {
            const p = make()
            p.open()
            p.toggleValue("group", 12)
            p.toggleValue("timedStatus", "on")
            p.confirm()
            appliedSpy.clear()
            const next = JSON.parse(JSON.stringify(root.options))
            next.groups = [{ value: 11, label: "G1" }]
            next.hasTimed = false
            p.optionsData = next
            compare(appliedSpy.count, 1)
            compare(appliedSpy.signalArguments[0][0], {})
            verify(!p.categoryList.some(c => c.key === "timedStatus"))
            p.optionsData = JSON.parse(JSON.stringify(next))
            compare(appliedSpy.count, 1, "nothing changed, nothing re-applied")
        }

        function test_searchAndChipLabels() {
            const p = make()
            p.categorySearch = "设备"
            compare(p.visibleCategories.map(c => c.key), ["group", "supplierType", "timedStatus"])
            p.optionSearch = "g2"
            compare(p.visibleOptions.map(o => o.value), [12])
            p.toggleValue("group", 99)
            compare(p.chipList[0].label, "99", "a value without option shows its text")
        }

        function test_clicksOnRows() {
            const p = make()
            p.open()
            tryCompare(p, "opened", true)
            const categories = findChild(p.contentItem, "categoryList")
            const groupRow = categories.itemAtIndex(0)
            mouseClick(groupRow, 20, groupRow.height / 2)
            compare(p.selections, { group: [11, 12] })
            mouseClick(groupRow, 150, groupRow.height / 2)
            compare(p.selections, {})
            const options = findChild(p.contentItem, "optionList")
            mouseClick(options.itemAtIndex(1))
            compare(p.selections, { group: [12] })
            compare(groupRow.children[1].checkState, Qt.PartiallyChecked)
            mouseClick(options.itemAtIndex(1))
            compare(p.selections, {})
        }

        function test_keptInsideParent() {
            const p = make()
            p.x = 800
            p.y = 600
            p.open()
            tryCompare(p, "x", 900 - 440 - 8)
            compare(p.y, 700 - 520 - 8)
        }
    }
}
