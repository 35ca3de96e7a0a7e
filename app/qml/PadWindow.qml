import QtQuick
import QtQuick.Controls
import QtQuick.Window
import FluentUI
import Utils 1.0
import "."
import "PadRules.js" as Rules

// The window of one cloud phone: its live screen and sound, input, and the
// session's life cycle (route "/pad", one window per device code).
FluWindow {
    id: window

    title: device.padName ? String(device.padName) : String(device.padCode || "")
    width: 200
    height: 364
    appBarHeight: 40
    showStayTop: true
    titleBarColor: "#FF0B2F52"
    titleColor: "white"

    property var device: ({})
    property bool isDestroying: false
    property var childWindows: []
    property bool initialConnectionPending: false
    // Local orientation: 0 portrait, 1 landscape.
    property int direction: 0
    property int lastDirection: 0
    property int remoteDirection: 0
    property int remoteRotation: 0
    property int remoteScreenWidth: 0
    property int remoteScreenHeight: 0
    property bool latchedWidePortraitDevice: false
    property real aspectRatio: 16 / 9
    property int spaceWidth: 40
    readonly property int spaceHeight: 80
    readonly property real contentRatio: direction === 0 ? 1 / aspectRatio : aspectRatio
    readonly property bool maximisedOrFull: visibility === Window.Maximized || visibility === Window.FullScreen

    readonly property alias client: session.client
    readonly property alias isConnect: session.isConnect

    minimumWidth: (direction === 0 ? 160 : 284) + spaceWidth
    minimumHeight: (direction === 0 ? 284 : 160) + spaceHeight - 40

    function log() { if (typeof Logger !== "undefined") Logger.log.apply(Logger, arguments) }

    function setPadArgument(arg) {
        const given = arg || {}
        let snapshot = {}
        try {
            if (typeof baseModel !== "undefined" && given.padCode) snapshot = baseModel.getDeviceMap(String(given.padCode))
        } catch (e) {
            snapshot = {}
        }
        const next = snapshot && snapshot.padCode ? Object.assign({}, snapshot) : Object.assign({}, given)
        if (given.checked === true || given.checked === false) next.checked = given.checked
        if (given.batchVideo) next.batchVideo = given.batchVideo
        device = next
    }

    onInitArgument: arg => {
        if (isDestroying) return
        const first = !device.padCode
        setPadArgument(arg)
        if (!first) return
        initializeGeometry()
        initialConnectionPending = true
        Qt.callLater(startInitialConnection)
    }

    onVisibleChanged: startInitialConnection()

    function startInitialConnection() {
        if (!initialConnectionPending || !visible || isDestroying) return
        initialConnectionPending = false
        session.reqStsToken(device.supplierType, session.padCode)
    }

    // ---- Geometry ----

    function settingsGet(key, fallback) {
        return typeof SettingsHelper !== "undefined" ? SettingsHelper.get(key, fallback) : fallback
    }

    function snapSize() {
        if (maximisedOrFull) return
        const contentWidth = Math.max(1, width - spaceWidth)
        height = Math.round(contentWidth / contentRatio + spaceHeight)
    }

    function initializeWindowSize(contentWidth) {
        const w = Number(contentWidth) > 0 && isFinite(contentWidth) ? Math.round(contentWidth) : 160
        width = w + spaceWidth
        height = Math.round(w / contentRatio + spaceHeight)
    }

    function currentScreenGeometry() {
        const s = window.screen
        if (s && s.desktopAvailableWidth > 0)
            return Qt.rect(s.virtualX, s.virtualY, s.desktopAvailableWidth, s.desktopAvailableHeight)
        if (s) return Qt.rect(s.virtualX, s.virtualY, s.width, s.height)
        return Qt.rect(0, 0, 1920, 1080)
    }

    function centerOnCurrentScreen() {
        const g = currentScreenGeometry()
        x = g.x + Math.max(0, (g.width - width) / 2)
        y = g.y + Math.max(0, (g.height - height) / 2)
    }

    function restorePositionOnCurrentScreen(px, py) {
        const g = currentScreenGeometry()
        const cx = px + width / 2
        const cy = py + height / 2
        if (cx < g.x || cx > g.x + g.width || cy < g.y || cy > g.y + g.height) return centerOnCurrentScreen()
        x = Math.min(Math.max(px, g.x), g.x + Math.max(0, g.width - width))
        y = Math.min(Math.max(py, g.y), g.y + Math.max(0, g.height - height))
    }

    function initializeGeometry() {
        const code = session.padCode
        if (Number(settingsGet("windowModify", 1)) === 0 && typeof windowSizeHelper !== "undefined") {
            const remembered = Number(windowSizeHelper.get(code, "w", 0))
            if (remembered > 0) {
                initializeWindowSize(remembered)
                const px = Number(windowSizeHelper.get(code, "x", -1))
                const py = Number(windowSizeHelper.get(code, "y", -1))
                if (px === -1 && py === -1) centerOnCurrentScreen()
                else restorePositionOnCurrentScreen(px, py)
                return
            }
        }
        const preset = Number(settingsGet("windowSize", 1))
        const widths = [480, 320, 160]
        initializeWindowSize(preset === 3 ? Number(settingsGet("customWidth", 160)) : (widths[preset] || 320))
        centerOnCurrentScreen()
    }

    function saveGeometry() {
        if (Number(settingsGet("windowModify", 1)) !== 0 || maximisedOrFull || typeof windowSizeHelper === "undefined")
            return
        try {
            const contentWidth = width - spaceWidth
            const contentHeight = height - spaceHeight
            const shortSide = direction === 0 ? contentWidth : contentHeight
            const longSide = direction === 0 ? contentHeight : contentWidth
            windowSizeHelper.save(session.padCode, "x", x)
            windowSizeHelper.save(session.padCode, "y", y)
            windowSizeHelper.save(session.padCode, "w", shortSide)
            windowSizeHelper.save(session.padCode, "h", longSide)
        } catch (e) {
            log("saveGeometry failed:", e)
        }
    }

    function resizeForDirection() {
        if (maximisedOrFull) return
        if (direction === 0) {
            const h = height - spaceHeight
            width = h + spaceWidth
            height = Math.round(h * aspectRatio + spaceHeight)
        } else {
            const w = width - spaceWidth
            width = Math.round(w * aspectRatio + spaceWidth)
            height = w + spaceHeight
        }
    }

    function rotateWindow() {
        direction = (direction + 1) % 2
        resizeForDirection()
        session.report("phone_play_action", { label: "rotation" })
    }

    onContentRatioChanged: Qt.callLater(snapSize)
    onVisibilityChanged: {
        if (maximisedOrFull) {
            lastDirection = direction
        } else {
            direction = lastDirection
            padVideo.streamRotation = remoteRotation
            Qt.callLater(snapSize)
        }
    }

    function followRemoteScreen(w, h, rotation) {
        if (isDestroying || w <= 0 || h <= 0) return
        remoteScreenWidth = w
        remoteScreenHeight = h
        if (rotation === 90 || rotation === 270) latchedWidePortraitDevice = false
        else if (w > h) latchedWidePortraitDevice = true
        remoteDirection = w > h ? 1 : 0
        aspectRatio = remoteDirection === 0 ? h / w : Math.max(w, h) / Math.min(w, h)
        remoteRotation = rotation
        if (maximisedOrFull) {
            if (direction !== remoteDirection) direction = remoteDirection
            return
        }
        if (direction !== remoteDirection) {
            direction = remoteDirection
            resizeForDirection()
        }
    }

    // ---- Clipboard ----

    function receiveRemoteClipboard(text) {
        if (isDestroying || !window.active || !text) return
        FluTools.clipText(text)
    }

    function copyPadCodeToClipboard(code) {
        const value = code === undefined ? session.padCode : String(code)
        if (isDestroying || !value) return
        FluTools.clipText(value)
        showSuccess(qsTr("复制成功"))
    }

    // ---- Dialogs ----

    function showDialog(title, message, buttons) {
        dialog.title = title
        dialog.message = message
        dialog.buttonFlags = 0
        dialog.onNegativeClickListener = null
        dialog.onPositiveClickListener = null
        dialog.onNeutralClickListener = null
        if (buttons.negative) {
            dialog.negativeText = buttons.negative.text
            dialog.onNegativeClickListener = buttons.negative.run
            dialog.buttonFlags |= FluContentDialogType.NegativeButton
        }
        if (buttons.positive) {
            dialog.positiveText = buttons.positive.text
            dialog.onPositiveClickListener = buttons.positive.run
            dialog.buttonFlags |= FluContentDialogType.PositiveButton
        }
        dialog.open()
    }

    function showDetailConnectionError(message) {
        hideLoading()
        showDialog(qsTr("系统提示"), message || qsTr("连接云机失败，请重试。"), {
            negative: { text: qsTr("取消"), run: () => { dialog.close(); window.close() } },
            positive: { text: qsTr("重连"), run: () => { dialog.close(); session.reconnect() } }
        })
    }

    GenericDialog { id: dialog; objectName: "padDialog" }

    Connections {
        target: session
        function onConnectionErrorRequested(message) { window.showDetailConnectionError(message) }
        function onSessionErrorRequested(code, message) {
            window.hideLoading()
            window.showDialog(qsTr("系统提示"), message + "\n\r" + session.padCode, {
                positive: { text: qsTr("确定"), run: () => { dialog.close(); window.close() } }
            })
        }
        function onRoomErrorRequested(code) {
            window.hideLoading()
            window.showDialog(qsTr("系统提示"),
                              qsTr("长时间未操作云机，已自动托管到云端(云机内应用仍在运行)") + "\n\r" + session.padCode, {
                negative: { text: qsTr("退出"), run: () => {
                    dialog.close()
                    session.report("phone_play_action", { label: "idleQuit" })
                    window.close()
                } },
                positive: { text: qsTr("重连"), run: () => {
                    if (!session.isConnect) {
                        session.reconnect()
                        session.report("phone_play_action", { label: "idleReconnect" })
                    }
                    dialog.close()
                } }
            })
        }
        function onRelayRecoverFailed(message) { window.showError(message) }
        function onLoadingChanged() {
            if (session.loading) window.showLoading(qsTr("正在连接云机..."))
            else window.hideLoading()
        }
    }

    // ---- Session ----

    SessionObserver {
        id: sessionObserver
        onScreenChanged: (w, h, rotation) => window.followRemoteScreen(w, h, rotation)
        onClipboardMessageReceived: text => window.receiveRemoteClipboard(text)
        onImeInputState: (isOpen, option) => { if (isOpen) imeField.forceActiveFocus(); else videoArea.forceActiveFocus() }
        onDisconnected: window.latchedWidePortraitDevice = false
        onClosed: window.latchedWidePortraitDevice = false
    }

    PadSession {
        id: session
        objectName: "padSession"
        device: window.device
        videoItem: padVideo
        observer: sessionObserver
        closing: window.isDestroying
        windowIndex: function () { return FluRouter.getWindowIndex(window) }
    }

    PadInput {
        id: input
        objectName: "padInput"
        client: session.client
        direction: window.direction
        remoteDirection: window.remoteDirection
        now: function () { return Utils.milliseconds() }
    }

    // ---- Layout ----

    Item {
        id: videoArea
        objectName: "padVideoArea"
        anchors { left: parent.left; top: parent.top; bottom: navigationBar.top; right: toolColumn.left }
        focus: true
        clip: true

        Rectangle { anchors.fill: parent; color: "black" }

        VideoRenderItemEx {
            id: padVideo
            objectName: "padVideo"
            anchors.centerIn: parent
            width: Math.min(videoArea.width, videoArea.height * window.contentRatio)
            height: width / window.contentRatio
            remoteLogicalWidth: window.remoteScreenWidth
            remoteLogicalHeight: window.remoteScreenHeight
            widePortraitRemote: (window.remoteRotation === 0 || window.remoteRotation === 180)
                                && window.latchedWidePortraitDevice
            streamRotation: window.remoteRotation

            Rectangle {
                anchors.fill: parent
                visible: !padVideo.hasVideo
                color: "white"
                Image {
                    anchors.centerIn: parent
                    width: Math.min(parent.width / 2, 96)
                    fillMode: Image.PreserveAspectFit
                    source: "qrc:/res/logo.png"
                }
            }

            MouseArea {
                id: touchArea
                objectName: "padTouchArea"
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton
                onPressed: mouse => input.press(mouse.x, mouse.y, padVideo.width, padVideo.height)
                onPositionChanged: mouse => input.move(mouse.x, mouse.y)
                onReleased: mouse => input.release(mouse.x, mouse.y)
                onCanceled: input.releaseTouch()
                onWheel: wheel => {
                    const delta = wheel.angleDelta.y !== 0 ? wheel.angleDelta.y : wheel.pixelDelta.y
                    input.wheel(delta, wheel.x, wheel.y, padVideo.width, padVideo.height)
                }
            }
        }

        // Typed text while the phone's input method is open.
        TextInput {
            id: imeField
            width: 1; height: 1; opacity: 0
            onTextChanged: {
                if (text === "") return
                if (session.client) session.client.sendInputText(text)
                text = ""
            }
        }
    }

    Rectangle {
        id: navigationBar
        anchors { left: parent.left; right: toolColumn.left; bottom: parent.bottom }
        height: 40
        color: window.titleBarColor
        Row {
            anchors.centerIn: parent
            spacing: Math.max(8, (navigationBar.width - 3 * 32) / 4)
            Repeater {
                model: [{ key: 4, icon: "\u25C1", tip: qsTr("返回") }, { key: 3, icon: "\u25CB", tip: qsTr("主页") },
                        { key: 187, icon: "\u25A1", tip: qsTr("最近任务") }]
                delegate: FluIconButton {
                    required property var modelData
                    objectName: "padNavKey" + modelData.key
                    width: 32; height: 32
                    iconText: modelData.icon
                    iconColor: "white"
                    tipText: modelData.tip
                    onClicked: input.sendNavigationKey(modelData.key)
                }
            }
        }
    }

    Rectangle {
        id: toolColumn
        anchors { right: parent.right; top: parent.top; bottom: parent.bottom }
        width: window.spaceWidth
        visible: width > 0
        color: "#FFF3F5F8"
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            topPadding: 6
            spacing: 4
            FluText {
                objectName: "padLatency"
                anchors.horizontalCenter: parent.horizontalCenter
                text: session.latencyText
                color: session.latencyColor
                font.pixelSize: 10
            }
            FluIconButton {
                objectName: "padRotate"
                width: 32; height: 32
                iconText: "\u21BB"
                tipText: qsTr("旋转")
                onClicked: window.rotateWindow()
            }
            FluIconButton {
                width: 32; height: 32
                iconText: "+"
                tipText: qsTr("音量+")
                onClicked: if (session.client) session.client.volumeUp()
            }
            FluIconButton {
                width: 32; height: 32
                iconText: "\u2212"
                tipText: qsTr("音量-")
                onClicked: if (session.client) session.client.volumeDown()
            }
            FluIconButton {
                objectName: "padCopyCode"
                width: 32; height: 32
                iconText: "#"
                tipText: qsTr("点击复制编码")
                onClicked: window.copyPadCodeToClipboard()
            }
        }
    }

    // Idle and relay cover.
    Rectangle {
        objectName: "padIdleOverlay"
        anchors.fill: videoArea
        visible: session.isIdle
        color: "#E6000000"
        Column {
            anchors.centerIn: parent
            width: parent.width - 24
            spacing: 10
            FluText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: "white"
                text: session.idleByRelay ? qsTr("设备已在其他端接力使用") : qsTr("长时间未操作,已进入待机状态")
            }
            FluText {
                width: parent.width
                visible: !session.idleByRelay
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: "#CCFFFFFF"
                font.pixelSize: 11
                text: qsTr("(待机状态可减少流量消耗,设备内应用将持续运行)")
            }
            FluText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                color: "white"
                text: session.padCode
            }
            FluFilledButton {
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("恢复使用")
                onClicked: session.resumeFromIdle()
            }
            FluButton {
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("退出设备")
                onClicked: {
                    session.report("phone_play_action", { label: "idleQuit" })
                    window.close()
                }
            }
            FluText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: "#CCFFFFFF"
                font.pixelSize: 11
                text: qsTr("(退出设备后,设备内应用将持续运行)")
            }
        }
    }

    // ---- Closing ----

    property bool closePrepared: false

    function prepareForClose() {
        if (closePrepared) {
            log("==============销毁中，不要重复调用")
            return
        }
        closePrepared = true
        const w = width
        const h = height
        width = w
        height = h
        isDestroying = true
        for (const child of childWindows) {
            try {
                child.close()
            } catch (e) {
                log("Failed to close child window:", e)
            }
        }
        childWindows = []
        session.stop()
    }

    closeListener: function () {
        if (!closePrepared) {
            session.report("phone_play", { label: "close", str4: session.streamEventUid,
                                           str5: session.currentStreamType })
            saveGeometry()
            prepareForClose()
        }
        return true
    }

    FluEvent {
        name: "closePadWindow"
        onTriggered: data => {
            if (data && String(data.padCode) === session.padCode) {
                window.prepareForClose()
                FluRouter.removeWindow(window)
            }
        }
    }

    Component.onDestruction: if (!closePrepared) prepareForClose()
}
