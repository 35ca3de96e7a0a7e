import QtQuick
import QtTest
import "../../../../app/qml"

// The account menu over the remembered accounts (a@example.com is signed in).
Item {
    id: root
    width: 400
    height: 400

    Component { id: menuComponent; SwitchAccountPopup { x: 150; y: 10 } }

    TestCase {
        name: "AccountMenu"
        when: windowShown

        SignalSpy { id: switchSpy; signalName: "switchAccount" }
        SignalSpy { id: deleteSpy; signalName: "deleteAccount" }

        function openMenu(p) {
            mouseClick(p)
            const menu = findChild(p, "accountMenu")
            tryCompare(menu, "opened", true)
            const list = findChild(menu.contentItem, "accountList")
            tryVerify(() => list.itemAtIndex(1) !== null)
            return { menu: menu, list: list }
        }

        function test_theCurrentRowDoesNothingAndAnotherSwitches() {
            SettingsHelper.save("mobilePhone", "a@example.com")
            const p = createTemporaryObject(menuComponent, root)
            switchSpy.target = p
            deleteSpy.target = p
            switchSpy.clear()
            deleteSpy.clear()
            let m = openMenu(p)
            verify(!findChild(m.list.itemAtIndex(0), "deleteAccountButton").visible, "the current account cannot be deleted")
            mouseClick(m.list.itemAtIndex(0), 30, 24)
            compare(switchSpy.count, 0)
            verify(m.menu.opened, "the menu stays open")
            mouseClick(m.list.itemAtIndex(1), 30, 24)
            compare(switchSpy.count, 1)
            compare(switchSpy.signalArguments[0][0], { account: "c@example.com", name: "Cee", token: "tok-c", userId: "43" })
            tryCompare(m.menu, "opened", false)
            m = openMenu(p)
            mouseClick(findChild(m.list.itemAtIndex(1), "deleteAccountButton"))
            compare(deleteSpy.count, 1)
            compare(deleteSpy.signalArguments[0][0], "c@example.com")
            compare(switchSpy.count, 1)
        }
    }
}
