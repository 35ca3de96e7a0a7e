import QtQuick
import QtQuick.Controls
import FluentUI
import "."
import "DeviceView.js" as View

// The device grid over the filter proxy, with rubber-band selection. Tiles show the
// device's texts; the small live streams attach to them from the session side.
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
    readonly property alias view: gridView
    readonly property alias bandVisible: band.visible
    signal contextMenuRequested(var device)
    signal tileClicked(var device)
    signal openWindowRequested(var device)

    // The visible tiles changed (source, filter or size); the stream side listens.
    signal visibleTilesChanged()
    function handleViewChange() { visibleTilesChanged() }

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
        onCountChanged: grid.handleViewChange()

        delegate: Item {
            id: tile
            required property var model
            required property int index
            readonly property bool running: Number(model.status) === 1
                && (Number(model.cvmStatus) === 100 || Number(model.cvmStatus) === 101)
            readonly property bool expired: AppUtils.isEffectivelyExpired(model)
            readonly property string padCode: model.padCode
            width: grid.cardWidth
            height: grid.cardHeight + 40

            Rectangle {
                id: frame
                width: grid.cardWidth
                height: grid.cardHeight
                radius: 6
                color: "#2b2b2b"
                border.width: tile.model.checked ? 2 : 1
                border.color: tile.model.checked ? FluTheme.primaryColor : "#d0d0d0"
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: 1
                    radius: 6
                    visible: !tile.running || tile.expired
                    color: "#80000000"
                    Text {
                        anchors.centerIn: parent
                        width: parent.width - 8
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: tile.expired ? qsTr("云机已过期") : grid.statusText(tile.model)
                        color: "white"
                        font.pixelSize: 12
                    }
                }
                Text {
                    visible: !grid.eventSync && View.isNew(tile.model.createTime, grid.now())
                    anchors { top: parent.top; right: parent.right; margins: 4 }
                    text: "NEW"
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
                        else grid.tileClicked(tile.model)
                    }
                    onDoubleClicked: mouse => {
                        if (mouse.button === Qt.LeftButton && View.canOpenWindow(tile.model.status, tile.model.cvmStatus))
                            grid.openWindowRequested(tile.model)
                    }
                }
            }
            Row {
                anchors { top: frame.bottom; topMargin: 4; left: parent.left }
                spacing: 4
                width: parent.width
                FluCheckBox {
                    width: 20; height: 20
                    enabled: !grid.eventSync
                    checkable: false
                    checked: !!tile.model.checked
                    onClicked: grid.proxy.set(tile.padCode, "checked", !checked)
                }
                Column {
                    width: parent.width - 24
                    DeviceModelBadge {
                        displayName: tile.model.displayName
                        configName: tile.model.configName
                        availableWidth: parent.width
                        badgeHeight: 16
                    }
                    Text {
                        width: parent.width
                        text: tile.model.padName || tile.padCode
                        elide: Text.ElideRight
                        font.pixelSize: 11
                        color: tile.model.markColor ? tile.model.markColor : FluTheme.textPrimary
                    }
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
