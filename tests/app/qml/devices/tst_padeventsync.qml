import QtQuick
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
    }
}
