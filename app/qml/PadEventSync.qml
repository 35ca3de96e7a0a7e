import QtQuick
import QtQuick.Controls
import FluentUI

// The phone window's part in event sync: its master or follower role and the
// title-bar pill that shows it.
Item {
    id: part
    objectName: "padEventSync"
    property var window: null
    property string padCode: ""
    property bool checked: false
    property var client: null
    property var sync: typeof groupControl !== "undefined" ? groupControl : null
    property var settings: typeof SettingsHelper !== "undefined" ? SettingsHelper : null
    // The right edge of the pill in the title bar.
    property real rightMargin: 0
    property bool labelShown: false

    readonly property bool eventSync: !!sync && sync.eventSync
    readonly property bool isEventSyncMaster: eventSync && !!sync && sync.eventSyncMasterWindow === window
    readonly property bool vornGroupMaster: !!sync && sync.streamType === 4 && isEventSyncMaster
    readonly property bool groupWaiting: vornGroupMaster && !sync.eventSyncPaused && !sync.groupInputReleased
    readonly property bool groupIncomplete: vornGroupMaster && !sync.eventSyncPaused && sync.groupExpectedCount > 0
                                            && !sync.eventSyncReady
    readonly property bool groupWarning: groupIncomplete && !groupWaiting && sync.groupTimedOut
    readonly property int groupMissingCount: sync ? Math.max(0, sync.groupExpectedCount - sync.groupReadyCount) : 0
    readonly property bool statusShown: eventSync && checked
    property bool paused: false

    function log() { if (typeof Logger !== "undefined") Logger.log.apply(Logger, arguments) }

    function checkedCodes() {
        return typeof proxyModel !== "undefined" && proxyModel ? proxyModel.getPadList().map(d => String(d.padCode)) : []
    }

    // Run once when the window has its device: takes a master role nobody holds.
    function ensureEventSyncMaster() {
        if (!sync || !window || window.isDestroying || !sync.eventSync || !checked) return
        const free = sync.isEventSyncMasterEmpty() || (sync.isEventSyncMaster(padCode) && !sync.eventSyncMasterWindow)
        if (!free) return
        // The Vorn master switch comes with the Vorn group.
        if (sync.streamType === 4) return log("ensureEventSyncMaster: Vorn master switch not available")
        sync.setEventSyncMaster(padCode, window)
    }

    function interruptsGroupInput() { return !!sync && sync.eventSync && sync.isEventSyncMaster(padCode) }

    // The master moves with the window to another phone.
    function followSwitch(nextPad) {
        if (!isEventSyncMaster || sync.streamType === 4) return
        sync.setEventSyncMaster(String(nextPad), window)
    }

    function releaseOnClose() {
        if (!sync || !window) return
        if (isEventSyncMaster && sync.streamType === 4) return log("releaseOnClose: Vorn master exit not available")
        const released = sync.releaseEventSyncMaster(window)
        const exitToo = settings && String(settings.get("syncExitOnMasterClose", false)) === "true"
        if (released && exitToo) sync.stopEventSync()
    }

    function togglePause() {
        if (!client) return
        if (paused) client.resumeEventSync()
        else client.pauseEventSync()
        readPaused()
        rereadPaused.restart()
    }

    // The phone client passes the pause on through its own thread; read again once it arrived.
    function readPaused() { paused = !!sync && sync.isEventSyncPaused() }
    Timer { id: rereadPaused; interval: 300; onTriggered: part.readPaused() }
    onEventSyncChanged: readPaused()

    Rectangle {
        objectName: "padSyncPill"
        parent: part.window ? part.window.appBar : null
        visible: part.statusShown
        anchors { right: parent ? parent.right : undefined; verticalCenter: parent ? parent.verticalCenter : undefined
                  rightMargin: part.rightMargin }
        width: part.labelShown ? 80 : 28
        height: 28
        radius: 14
        color: part.isEventSyncMaster ? (part.paused ? "#6b6f76" : "#2f7cf6") : "#2faa5e"
        Row {
            anchors.centerIn: parent
            spacing: 4
            FluText {
                text: part.isEventSyncMaster ? (part.paused ? "\u25B6" : "\u23F8") : "\u25CF"
                color: "white"
            }
            FluText {
                objectName: "padSyncLabel"
                visible: part.labelShown
                text: part.isEventSyncMaster ? (part.paused ? qsTr("已暂停") : qsTr("操作中")) : qsTr("同步中")
                color: "white"
            }
        }
        MouseArea {
            id: pillMouse
            objectName: "padSyncPillMouse"
            anchors.fill: parent
            hoverEnabled: true
            enabled: part.isEventSyncMaster
            onClicked: part.togglePause()
        }
        ToolTip.visible: pillMouse.containsMouse && part.isEventSyncMaster
        ToolTip.delay: 600
        ToolTip.text: part.paused ? qsTr("已暂停") : qsTr("操作中")
    }
}
