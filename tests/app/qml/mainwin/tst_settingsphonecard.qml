import QtQuick
import QtQuick.Layouts
import QtTest
import "../../../../app/qml"

// The phone-window card of the settings page against an in-memory settings store.
Item {
    width: 1200
    height: 800

    QtObject {
        id: fakeView
        property var sectionItems: ({})
        property var scripts: []
        function updateHighlight() {}
        function host() { return null }
        function runJavaScript(script) { scripts.push(script) }
    }
    Component {
        id: cardComponent
        ColumnLayout {
            width: 1100
            property alias card: card
            SettingsPhoneCard { id: card; key: "ui"; view: fakeView }
        }
    }

    TestCase {
        name: "SettingsPhoneCard"
        when: windowShown

        function find(item, name) {
            if (item.objectName === name) return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = find(item.children[i], name)
                if (found) return found
            }
            return null
        }
        function typeInto(field, text) {
            field.forceActiveFocus()
            field.selectAll()
            keyClick(Qt.Key_Delete)
            for (const c of text) keyClick(c)
        }

        function init() {
            SettingsHelper.clear()
            fakeView.scripts = []
        }

        function test_customSizeKeepsNineBySixteen_data() {
            return [
                { tag: "width 180", field: "customWidth", text: "180", width: 180, height: 320, other: "320" },
                { tag: "height 400", field: "customHeight", text: "400", width: 225, height: 400, other: "225" }
            ]
        }
        function test_customSizeKeepsNineBySixteen(row) {
            const layout = createTemporaryObject(cardComponent, parent)
            const field = find(layout, row.field)
            verify(field)
            typeInto(field, row.text)
            compare(Number(SettingsHelper.get("customWidth")), row.width)
            compare(Number(SettingsHelper.get("customHeight")), row.height)
            compare(find(layout, row.field === "customWidth" ? "customHeight" : "customWidth").text, row.other)
        }

        function test_registersItsSection() {
            const layout = createTemporaryObject(cardComponent, parent)
            compare(fakeView.sectionItems["ui"], layout.card)
        }

        function test_toolbarOrderFromTheStore() {
            SettingsHelper.save("toolbarOrder", JSON.stringify(["shake", "gone", "keymap"]))
            const layout = createTemporaryObject(cardComponent, parent)
            layout.card.saveToolbar()
            const names = JSON.parse(SettingsHelper.get("toolbarOrder"))
            compare(names.slice(0, 4), ["shake", "keymap", "operation_script", "upload"])
            compare(names.length, ToolBarDefs.defaultToolModel.length)
        }

        // Every tool tile keeps its title below its icon and inside the tile,
        // also the titles that take two lines.
        function test_toolTileTitlesStayBelowTheirIcons() {
            const layout = createTemporaryObject(cardComponent, parent)
            const grid = find(layout, "pickerGrid")
            verify(grid)
            let checked = 0
            for (let i = 0; i < grid.children.length; ++i) {
                const tile = grid.children[i]
                const icon = find(tile, "pickerTileIcon")
                const title = find(tile, "pickerTileTitle")
                if (!icon || !title) continue
                const iconBottom = icon.mapToItem(tile, 0, icon.height).y
                const top = title.mapToItem(tile, 0, 0).y
                const textBottom = top + (title.height - title.contentHeight) / 2 + title.contentHeight
                verify(top >= iconBottom, "the title \"" + title.text + "\" starts at " + top
                       + " px, over its icon that ends at " + iconBottom + " px")
                verify(textBottom <= tile.height + 0.5, "the title \"" + title.text + "\" ends at " + textBottom
                       + " px, below its " + tile.height + " px tile")
                verify(!title.truncated, "the title \"" + title.text + "\" is cut")
                checked++
            }
            compare(checked, ToolBarDefs.defaultToolModel.length, "every tool has a tile")
        }
    }
}
