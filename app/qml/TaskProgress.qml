pragma Singleton
import QtQuick

// The main window's batch-task cards and their polling. The polling itself comes
// with the device operations; the main window starts it and wakes it already.
QtObject {
    property bool started: false
    property real lastPingAt: 0

    function init() { started = true }
    function ping() { lastPingAt = Date.now() }
}
