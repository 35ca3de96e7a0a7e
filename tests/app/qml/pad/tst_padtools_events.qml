import QtQuick
import QtTest
import FluentUI
import "../../../../app/qml"

// The tools' own event posting reaches the main window's listeners of the event bus.
Item {
    id: root

    QtObject {
        id: fakeHost
        function screenshotDevices() { return ["AC001"] }
        function confirm(text, run) { run() }
        function closeWindowNow() {}
    }

    property var received: []
    // Listeners as the main window's, registered by hand: under this test runner the module's own
    // subscriber type registers with another copy of the bus.
    component Listener: QtObject {
        property string name
        signal triggered(var data)
        onTriggered: d => root.received.push([name, d])
    }
    Listener { id: screenshotListener; name: "reqBatchScreenshot" }
    Listener { id: rebootListener; name: "reqBatchReboot" }

    Component {
        id: toolsComponent
        PadTools {
            host: fakeHost
            device: ({ padCode: "AC001", equipmentId: 77, supplierType: 5 })
            report: function () {}
            request: function () {}
        }
    }

    TestCase {
        name: "PadToolsEvents"

        function initTestCase() {
            FluEventBus.register(screenshotListener)
            FluEventBus.register(rebootListener)
        }
        function cleanupTestCase() {
            FluEventBus.unregister(screenshotListener)
            FluEventBus.unregister(rebootListener)
        }
        function init() { root.received = [] }

        function test_local_screenshot_reaches_the_main_window() {
            const tools = createTemporaryObject(toolsComponent, root)
            tools.runTool("screenshot_local")
            compare(root.received.length, 1, "the main window heard of the screenshot: " + JSON.stringify(root.received))
            compare(root.received[0], ["reqBatchScreenshot", { podIdList: ["AC001"], from: "AC001" }])
        }

        function test_reboot_reaches_the_main_window() {
            const tools = createTemporaryObject(toolsComponent, root)
            tools.runTool("reboot")
            compare(root.received, [["reqBatchReboot", { padCode: "AC001", changeIP: false }]])
        }
    }
}
