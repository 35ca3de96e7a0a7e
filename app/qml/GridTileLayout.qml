import QtQuick
import QtQuick.Controls
import FluentUI
import Utils 1.0
import "."
import "DeviceView.js" as View

// The device grid over the filter proxy, with rubber-band selection. A running tile
// shows its device's small live stream (stream mode) or its screenshot (screenshot
// mode); a stopped or expired one a status panel. After the view settles it tells
// which devices are visible.
Item {
    id: grid
    property var proxy: typeof proxyModel !== "undefined" ? proxyModel : null
    property var loader: null
    property int cardWidth: 195
    property int cardHeight: 349
    property int spacing: 10
    property bool eventSync: false
    property bool rubberBandMode: false
    property var now: () => Date.now()
    // "stream" or "screenshot", read when the window opens.
    property string viewModeType: "stream"
    property int viewDirection: 0
    property string apiHost: AppConfig.apiHost
    property var sendJson: function (url, body, callable) {
        let params = Network.postJson(url)
        for (const key in body) params = Array.isArray(body[key]) ? params.addList(key, body[key]) : params.add(key, body[key])
        params.bind(grid).go(callable)
    }
    property var showError: function (text) { if (grid.Window.window && grid.Window.window.showError) grid.Window.window.showError(text) }
    readonly property alias view: gridView
    readonly property alias bandVisible: band.visible
    readonly property alias viewDebounce: viewDebounce
    signal contextMenuRequested(var device)
    signal openWindowRequested(var device)
    // The status panel's buttons: a phone that can be restored, an expired one.
    signal restoreDeviceRequested(var equipmentId)
    signal deleteExpiredDeviceRequested(var equipmentId)

    // The visible devices after the view settled (source, filter, size or scroll).
    signal visibleItemsChanged(var items)
    signal videoItemReady(string padCode, var item)
    signal itemDestroy(string padCode)

    // Scrolling emits once, after the movement stops.
    function handleViewChange() { viewDebounce.restart() }
    function publishStoppedViewport() {
        if (gridView.moving) return
        viewDebounce.stop()
        visibleItemsChanged(getVisibleItems())
    }
    function scrollToOffset(off) {
        gridView.contentY = off
        handleViewChange()
    }
    Connections {
        target: grid.proxy
        ignoreUnknownSignals: true
        function onAuthorizeFilterChanged() { grid.handleViewChange() }
        function onSortTypeChanged() { grid.handleViewChange() }
        function onDataChanged() { grid.handleViewChange() }
        function onRowsMoved() { grid.handleViewChange() }
        function onRowsInserted() { grid.handleViewChange() }
        function onRowsRemoved() { grid.handleViewChange() }
        function onLayoutChanged() { grid.handleViewChange() }
        function onModelReset() { grid.handleViewChange() }
    }
    Timer {
        id: viewDebounce
        interval: Qt.platform.os === "windows" && grid.viewModeType === "stream" ? 65 : 120
        repeat: false
        onTriggered: grid.visibleItemsChanged(grid.getVisibleItems())
    }

    // The delegates on screen, in the order of the view's content children.
    function visibleDelegates() {
        const out = []
        const content = gridView.contentItem
        if (!grid.proxy || !content) return out
        const items = content.children
        for (let i = 0; i < items.length; ++i) {
            const item = items[i]
            if (item.padCode === undefined || !item.visible || !item.contentBuilt || item.index < 0) continue
            const r = item.mapToItem(gridView, 0, 0, item.width, item.height)
            if (r.x + r.width <= 0 || r.x >= gridView.width || r.y + r.height <= 0 || r.y >= gridView.height) continue
            out.push(item)
        }
        return out
    }
    function getVisibleItems() { return visibleDelegates().map(d => d.padCode) }
    function getItemByPadCode(padCode) {
        const items = gridView.contentItem ? gridView.contentItem.children : []
        for (let i = 0; i < items.length; ++i) {
            const item = items[i]
            if (item.padCode === padCode && item.index >= 0 && item.videoItem) return item.videoItem
        }
        return null
    }

    // ---- Screenshot mode ----

    function reqScreenshotList(podList) {
        if (!podList || podList.length === 0) return
        const body = { padCodes: podList, rotation: 0, broadcast: false, definition: 60,
                       resolutionWidth: 288, resolutionHeight: 512 }
        sendJson(apiHost + "/padManage/padScreenshotsNew", body, screenshotCallable)
    }
    function onScreenshotReply(text) {
        let reply
        try {
            reply = JSON.parse(text)
        } catch (e) {
            return console.warn("padScreenshotsNew reply unreadable:", e)
        }
        if (!reply || reply.code !== 200 || !Array.isArray(reply.data)) {
            return console.warn("padScreenshotsNew failed:", reply ? reply.code : "", reply ? reply.msg : "")
        }
        const urls = {}
        for (const e of reply.data) if (e && e.padCode && e.accessUrl) urls[String(e.padCode)] = String(e.accessUrl)
        updateScreenshotImageWithUrls(urls)
    }
    // Each refresh is a new address, so the picture is fetched again.
    function stampedUrl(url) {
        return url + (url.indexOf("?") >= 0 ? "&t=" : "?t=") + now()
    }
    function updateScreenshotImageWithUrls(urlMap) {
        for (const d of visibleDelegates()) {
            if (!d.running || !urlMap.hasOwnProperty(d.padCode) || !d.screenshotItem) continue
            d.screenshotItem.imageUrl = stampedUrl(urlMap[d.padCode])
        }
    }
    function updateScreenshotImage() {
        if (viewModeType !== "screenshot") return
        const pods = visibleDelegates().filter(d => d.running).map(d => d.padCode)
        if (pods.length > 0) reqScreenshotList(pods)
    }
    NetworkCallable {
        id: screenshotCallable
        onError: (status, errorString, result) => console.warn("padScreenshotsNew failed:", status, errorString)
        onSuccess: result => grid.onScreenshotReply(result)
    }

    function statusText(device) {
        return View.tileStatusText(device.status, device.cvmStatus, loader ? loader.cvmStatusConfig : {},
                                   loader ? loader.cvmStatusLabels : {})
    }

    GridView {
        id: gridView
        objectName: "deviceGrid"
        anchors.fill: parent
        anchors.margins: 8
        clip: true
        cellWidth: grid.cardWidth + grid.spacing
        cellHeight: grid.cardHeight + 40 + grid.spacing
        model: grid.visible ? grid.proxy : null
        ScrollBar.vertical: ScrollBar { id: vbar }
        onContentYChanged: grid.handleViewChange()
        onContentXChanged: grid.handleViewChange()
        onWidthChanged: grid.handleViewChange()
        onHeightChanged: grid.handleViewChange()
        onCellWidthChanged: grid.handleViewChange()
        onCellHeightChanged: grid.handleViewChange()
        onCountChanged: grid.handleViewChange()
        onMovementEnded: if (Qt.platform.os === "windows" && grid.viewModeType === "stream")
                             Qt.callLater(grid.publishStoppedViewport)

        delegate: Item {
            id: tile
            required property var model
            required property int index
            readonly property bool running: Number(model.status) === 1
                && (Number(model.cvmStatus) === 100 || Number(model.cvmStatus) === 101)
            readonly property bool expired: AppUtils.isEffectivelyExpired(model)
            readonly property string padCode: model.padCode
            readonly property bool contentBuilt: true
            readonly property alias videoItem: video
            readonly property alias screenshotItem: shot
            readonly property string placeholder: "qrc:/res/pad/android_avatar.png"
            width: grid.cardWidth
            height: grid.cardHeight + 40
            Component.onCompleted: grid.handleViewChange()

            Rectangle {
                id: frame
                width: grid.cardWidth
                height: grid.cardHeight
                radius: 6
                color: "#2b2b2b"
                border.width: tile.model.checked ? 2 : 1
                border.color: tile.model.checked ? FluTheme.primaryColor : "#d0d0d0"
                clip: true
                VideoRenderItem {
                    id: video
                    objectName: "tileVideo_" + tile.padCode
                    anchors.fill: parent
                    anchors.margins: 1
                    visible: grid.viewModeType === "stream" && tile.running && !tile.expired
                    rotation: grid.viewDirection === 270 ? 270 : 0
                    Component.onCompleted: grid.videoItemReady(tile.padCode, video)
                    Component.onDestruction: grid.itemDestroy(tile.padCode)
                }
                Image {
                    anchors.fill: parent
                    anchors.margins: 1
                    visible: video.visible && !video.hasVideo
                    source: tile.placeholder
                    fillMode: Image.PreserveAspectFit
                }
                ScreenshotRenderItem {
                    id: shot
                    objectName: "tileShot_" + tile.padCode
                    anchors.fill: parent
                    anchors.margins: 1
                    visible: grid.viewModeType === "screenshot" && tile.running && !tile.expired
                    rotation: grid.viewDirection === 270 ? 270 : 0
                    // Only screenshot mode fetches pictures.
                    imageUrl: !visible ? "" : tile.model.screenshotLink ? tile.model.screenshotLink : tile.placeholder
                }
                // The hidden texts of a tile hold nothing: a text lays itself out shown or not,
                // and a screenful of tiles comes in a few frames.
                Rectangle {
                    id: statusPanel
                    anchors.fill: parent
                    anchors.margins: 1
                    radius: 6
                    visible: !tile.running || tile.expired
                    color: "#80000000"
                    Text {
                        objectName: "tileStatus_" + tile.padCode
                        anchors.centerIn: parent
                        width: parent.width - 8
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: !statusPanel.visible ? "" : tile.expired ? qsTr("云机已过期") : grid.statusText(tile.model)
                        color: "white"
                        font.pixelSize: 12
                    }
                }
                // Model and country over the picture; event sync needs the whole picture.
                Row {
                    anchors { top: parent.top; left: parent.left; margins: 4 }
                    spacing: 4
                    visible: !grid.eventSync
                    DeviceModelBadge {
                        anchors.verticalCenter: parent.verticalCenter
                        displayName: tile.model.displayName
                        configName: tile.model.configName
                        availableWidth: grid.cardWidth - 48
                        badgeHeight: 16
                    }
                    Rectangle {
                        objectName: "tileCountry_" + tile.padCode
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !!tile.model.countryCode
                        width: countryText.implicitWidth + 8
                        height: 16
                        radius: 3
                        color: "#cc202020"
                        Text {
                            id: countryText
                            anchors.centerIn: parent
                            text: tile.model.countryCode || ""
                            font.pixelSize: 10
                            color: "white"
                        }
                    }
                }
                Text {
                    id: newMark
                    objectName: "tileNew_" + tile.padCode
                    visible: !grid.eventSync && View.isNew(tile.model.createTime, grid.now())
                    anchors { top: parent.top; right: parent.right; margins: 4 }
                    text: newMark.visible ? "NEW" : ""
                    font.pixelSize: 10
                    font.bold: true
                    color: "#ff5a5a"
                }
                MouseArea {
                    objectName: "tileMouse_" + tile.padCode
                    anchors.fill: parent
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    onClicked: mouse => {
                        if (mouse.button === Qt.RightButton) grid.contextMenuRequested(tile.model)
                        else if (tile.expired) grid.showError(qsTr("云机已过期"))
                        else if (View.canOpenWindow(tile.model.status, tile.model.cvmStatus)) grid.openWindowRequested(tile.model)
                    }
                }
                // Over the click area, so that they take their clicks. Made only for the few
                // tiles that show them: a first list builds every tile coming into sight.
                Column {
                    anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 10 }
                    Loader {
                        active: Number(tile.model.cvmStatus) === 122 && !tile.expired
                        sourceComponent: FluFilledButton {
                            objectName: "tileRestore_" + tile.padCode
                            text: qsTr("立即恢复")
                            font.pixelSize: 11
                            onClicked: grid.restoreDeviceRequested(tile.model.equipmentId)
                        }
                    }
                    Loader {
                        active: tile.expired
                        sourceComponent: FluFilledButton {
                            objectName: "tileDelete_" + tile.padCode
                            text: qsTr("删除设备")
                            normalColor: "#F56C6C"
                            font.pixelSize: 11
                            onClicked: grid.deleteExpiredDeviceRequested(tile.model.equipmentId)
                        }
                    }
                }
            }
            readonly property alias nameRow: nameRow
            // The name row: a click anywhere on it ticks the device.
            Item {
                id: nameRow
                objectName: "tileName_" + tile.padCode
                anchors { top: frame.bottom; left: parent.left }
                width: parent.width
                height: 27
                FluCheckBox {
                    id: nameBox
                    objectName: "tileNameBox_" + tile.padCode
                    anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter }
                    checkable: false
                    checked: !!tile.model.checked
                    text: tile.model.padName || tile.padCode
                    textColor: tile.model.color ? tile.model.color : FluTheme.textPrimary
                    font.pixelSize: 11
                }
                readonly property string remark: tile.model.remark || ""
                readonly property bool hovered: nameMouse.containsMouse
                readonly property var remarkTip: remarkTipLoader.item
                // Made only while hovered: a grid holds hundreds of tiles.
                Loader {
                    id: remarkTipLoader
                    active: nameMouse.containsMouse && parent.remark !== ""
                    sourceComponent: ToolTip {
                        visible: true
                        text: remarkTipLoader.parent.remark
                        delay: 500
                    }
                }
                MouseArea {
                    id: nameMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: grid.proxy.set(tile.padCode, "checked", !tile.model.checked)
                }
            }
        }
    }

    // ---- Rubber band ----
    property point bandStart
    property point bandEnd
    property bool bandActive: false

    function tilesInBand(rect) {
        const hits = []
        const items = gridView.contentItem.children
        for (let i = 0; i < items.length; ++i) {
            const item = items[i]
            if (!item.visible || item.padCode === undefined) continue
            const r = item.mapToItem(area, 0, 0, item.width, item.height)
            if (r.y + r.height <= 0 || r.y >= area.height) continue
            if (View.intersects(r, rect)) hits.push(item)
        }
        return hits
    }

    // The name row of the tile under a point of the grid, or null.
    function nameRowAt(x, y) {
        const items = gridView.contentItem.children
        for (let i = 0; i < items.length; ++i) {
            const row = items[i].nameRow
            if (!row || !items[i].visible) continue
            const p = row.mapFromItem(area, x, y)
            if (p.x >= 0 && p.y >= 0 && p.x < row.width && p.y < row.height) return row
        }
        return null
    }

    function finishBand() {
        const rect = View.bandRect(bandStart, bandEnd)
        if (band.visible && rect.width >= 10 && rect.height >= 10) {
            for (const item of tilesInBand(rect)) grid.proxy.set(item.padCode, "checked", !item.model.checked)
        }
        Qt.callLater(() => { grid.bandActive = false; band.visible = false })
    }

    MouseArea {
        id: area
        anchors.fill: parent
        preventStealing: true
        onPressed: mouse => {
            // Event sync swallows presses on the grid; its click below explains a name row's.
            if (grid.eventSync) return
            if (mouse.x >= width - vbar.width - 8) { mouse.accepted = false; return }
            if (!grid.rubberBandMode && !(mouse.modifiers & Qt.ShiftModifier)) { mouse.accepted = false; return }
            grid.bandStart = Qt.point(mouse.x, mouse.y)
            grid.bandEnd = grid.bandStart
            grid.bandActive = true
        }
        onPositionChanged: mouse => {
            if (!grid.bandActive) return
            grid.bandEnd = Qt.point(mouse.x, mouse.y)
            const dx = grid.bandEnd.x - grid.bandStart.x, dy = grid.bandEnd.y - grid.bandStart.y
            if (Math.sqrt(dx * dx + dy * dy) > 5) band.visible = true
        }
        onReleased: if (grid.bandActive) grid.finishBand()
        onClicked: mouse => {
            if (grid.eventSync && grid.nameRowAt(mouse.x, mouse.y))
                grid.showError(qsTr("正在同步操作中，请先关闭同步操作"))
        }
    }

    Rectangle {
        id: band
        objectName: "rubberBand"
        visible: false
        readonly property var r: View.bandRect(grid.bandStart, grid.bandEnd)
        x: r.x; y: r.y; width: r.width; height: r.height
        border.width: 1
        border.color: FluTheme.primaryColor
        color: Qt.rgba(FluTheme.primaryColor.r, FluTheme.primaryColor.g, FluTheme.primaryColor.b, 0.2)
    }
}
