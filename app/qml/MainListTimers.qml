import QtQuick

// The main window's clocks: the periodic list refresh (every fifth tick of the list
// timer), the tick that re-evaluates remaining and running times, and the one-shot
// timer after which the grid starts the small streams that a list or token needs.
Item {
    id: timers
    visible: false

    property var loader: null
    // The window is on screen; the time labels need no updates otherwise.
    property bool active: true
    property bool screenshotMode: false
    property int refreshInterval: 10
    property int listTickMs: 5000
    property int displayTickMs: 10000
    property int streamDelayMs: 1000
    readonly property bool shuttingDown: !!loader && loader.isShuttingDown

    property int refreshCount: 0
    property int displayTimeTick: 0

    readonly property alias phoneListTimer: listTimer
    readonly property alias displayTimeTimer: displayTimer
    readonly property alias streamTimer: streamOnce

    // Screenshot mode: the grid reloads the shown tiles' pictures.
    signal screenshotsDue()
    // The grid starts what the list and the token allow (streaming side).
    signal streamsDue()

    function tick() {
        if (shuttingDown) return
        const count = refreshCount
        refreshCount = count + 1
        if (count % 5 === 0) {
            if (loader && !loader.listRefreshInFlight) loader.reqRefreshList()
            return
        }
        // Every k-th tick, k from the interval in seconds; an interval under 5 s or off the
        // 5 s grid still gives a whole k of at least 1.
        const every = Math.max(1, Math.round(refreshInterval / 5))
        if (screenshotMode && (count + 1) % every === 0) screenshotsDue()
    }

    function stop() {
        listTimer.stop()
        displayTimer.stop()
        streamOnce.stop()
    }

    function reset() {
        stop()
        refreshCount = 0
    }

    Timer {
        id: listTimer
        interval: timers.listTickMs
        repeat: true
        running: !timers.shuttingDown
        onTriggered: timers.tick()
    }

    Timer {
        id: displayTimer
        interval: timers.displayTickMs
        repeat: true
        running: timers.active && !timers.shuttingDown
        onTriggered: timers.displayTimeTick++
    }

    Timer {
        id: streamOnce
        interval: timers.streamDelayMs
        repeat: false
        onTriggered: if (!timers.shuttingDown) timers.streamsDue()
    }
}
