import QtQuick
import QtQuick.Window
import QtTest
import "../../../../app/qml"

// The batch menu opened under its button in windows of the main window's sizes.
Item {
    id: root

    Component {
        id: windowComponent
        Window {
            property alias button: button
            visible: true
            Rectangle { id: button; x: 900; y: 104; width: 90; height: 32 }
        }
    }
    Component {
        id: menuComponent
        DeviceBatchMenu {
            permissionList: ["reset", "changeConfig", "changeRegion", "oneClickNewDevice", "modifyProxy",
                             "systemVersion", "exportIp"]
            projectName: "orvocloud"
        }
    }

    TestCase {
        name: "BatchMenuPopup"
        when: windowShown

        function find(item, name) {
            if (!item) return null
            if (item.objectName === name) return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = find(item.children[i], name)
                if (found) return found
            }
            return null
        }

        // The last section's last entry is inside the window once the menu is scrolled to its end.
        function test_lastSectionInsideTheWindow_data() {
            return [
                { tag: "default size", width: 1350, height: 800 },
                { tag: "smallest size", width: 1000, height: 600 },
                { tag: "tall", width: 1350, height: 1000 }
            ]
        }
        function test_lastSectionInsideTheWindow(row) {
            const win = createTemporaryObject(windowComponent, root, { width: row.width, height: row.height })
            tryCompare(win.contentItem, "height", row.height)
            const menu = createTemporaryObject(menuComponent, win.contentItem, { anchorItem: win.button })
            menu.open()
            tryCompare(menu, "opened", true)
            // its sections come in once it is shown
            tryVerify(() => menu.implicitHeight > 300, 5000, "the menu lays out its sections")
            tryVerify(() => menu.y >= 0 && menu.y + menu.height <= win.height, 5000,
                      "the menu spans " + menu.y + " to " + (menu.y + menu.height) + " px in a window "
                      + win.height + " px high")
            const bottom = menu.y + menu.height
            const last = find(menu.contentItem, "batchItem_changeMachine")
            verify(last, "the developer section has its last entry")
            const flick = menu.contentItem
            flick.contentY = Math.max(0, flick.contentHeight - flick.height)
            const end = last.mapToItem(win.contentItem, 0, last.height).y
            verify(end <= bottom - menu.bottomPadding + 0.5, "the last entry ends at " + end
                   + " px, past the menu's bottom at " + (bottom - menu.bottomPadding) + " px")
            verify(end <= win.height, "the last entry ends at " + end + " px, past the window's bottom at " + win.height)
        }
    }
}
