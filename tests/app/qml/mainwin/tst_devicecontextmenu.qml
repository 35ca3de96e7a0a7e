import QtQuick
import QtTest
import "../../../../app/qml"

// The device context menu's group list, at both edges of the window.
Item {
    id: root
    width: 800
    height: 600

    QtObject {
        id: fakeRoutes
        property int teamId: 5
        property int groupListTeamId: 5
        property bool groupMutationBusy: false
        property var groupList: [{ groupId: 11, groupName: "Mine" }, { groupId: 12, groupName: "Work" }]
    }
    QtObject {
        id: fakeMain
        property var deviceOperations: QtObject { function runDeviceAction(name, d) {} }
        property var devicePageRoutes: fakeRoutes
        function hasMenuPermission(name) { return true }
    }
    Component { id: menuComponent; DeviceContextMenu { mainWin: fakeMain } }

    TestCase {
        name: "DeviceContextMenu"
        when: windowShown

        function openAt(left) {
            const menu = createTemporaryObject(menuComponent, root, {
                device: { padCode: "AC1", equipmentId: 1, status: 1, cvmStatus: 100, supplierType: "5" } })
            menu.open()
            tryVerify(() => menu.opened)
            menu.x = left ? 0 : root.width - menu.width
            menu.y = 100
            return menu
        }

        function test_groupListOpensOnHoverInsideTheWindow_data() {
            return [
                { tag: "left edge: opens to the right", left: true, right: true },
                { tag: "right edge: opens to the left", left: false, right: false }
            ]
        }
        function test_groupListOpensOnHoverInsideTheWindow(data) {
            const menu = openAt(data.left)
            const entry = findChild(menu.contentItem, "contextItem_moveGroup")
            // The column lays its entries out before the next frame.
            tryVerify(() => entry.y > 0)
            mouseMove(entry, entry.width / 2, entry.height / 2)
            tryVerify(() => menu.groupMenu.opened, 5000, "the group list opens while the pointer rests on its entry")
            const sub = menu.groupMenu.contentItem.mapToItem(root, 0, 0)
            const box = { x: sub.x - menu.groupMenu.leftPadding, width: menu.groupMenu.width }
            verify(box.x >= 0 && box.x + box.width <= root.width,
                   "the group list lies inside the window: x " + box.x + ", width " + box.width)
            const menuLeft = menu.contentItem.mapToItem(root, 0, 0).x - menu.leftPadding
            compare(box.x > menuLeft, data.right, "opens to the " + (data.right ? "right" : "left") + " of the menu")
            const entryTop = entry.mapToItem(root, 0, 0).y
            verify(Math.abs(sub.y - entryTop) <= 8, "beside its entry: list at " + sub.y + ", entry at " + entryTop)
            verify(findChild(menu.groupMenu.contentItem, "moveGroup_11") !== null, "the group Mine is offered")
            const other = findChild(menu.contentItem, "contextItem_rename")
            mouseMove(other, other.width / 2, other.height / 2)
            tryVerify(() => !menu.groupMenu.visible, 5000, "another entry closes it")
        }
    }
}
