import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Qt.labs.platform as Platform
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
    titleBarColor: "#FF0B2F52"
    // Notices over the picture, clear of the tool column and of the strips laid over the picture's top.
    infoBarArea: videoArea
    infoBarBelow: [padSync.waitingStrip, captureIndicator]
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
        tools.reqCleanVipState()
        padSync.ensureEventSyncMaster()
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
        scripts.interruptScript()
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
        onCameraChanged: (isFront, isOpen) => tools.onCameraChanged(isFront, isOpen)
        onMicrophoneChanged: isOpen => tools.onMicrophoneChanged(isOpen)
        onInjectVideoStreamResult: (action, result, code, msg) => tools.onInjectVideoStreamResult(action, result, code, msg)
        onInjectVideoStats: path => tools.onInjectVideoStats(path)
        onAdbCommandResult: result => tools.onAdbCommandResult(result)
    }

    PadTools {
        id: tools
        objectName: "padTools"
        host: window
        client: session.client
        device: window.device
        closing: window.isDestroying
        windowVisible: window.visible
        injectionListShown: window.sidePanelPage === 0 && sidePanel.liveTab === 1
    }

    Connections {
        target: tools.client
        ignoreUnknownSignals: true
        function onMicrophoneDevicesReady(devices) { tools.onMicrophoneDevicesReady(devices) }
    }

    Connections {
        target: typeof uploadManager !== "undefined" ? uploadManager : null
        ignoreUnknownSignals: true
        function onEventUploadUpdate(event) { tools.onUploadUpdate(event) }
        function onCloudVideoReady() { tools.onCloudVideoReady() }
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
        playing: window.scriptPlaying
        recorder: operationScript
        direction: window.direction
        remoteDirection: window.remoteDirection
        now: function () { return Utils.milliseconds() }
    }

    // ---- Key mapping ----

    PadKeyMapping {
        id: keyMapping
        objectName: "padKeyMapping"
        client: session.client
        frameWidth: window.width
        frameHeight: window.height
        overlayWidth: Math.max(1, keyMapOverlay.width)
        overlayHeight: Math.max(1, keyMapOverlay.height)
    }

    function findJoystickModel() { return keyMapping.findJoystickModel() }
    function calculateJoystickPosition(joystick) { return keyMapping.calculateJoystickPosition(joystick) }
    function updateJoystickState(joystick) { keyMapping.updateJoystickState(joystick) }
    function handleKeyPress(key, isPressed) { keyMapping.handleKeyPress(key, isPressed) }

    // ---- Operation scripts ----

    OperationScript { id: operationScript }
    readonly property alias operationScript: operationScript

    PadScripts {
        id: scripts
        objectName: "padScripts"
        host: window
        recorder: operationScript
        client: session.client
        input: input
        padCode: session.padCode
        isConnect: session.isConnect
        firstFrameReported: session.firstFrameReported
        isIdle: session.isIdle
        isDestroying: window.isDestroying
    }

    readonly property bool scriptBusy: scripts.scriptBusy
    readonly property bool scriptPlaying: scripts.scriptPlaying
    readonly property bool scriptPlayback: scripts.scriptPlayback
    readonly property bool recordingDraft: scripts.recordingDraft
    readonly property bool scriptReady: scripts.scriptReady
    property alias playbackScriptName: scripts.playbackScriptName
    function interruptsGroupInput() { return scripts.interruptsGroupInput() }
    function showScripts() { scripts.showScripts() }
    function toggleRecording() { scripts.toggleRecording() }
    function finishRecording() { scripts.finishRecording() }
    function togglePlayback() { scripts.togglePlayback() }
    function stopPlayback() { scripts.stopPlayback() }
    function queueScript(document, repeats, interval, name) { return scripts.queueScript(document, repeats, interval, name) }
    function interruptScript() { scripts.interruptScript() }
    function sendPadTouch(action, x, y, width, height) { input.sendPadTouch(action, x, y, width, height) }
    function sendPadScroll(x, y, width, height, step) { input.sendPadScroll(x, y, width, height, step) }
    function sendNavigationKey(key) { input.sendNavigationKey(key) }

    property var scriptWindow: null
    function openScriptManager() {
        if (!scriptWindow) {
            const component = Qt.createComponent(Qt.resolvedUrl("OperationScriptWindow.qml"))
            if (component.status !== Component.Ready) return log("script window:", component.errorString())
            scriptWindow = component.createObject(null, { pad: window, transientParent: window })
        }
        scriptWindow.show()
        scriptWindow.raise()
        scriptWindow.requestActivate()
        return scriptWindow
    }
    function hideScriptManager() { if (scriptWindow) scriptWindow.hide() }
    function saveScriptDraft() { if (scriptWindow) scriptWindow.saveDraft() }

    // ---- Layout ----

    Item {
        id: videoArea
        objectName: "padVideoArea"
        anchors { left: parent.left; top: parent.top; bottom: navigationBar.top; right: parent.right; rightMargin: window.spaceWidth }
        focus: true
        clip: true
        Keys.onPressed: event => { if (keyMapping.keyEvent(event, true)) event.accepted = true }
        Keys.onReleased: event => { if (keyMapping.keyEvent(event, false)) event.accepted = true }

        Rectangle { anchors.fill: parent; color: "black" }

        // The phone has the computer's camera or microphone on: say so over the picture.
        // No mouse area, so touches still reach the phone underneath.
        Rectangle {
            id: captureIndicator
            objectName: "captureIndicator"
            z: 2
            visible: tools.cameraOpen || tools.microphoneOpen
            anchors { top: parent.top; left: parent.left; margins: 6 }
            width: captureText.implicitWidth + 16
            height: captureText.implicitHeight + 8
            radius: height / 2
            color: "#ccd03030"
            FluText {
                id: captureText
                anchors.centerIn: parent
                color: "white"
                text: tools.cameraOpen && tools.microphoneOpen ? qsTr("摄像头和麦克风使用中")
                      : tools.cameraOpen ? qsTr("摄像头使用中") : qsTr("麦克风使用中")
            }
        }

        PadUploadList {
            id: uploadList
            objectName: "padUploadList"
            z: 3
            anchors { left: parent.left; bottom: parent.bottom; margins: 6 }
            width: Math.min(260, videoArea.width - 12)
        }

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
                enabled: !padSync.groupWaiting  // no input before the followers can follow it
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

            KeyMapOverlay {
                id: keyMapOverlay
                objectName: "padKeyMapOverlay"
                anchors.fill: parent
                visible: window.sidePanelPage === 2
                model: typeof keymapperModel !== "undefined" ? keymapperModel : null
            }
        }

        // Typed text while the phone's input method is open.
        TextInput {
            id: imeField
            width: 1; height: 1; opacity: 0
            onTextChanged: {
                if (text === "") return
                input.sendText(text)
                text = ""
            }
            Keys.onPressed: event => { if (input.imeKey(event.key, true)) event.accepted = true }
            Keys.onReleased: event => { if (input.imeKey(event.key, false)) event.accepted = true }
        }
    }

    Rectangle {
        id: navigationBar
        anchors { left: parent.left; right: parent.right; rightMargin: window.spaceWidth; bottom: parent.bottom }
        height: 40
        color: window.titleBarColor
        readonly property bool switchShown: window.maximisedOrFull && FluRouter.getWindowCount("/pad") === 1
        FluTextButton {
            objectName: "padPreviousDevice"
            anchors { left: parent.left; verticalCenter: parent.verticalCenter; leftMargin: 8 }
            visible: navigationBar.switchShown
            text: qsTr("上一台")
            onClicked: window.switchPad(-1)
        }
        FluTextButton {
            objectName: "padNextDevice"
            anchors { right: parent.right; verticalCenter: parent.verticalCenter; rightMargin: 8 }
            visible: navigationBar.switchShown
            text: qsTr("下一台")
            onClicked: window.switchPad(1)
        }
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
                    enabled: !padSync.groupWaiting
                    iconText: modelData.icon
                    iconColor: "white"
                    tipText: modelData.tip
                    onClicked: input.sendNavigationKey(modelData.key)
                }
            }
        }
    }

    // ---- Tools ----

    property int sidePanelPage: -1

    function runTool(name) { tools.runTool(name) }

    function setSidePanelWidth(w) {
        if (!maximisedOrFull) width = (width - spaceWidth) + w
        spaceWidth = w
        Qt.callLater(snapSize)
    }

    function openSidePanel(page) {
        sidePanelPage = page
        if (spaceWidth !== 240) setSidePanelWidth(240)
    }

    function closeSidePanel() {
        sidePanelPage = -1
        setSidePanelWidth(40)
        // Keys go to the phone again, not to an editor item of the key-mapping layer.
        videoArea.forceActiveFocus()
    }

    function confirm(text, onConfirm) {
        showDialog(qsTr("系统提示"), text, {
            negative: { text: qsTr("取消"), run: () => dialog.close() },
            positive: { text: qsTr("确定"), run: () => { dialog.close(); onConfirm() } }
        })
    }

    function showMessage(text, onClose) {
        showDialog(qsTr("系统提示"), text, {
            positive: { text: qsTr("确定"), run: () => { dialog.close(); if (onClose) onClose() } }
        })
    }

    function showCloseDialog(text) {
        showDialog(qsTr("系统提示"), text, {
            positive: { text: qsTr("确定"), run: () => { dialog.close(); window.close() } }
        })
    }

    function closeWindowNow() {
        prepareForClose()
        FluRouter.removeWindow(window)
    }

    function startWithToken(token) { session.start(token) }

    function openUploadDialog(title, filters, folder) {
        uploadDialog.title = title
        uploadDialog.nameFilters = filters
        uploadDialog.startIn = folder
        uploadDialog.open()
    }

    function addUploads(urls) {
        if (!urls || urls.length === 0) return
        if (typeof uploadManager !== "undefined" && typeof uploadManager.addUploads === "function") {
            const first = uploadManager.model ? uploadManager.model.rowCount() : 0
            uploadManager.addUploads(urls, session.padCode, device.equipmentId)
            if (uploadManager.model) uploadList.takeRows(uploadManager.model, first, uploadManager.model.rowCount())
        }
        else log("upload manager not available; files:", urls.length)
    }

    function openWebPage(path, pad, w, h, title) {
        FluRouter.navigate("/webview", { url: AppConfig.webHost + path, pads: [pad], width: w, height: h, title: title })
    }

    function openNamedPopup(file, properties) {
        const component = Qt.createComponent(Qt.resolvedUrl(file))
        if (component.status !== Component.Ready) {
            log("pad window popup not built yet:", file)
            return null
        }
        const popup = component.createObject(window.contentItem, properties || {})
        if (popup) popup.open()
        return popup
    }

    function openReplaceConfirm(equipmentId) {
        replaceConfirmDialog.equipmentId = equipmentId
        replaceConfirmDialog.open()
    }

    function openSharePopup(mainEdition) {
        const popup = openNamedPopup(mainEdition ? "DeviceSharePopup.qml" : "SharePopup.qml", { device: device })
        if (popup && popup.shareClosed) popup.shareClosed.connect(code => {
            if (session.idleByRelay && String(code) === session.padCode) session.recoverRelay()
        })
    }

    function openRelayPopup() {
        const popup = openNamedPopup("RelayPopup.qml", { device: device })
        if (popup && popup.generated) popup.generated.connect(code => {
            if (!isDestroying && String(code) === session.padCode) session.enterRelay()
        })
    }

    function openClipboardWindow() {
        const existing = childWindows.find(w => w && w.route === "/clipboard")
        if (existing) {
            existing.show()
            existing.raise()
            existing.requestActivate()
            return
        }
        const child = FluRouter.navigate("/clipboard", { control: session.client, parentWindow: window })
        if (child) childWindows = childWindows.concat([child])
    }

    function screenshotDevices() {
        if (padSync.isEventSyncMaster && typeof proxyModel !== "undefined")
            return proxyModel.getPadList().map(d => String(d.padCode))
        return [session.padCode]
    }

    function openScreenshotFolder() {
        const pictures = String(Platform.StandardPaths.writableLocation(Platform.StandardPaths.PicturesLocation))
        Qt.openUrlExternally(pictures + "/" + AppConfig.projectName)
    }

    function takeScreenshot() {
        if (!session.client || !session.isConnect) return
        session.client.screenshot(false)
        session.report("phone_play_action", { label: "screenshot_remote" })
    }

    FileChooser {
        id: uploadDialog
        objectName: "padFileChooser"
        onAccepted: files => window.addUploads(files.map(u => String(u)))
        onFailed: message => window.showError(message)
    }

    ReplaceConfirmDialog {
        id: replaceConfirmDialog
        onConfirmed: (equipmentId, keepLangTimezone) => {
            FluEventBus.post("reqBatchExchange", { equipmentId: equipmentId, keepLangTimezone: keepLangTimezone })
            window.closeWindowNow()
        }
    }

    Rectangle {
        id: toolColumn
        objectName: "padToolColumn"
        anchors { right: parent.right; top: parent.top; bottom: parent.bottom }
        width: window.sidePanelPage >= 0 ? 0 : window.spaceWidth
        visible: width > 0
        color: "#FFF3F5F8"
        clip: true
        Column {
            id: toolHeader
            anchors.horizontalCenter: parent.horizontalCenter
            topPadding: 6
            spacing: 2
            FluIconButton {
                objectName: "padHideTools"
                width: 32; height: 24
                iconText: "\u00BB"
                tipText: qsTr("隐藏工具栏")
                onClicked: window.setSidePanelWidth(0)
            }
            FluText {
                objectName: "padLatency"
                anchors.horizontalCenter: parent.horizontalCenter
                text: session.latencyText
                color: session.latencyColor
                font.pixelSize: 10
            }
            FluIconButton {
                objectName: "padCopyCode"
                width: 32; height: 30
                iconText: "#"
                tipText: qsTr("点击复制编码")
                onClicked: window.copyPadCodeToClipboard()
            }
        }
        Item {
            anchors { left: parent.left; right: parent.right; top: toolHeader.bottom; bottom: parent.bottom }
            ExpandableToolBar {
                id: toolBar
                objectName: "padToolBar"
                permissionList: {
                    try {
                        const list = JSON.parse(String(window.settingsGet("permissionList", "[]")))
                        return Array.isArray(list) ? list : []
                    } catch (e) {
                        return []
                    }
                }
                isTeamSubUser: Number(window.settingsGet("isTeamSubUser", 0))
                isSuperAdminGroup: Number(window.settingsGet("isSuperAdminGroup", 0)) === 1
                onExpandedChanged: window.setSidePanelWidth(expanded ? 80 : 40)
                onToolClicked: entry => window.runTool(entry.name)
            }
        }
    }

    PadSidePanel {
        id: sidePanel
        objectName: "padSidePanel"
        anchors { right: parent.right; top: parent.top; bottom: parent.bottom }
        width: window.sidePanelPage >= 0 ? window.spaceWidth : 0
        visible: window.sidePanelPage >= 0
        tools: tools
        keyMapOverlay: keyMapOverlay
        page: Math.max(0, window.sidePanelPage)
        onBackRequested: window.closeSidePanel()
        onKeyMapSaved: window.closeSidePanel()
        onUploadVideoRequested: window.openUploadDialog(qsTr("选择上传视频"), [qsTr("所有文件 (*.*)")], "home")
    }

    // ---- Title bar ----

    readonly property var titleLayout: Rules.titleBarLayout(width, {
        showTools: spaceWidth === 0, scriptBusy: scriptBusy, recordingBarWidth: recordingBar.implicitWidth,
        syncStatusShown: padSync.statusShown, eventSync: padSync.eventSync,
        hasModelName: !!(device.displayName || device.configName)
    })
    showStayTop: titleLayout.stayTop && !titleLayout.compactClose
    showTitle: titleLayout.nameShown && !titleLayout.compactClose
    showMinimize: !titleLayout.compactClose
    showMaximize: !titleLayout.compactClose

    ScriptRecordingBar {
        id: recordingBar
        objectName: "scriptRecordingBar"
        parent: window.appBar
        pad: window
        visible: window.scriptBusy
        anchors { right: parent.right; verticalCenter: parent.verticalCenter
                  rightMargin: (window.titleLayout.compactClose ? 1 : (window.showStayTop ? 4 : 3)) * 40 + 4
                               + (levelSelector.visible ? levelSelector.width + 8 : 0) }
    }

    FluComboBox {
        id: levelSelector
        objectName: "padLevelSelector"
        parent: window.appBar
        visible: window.titleLayout.levelSelector
        anchors { right: parent.right; verticalCenter: parent.verticalCenter; rightMargin: (window.showStayTop ? 4 : 3) * 40 + 4 }
        width: 54
        height: 26
        model: window.levelLabels.slice(0, session.videoLevels.length)
        currentIndex: session.windowVideoLevelIndex
        onActivated: index => window.requestVideoLevelChange(index)
    }

    PadEventSync {
        id: padSync
        window: window
        padCode: session.padCode
        checked: window.device.checked === true
        client: session.client
        labelShown: window.titleLayout.syncLabel
        rightMargin: (window.showStayTop ? 4 : 3) * 40 + 4
        contentArea: videoArea
    }

    FluIconButton {
        objectName: "padShowTools"
        parent: window.appBar
        visible: window.spaceWidth === 0 && window.sidePanelPage < 0
        anchors { right: parent.right; verticalCenter: parent.verticalCenter
                  rightMargin: (window.showStayTop ? 4 : 3) * 40 + (levelSelector.visible ? levelSelector.width + 8 : 4) }
        width: 26; height: 26
        iconText: "\u00AB"
        iconColor: "white"
        tipText: qsTr("显示工具栏")
        onClicked: window.setSidePanelWidth(40)
    }

    // ---- Video level ----

    readonly property var levelLabels: [qsTr("超清"), qsTr("高清"), qsTr("普通"), qsTr("流畅")]

    function otherPhoneWindows() {
        return FluRouter.getWindows("/pad").filter(w => w !== window && !w.isDestroying)
    }

    function requestVideoLevelChange(index) {
        if (isDestroying || index === session.windowVideoLevelIndex || !session.levelAt(index)) return
        applyVideoLevelIndex(index)
        const others = otherPhoneWindows()
        if (others.length === 0) return
        videoLevelSyncDialog.levelIndex = index
        videoLevelSyncDialog.levelName = levelLabels[index] || ""
        videoLevelSyncDialog.targetWindows = others
        videoLevelSyncDialog.open()
    }

    function applyVideoLevelIndex(index) {
        if (isDestroying || !session.levelAt(index)) return
        videoLevelSyncDialog.close()
        session.applyVideoLevelIndex(index)
    }

    function syncVideoLevelToOtherWindows() {
        const index = videoLevelSyncDialog.levelIndex
        for (const w of videoLevelSyncDialog.targetWindows)
            if (w && !w.isDestroying && FluRouter.getWindows("/pad").indexOf(w) >= 0) w.applyVideoLevelIndex(index)
        videoLevelSyncDialog.close()
    }

    PadVideoLevelSyncDialog {
        id: videoLevelSyncDialog
        objectName: "videoLevelSyncDialog"
        parent: window.contentItem
        onSyncRequested: window.syncVideoLevelToOtherWindows()
    }

    // ---- Moving to another device ----

    function switchPad(offset) {
        if (scriptBusy) return showError(qsTr("请先结束当前脚本，再切换云机。"))
        const sync = typeof groupControl !== "undefined" && groupControl && groupControl.isEventSync()
        // Both lists hold device maps (getAllPadCodeList the running devices, despite its name).
        const list = typeof proxyModel === "undefined" ? []
                   : (sync ? proxyModel.getPadList() : proxyModel.getAllPadCodeList()).map(d => String(d.padCode))
        const at = list.indexOf(String(session.padCode))
        if (list.length === 0 || at < 0) return log("switchPad: device not in the list")
        const target = at + offset
        if (target < 0 || target >= list.length) return showError(qsTr("没有更多云机了"))
        showLoading(qsTr("正在切换云机..."))
        session.stop()
        session.cancelRelayRecover()
        session.idleByRelay = false
        session.isIdle = false
        setPadArgument({ padCode: String(list[target]) })
        padSync.followSwitch(list[target])
        title = device.padName ? String(device.padName) : session.padCode
        session.reqStsToken(device.supplierType, session.padCode)
    }

    DropArea {
        objectName: "padDropArea"
        anchors.fill: parent
        onDropped: drop => {
            if (!drop.hasUrls) return
            window.addUploads(drop.urls.map(u => String(u)))
            drop.accept()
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
                objectName: "padIdleResume"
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
        padSync.releaseOnClose()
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
        scripts.interruptScript()
        if (scriptWindow) {
            scriptWindow.destroy()
            scriptWindow = null
        }
        session.stop()
    }

    property bool scriptCloseConfirmed: false

    GenericDialog {
        id: scriptCloseDialog
        objectName: "scriptCloseDialog"
        title: qsTr("关闭云机窗口？")
        message: qsTr("关闭此窗口将停止这台云机的脚本，未保存的录制将丢失。")
        width: Math.min(340, window.width - 12)
        negativeText: qsTr("取消")
        positiveText: qsTr("关闭")
        onNegativeClickListener: () => scriptCloseDialog.close()
        onPositiveClickListener: () => {
            scriptCloseDialog.close()
            window.scriptCloseConfirmed = true
            window.close()
        }
    }

    closeListener: function () {
        if (scriptBusy && !scriptCloseConfirmed && FluRouter.getWindows("/pad").indexOf(window) >= 0) {
            scriptCloseDialog.open()
            return false
        }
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

    // The local screenshot saves its pictures silently otherwise: say where they are.
    FluEvent {
        name: "batchScreenshotSaved"
        onTriggered: data => {
            if (!isDestroying && data && String(data.padCode) === session.padCode)
                window.showSuccess(qsTr("截图已保存到 %1").arg(data.folder), 5000)
        }
    }

    Component.onDestruction: if (!closePrepared) prepareForClose()
}
