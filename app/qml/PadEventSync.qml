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
    // The group and authorisation trees, which keep ticks of their own.
    property var trees: [typeof treeModel !== "undefined" ? treeModel : null,
                         typeof authTreeModel !== "undefined" ? authTreeModel : null]
    // The right edge of the pill in the title bar.
    property real rightMargin: 0
    // The window's picture area: the Vorn waiting strip lies over its top.
    property var contentArea: null
    // The popup of the followers that are not ready (its rows are inside it, not in the title bar).
    readonly property alias missingList: missingPopup
    readonly property alias waitingStrip: waitingStrip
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
        takeMaster(padCode)
    }

    // The Vorn group follows its master with the checked pads as followers; the
    // main window makes sure the master has the preview leg of the group.
    function takeMaster(pad) {
        if (sync.streamType === 4) {
            sync.switchGroupMaster(String(pad), checkedCodes(), window)
            FluEventBus.post("reqEnsureMasterLeg", { padCode: String(pad) })
        } else {
            sync.setEventSyncMaster(String(pad), window)
        }
    }

    function interruptsGroupInput() { return !!sync && sync.eventSync && sync.isEventSyncMaster(padCode) }

    // The master moves with the window to another phone.
    function followSwitch(nextPad) {
        missingPopup.close()
        if (!isEventSyncMaster) return
        takeMaster(nextPad)
    }

    function releaseOnClose() {
        if (!sync || !window) return
        const exitToo = settings && String(settings.get("syncExitOnMasterClose", false)) === "true"
        if (isEventSyncMaster && sync.streamType === 4) {
            sync.exitGroupMaster(checkedCodes(), window)
            if (exitToo) sync.stopEventSync()
            return
        }
        const released = sync.releaseEventSyncMaster(window)
        if (released && exitToo) sync.stopEventSync()
    }

    // A follower that never got ready leaves the group and the selection.
    function removeFollower(code) {
        sync.removeGroupFollower(padCode, String(code), window)
        if (typeof proxyModel === "undefined" || !proxyModel) return
        const record = typeof baseModel !== "undefined" && baseModel ? baseModel.getDeviceMap(String(code)) : {}
        const equipmentId = record.equipmentId
        proxyModel.set(String(code), "checked", false)
        if (equipmentId === undefined || equipmentId === null || String(equipmentId) === "") return
        for (const tree of trees) if (tree) tree.checkDevice(Number(equipmentId), false)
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

    // Until the followers can follow, the master's input is held back.
    Rectangle {
        id: waitingStrip
        objectName: "groupWaitingStrip"
        parent: part.contentArea
        visible: part.groupWaiting && part.groupIncomplete
        z: 3
        anchors { top: parent ? parent.top : undefined; left: parent ? parent.left : undefined
                  right: parent ? parent.right : undefined }
        height: 25
        color: "#fff4dc"
        FluText {
            objectName: "groupWaitingText"
            anchors.centerIn: parent
            text: qsTr("从控连接中 %1/%2").arg(part.sync ? part.sync.groupReadyCount : 0)
                                          .arg(part.sync ? part.sync.groupExpectedCount : 0)
            color: "#5a4100"
            font.pixelSize: 12
        }
    }

    Rectangle {
        id: warningButton
        objectName: "groupWarningButton"
        parent: part.window ? part.window.appBar : null
        visible: part.groupWarning
        z: 2  // over the window's name
        anchors { right: parent ? parent.right : undefined; verticalCenter: parent ? parent.verticalCenter : undefined
                  rightMargin: part.rightMargin + (part.labelShown ? 86 : 34) }
        width: 34 + 7 * Math.max(0, String(part.groupMissingCount).length - 2)
        height: 26
        radius: 4
        color: warningMouse.containsMouse ? "#33ffd46a" : (part.window && part.window.titleBarColor ? part.window.titleBarColor
                                                                                                   : "transparent")
        Accessible.name: qsTr("从控未就绪")
        Row {
            anchors.centerIn: parent
            spacing: 2
            FluText { text: "⚠"; color: "#ffd46a" }
            FluText {
                objectName: "groupWarningCount"
                visible: part.groupMissingCount > 0
                text: String(part.groupMissingCount)
                color: "#ffd46a"
            }
        }
        MouseArea {
            id: warningMouse
            objectName: "groupWarningMouse"
            anchors.fill: parent
            hoverEnabled: true
            onClicked: if (part.sync && part.sync.groupMissingMembers.length > 0) missingPopup.open()
        }
        ToolTip.visible: warningMouse.containsMouse
        ToolTip.text: qsTr("从控未就绪")
        onVisibleChanged: if (!visible) missingPopup.close()
    }

    Popup {
        id: missingPopup
        objectName: "groupMissingPopup"
        parent: part.window ? part.window.appBar : null
        readonly property var codes: part.sync ? part.sync.groupMissingMembers : []
        x: parent ? parent.width - width : 0
        y: parent ? parent.height : 0
        width: parent ? Math.min(parent.width, 240) : 240
        height: Math.min(codes.length, 5) * 28 + topPadding + bottomPadding
        padding: 4
        onOpened: if (codes.length === 0) close()
        onCodesChanged: if (opened && codes.length === 0) close()
        ListView {
            objectName: "groupMissingList"
            anchors.fill: parent
            clip: true
            model: missingPopup.codes
            delegate: Item {
                required property var modelData
                width: ListView.view.width
                height: 28
                FluText {
                    id: codeText
                    anchors { left: parent.left; right: actions.left; verticalCenter: parent.verticalCenter; margins: 4 }
                    text: String(modelData)
                    elide: Text.ElideMiddle
                    MouseArea { id: codeMouse; anchors.fill: parent; hoverEnabled: true }
                    ToolTip.visible: codeMouse.containsMouse && codeText.truncated
                    ToolTip.text: String(modelData)
                }
                Row {
                    id: actions
                    anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                    FluTextButton { text: qsTr("复制"); onClicked: FluTools.clipText(String(modelData)) }
                    FluTextButton {
                        objectName: "groupMissingRemove_" + modelData
                        text: qsTr("移除")
                        onClicked: part.removeFollower(modelData)
                    }
                }
            }
        }
    }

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
        // Its own tool tip: the shared attached one shows the text it had when the hover began,
        // so a pause clicked within the delay showed the running state's text.
        ToolTip {
            objectName: "padSyncPillTip"
            visible: pillMouse.containsMouse && part.isEventSyncMaster
            delay: 600
            text: part.paused ? qsTr("已暂停") : qsTr("操作中")
        }
    }
}
