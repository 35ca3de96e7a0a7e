import QtQuick
import QtQuick.Controls
import QtTest
import "../../../../app/qml"
import "DeviceFixtures.js" as Fx

Item {
    id: root
    width: 400
    height: 300

    Component {
        id: treeComponent
        QtObject {
            property var calls: []
            function checkDevice(equipmentId, checked) { calls.push([equipmentId, checked]) }
        }
    }
    Component {
        id: syncComponent
        QtObject {
            property bool eventSync: true
            property var removed: []
            property var groupMissingMembers: []
            function removeGroupFollower(master, follower, window) { removed.push([master, follower]) }
            function isEventSyncPaused() { return false }
        }
    }
    Component {
        id: windowComponent
        Item { property Item appBar: Item {} }
    }
    Component { id: partComponent; PadEventSync {} }
    // A master's group with a client that pauses and resumes it at once.
    Component {
        id: masterSyncComponent
        QtObject {
            property bool eventSync: true
            property var eventSyncMasterWindow: null
            property int streamType: 1
            property bool eventSyncPaused: false
            property var groupMissingMembers: []
            function isEventSyncPaused() { return eventSyncPaused }
        }
    }
    Component {
        id: clientComponent
        QtObject {
            property var sync: null
            function pauseEventSync() { sync.eventSyncPaused = true }
            function resumeEventSync() { sync.eventSyncPaused = false }
        }
    }
    Component {
        id: titleBarWindowComponent
        Item {
            width: 400; height: 300
            property Item appBar: Item { width: 400; height: 40 }
            Component.onCompleted: appBar.parent = this
        }
    }

    TestCase {
        name: "PadEventSync"
        when: windowShown

        // "移除" on a follower that never got ready unticks it wherever the user ticks devices.
        function test_removeFollowerUnticksEverywhere_data() {
            return [
                { tag: "known device", code: "AC00002", trees: [[2, false]] },
                { tag: "device no longer listed", code: "GONE01", trees: [] }
            ]
        }
        function test_removeFollowerUnticksEverywhere(data) {
            Fx.resetModels({ proxyModel, baseModel, treeModel, authTreeModel, treeProxyModel, selectedListModel })
            baseModel.populateData(Fx.groups([3])[0].userPads)
            for (const code of ["AC00001", "AC00002"]) proxyModel.set(code, "checked", true)
            const groupTree = createTemporaryObject(treeComponent, root)
            const authTree = createTemporaryObject(treeComponent, root)
            const sync = createTemporaryObject(syncComponent, root)
            const part = createTemporaryObject(partComponent, root, {
                window: createTemporaryObject(windowComponent, root), padCode: "AC00001", sync: sync,
                settings: null, trees: [groupTree, authTree] })
            part.removeFollower(data.code)
            compare(JSON.stringify(sync.removed), JSON.stringify([["AC00001", data.code]]), "the group lost the follower")
            compare(!!proxyModel.get(data.code, "checked"), false, "unticked in the list")
            compare(!!proxyModel.get("AC00001", "checked"), true, "the master stays ticked")
            compare(JSON.stringify(groupTree.calls), JSON.stringify(data.trees), "ticks changed in the group tree")
            compare(JSON.stringify(authTree.calls), JSON.stringify(data.trees), "ticks changed in the authorisation tree")
        }

        // The texts of the tool tips shown over the window.
        function shownTips(item) {
            let texts = []
            if (!item.visible) return texts
            if (item instanceof Text && item.text !== "") texts.push(item.text)
            for (let i = 0; i < item.children.length; ++i) texts = texts.concat(shownTips(item.children[i]))
            return texts
        }

        // The pill's tool tip says the state the group is in when it appears, also after a click made
        // before it appeared, and follows the state while it stays.
        function test_pauseTipSaysTheCurrentState_data() {
            return [
                { tag: "clicked before the tip appears", clickFirst: true },
                { tag: "clicked while the tip is shown", clickFirst: false }
            ]
        }
        function test_pauseTipSaysTheCurrentState(data) {
            const win = createTemporaryObject(titleBarWindowComponent, root)
            const sync = createTemporaryObject(masterSyncComponent, root, { eventSyncMasterWindow: win })
            const part = createTemporaryObject(partComponent, root, {
                window: win, padCode: "AC00001", checked: true, sync: sync, settings: null, trees: [], labelShown: true,
                client: createTemporaryObject(clientComponent, root, { sync: sync }) })
            const mouse = findChild(win.appBar, "padSyncPillMouse")
            const overlay = root.Overlay.overlay
            mouseMove(mouse, 10, 10)
            if (!data.clickFirst) tryVerify(() => shownTips(overlay).length > 0, 5000, "the tip appears on hover")
            mouseClick(mouse, 10, 10)
            verify(part.paused, "the click paused the group")
            tryCompare(findChild(win.appBar, "padSyncLabel"), "text", "已暂停")
            tryVerify(() => shownTips(overlay).length > 0, 5000, "the tip appears")
            compare(shownTips(overlay), ["已暂停"], "the tip over the paused pill")
            mouseClick(mouse, 10, 10)
            verify(!part.paused, "the second click resumed the group")
            tryVerify(() => shownTips(overlay).length > 0, 5000, "the tip is still shown")
            compare(shownTips(overlay), ["操作中"], "the tip over the running pill")
            mouseMove(root, 390, 290)
        }
    }
}
