import QtQuick
import QtQuick.Layouts
import QtTest
import "../../../../app/qml"

// The event-sync card of the settings page against an in-memory settings store.
Item {
    width: 1200
    height: 400

    QtObject {
        id: fakeView
        property var sectionItems: ({})
        function updateHighlight() {}
    }
    Component {
        id: cardComponent
        ColumnLayout {
            width: 1100
            property alias card: card
            SettingsSyncCard { id: card; key: "sync"; view: fakeView }
        }
    }

    TestCase {
        name: "SettingsSyncCard"
        when: windowShown

        function init() { SettingsHelper.clear() }

        function test_master_mode_data() {
            return [
                { tag: "absent: auto", stored: undefined, manual: false, auto: true },
                { tag: "manual", stored: "manual", manual: true, auto: false },
                { tag: "auto", stored: "auto", manual: false, auto: true }
            ]
        }
        function test_master_mode(row) {
            if (row.stored !== undefined) SettingsHelper.save("syncMasterMode", row.stored)
            const layout = createTemporaryObject(cardComponent, parent)
            compare(findChild(layout, "syncMasterMode_manual").checked, row.manual)
            compare(findChild(layout, "syncMasterMode_auto").checked, row.auto)
            compare(fakeView.sectionItems["sync"], layout.card)
        }

        function test_choosing_stores_the_mode() {
            const layout = createTemporaryObject(cardComponent, parent)
            mouseClick(findChild(layout, "syncMasterMode_manual"))
            compare(SettingsHelper.get("syncMasterMode"), "manual")
            verify(!findChild(layout, "syncMasterMode_auto").checked)
        }

        function test_window_switches_data() {
            return [
                { tag: "close other windows", name: "syncAutoCloseOtherWindows" },
                { tag: "exit with the master", name: "syncExitOnMasterClose" }
            ]
        }
        function test_window_switches(row) {
            let layout = createTemporaryObject(cardComponent, parent)
            const box = findChild(layout, row.name)
            verify(!box.checked)
            mouseClick(box)
            compare(SettingsHelper.get(row.name), true)
            mouseClick(box)
            compare(SettingsHelper.get(row.name), false)
            SettingsHelper.save(row.name, true)
            layout = createTemporaryObject(cardComponent, parent)
            verify(findChild(layout, row.name).checked)
        }
    }
}
