import QtQuick
import QtTest
import FluentUI

TestCase {
    name: "FluEventBus"

    Component { id: listener; FluEvent { property var got: [] ; onTriggered: data => got.push(data) } }

    function test_postReachesOnlyItsName() {
        const a = createTemporaryObject(listener, this, { name: "reqBatchReboot" })
        const b = createTemporaryObject(listener, this, { name: "activityEvent" })
        compare(FluEventBus.post("reqBatchReboot", { padCodes: ["X"] }), 1)
        compare(a.got.length, 1)
        compare(a.got[0].padCodes[0], "X")
        compare(b.got.length, 0)
    }

    function test_destroyedListenerIsForgotten() {
        const a = listener.createObject(this, { name: "gone" })
        a.destroy()
        wait(0)
        compare(FluEventBus.post("gone", {}), 0)
    }
}
