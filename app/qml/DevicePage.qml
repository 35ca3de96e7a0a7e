import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FluentUI
import "."
import "DeviceView.js" as View

// The device page of the main window: side panel, two-row toolbar with its menus, and
// the device grid or the list table. Window-level actions leave through the signals.
Item {
    id: page

    // Inputs from the main window.
    property var loader: null
    property int teamId: 0
    property bool eventSync: false
    // Devices are being prepared for event sync: the event-sync button cancels that.
    property bool eventSyncPreparing: false
    property bool groupChangeRunning: false
    property int timeTick: 0
    property var settings: typeof SettingsHelper !== "undefined" ? SettingsHelper : null
    property var proxy: typeof proxyModel !== "undefined" ? proxyModel : null
    property var exitProgram: function (code) { FluRouter.exit(code) }
    // The window's shutdown preparation (timers, streams, popups), run before a restart.
    property var prepareShutdown: function () { if (loader) loader.prepareForShutdown() }
    property var report: function (eventId, params) {
        if (typeof ReportHelper !== "undefined") ReportHelper.reportLog(eventId, params)
    }

    // View settings (read at start and whenever a menu opens).
    property bool groupBar: true
    property string viewMode: "window"
    property int viewDirection: 0
    property int viewSize: 2
    property int customViewScale: 100
    property int refreshInterval: 10
    property int bitrate: 100
    property string viewModeType: "stream"
    property bool rectangleSelectionMode: false
    // A custom size being previewed from the view menu (-1: none).
    property int previewSize: -1
    property int previewScale: 100
    readonly property int effectiveSize: previewSize === 4 ? 4 : viewSize
    readonly property int effectiveScale: previewSize === 4 ? previewScale : customViewScale
    readonly property var cardSize: View.cardSize(effectiveSize, effectiveScale, viewDirection,
                                                  grid.width, grid.spacing)
    readonly property alias sidePanel: side
    readonly property alias grid: grid
    readonly property alias advancedFilter: filterPopup

    signal errorShown(string message)
    signal noticeShown(string message)
    signal groupRequest(var pads, string name, var groupId, int operation)
    signal renameDialogRequested(string title, bool numberMode, var confirm)
    signal deviceContextMenuRequested(var device)
    signal renewRequested(string path, var query)
    signal batchMenuRequested(var button)
    signal oneKeyProjectionRequested()
    signal eventSyncButtonClicked()
    // Before the list is asked for: reqUserInfo and, in stream mode and grid view,
    // queueManualVisibleStreamRefresh of the session side.
    signal refreshClicked(bool gridStreams)
    signal openWindowRequested(var device)

    function readSetting(key, fallback) {
        const v = settings ? settings.get(key, fallback) : fallback
        return v === undefined || v === null ? fallback : v
    }
    function asBool(v) { return v === true || String(v) === "true" }

    function reloadViewSettings() {
        groupBar = asBool(readSetting("groupBar", true))
        viewMode = String(readSetting("viewMode", "window"))
        viewDirection = Number(readSetting("viewDirection", 0))
        viewSize = Number(readSetting("viewSize", 2))
        customViewScale = View.normaliseScale(readSetting("customViewScale", 100))
        refreshInterval = Number(readSetting("refreshInterval", 10))
        bitrate = Number(readSetting("bitrate", 100))
        rectangleSelectionMode = asBool(readSetting("rectangleSelectionMode", false))
    }

    function saveView(key, value) {
        if (settings) settings.save(key, value)
        page[key] = value
        if (key === "viewSize" || key === "customViewScale") previewSize = -1
    }

    function checkIsEventSync() {
        if (!eventSync) return false
        errorShown(qsTr("正在同步操作中，请先关闭同步操作"))
        return true
    }

    function guarded(action) {
        return () => { if (!checkIsEventSync()) action() }
    }

    function handleViewChange() { grid.handleViewChange() }

    function placeUnder(popup, button, dy) {
        const p = button.mapToItem(page, 0, 0)
        popup.x = p.x + (button.width - popup.width) / 2
        popup.y = p.y + dy
    }

    // Restart-bound settings: bitrate and picture mode.
    function askRestart(text, apply) {
        restartDialog.message = text
        restartDialog.onPositiveClickListener = () => {
            restartDialog.close()
            apply()
            page.prepareShutdown()
            page.exitProgram(931)
        }
        restartDialog.open()
    }

    function chooseBitrate(value) {
        if (value === bitrate) return
        askRestart(qsTr("切换码率需要重启客户端，是否继续？"), () => saveView("bitrate", value))
    }

    function choosePictureMode(mode) {
        if (mode === viewModeType) return
        askRestart(qsTr("切换画面呈现模式需要重启客户端，是否继续？"), () => {
            if (settings) settings.save("viewModeType", mode)
            viewModeType = mode
        })
    }

    function setViewMode(mode) {
        if (mode === viewMode) return
        saveView("viewMode", mode)
        const toGrid = mode === "window"
        saveView("viewDirection", toGrid ? 0 : 270)
        report("home_style", { label: "stream", str1: toGrid ? "vertical" : "horizontal",
                               str2: View.viewSizeReportValue(viewSize) })
    }

    function multiChoose(name) {
        const n = parseInt(name, 10)
        if (!isNaN(n)) {
            proxy.multiSelect(n)
            return
        }
        renameDialogRequested(qsTr("选择云手机数量"), true, text => {
            const count = parseInt(String(text).trim(), 10)
            if (String(text).trim() === "" || isNaN(count)) {
                errorShown(qsTr("请输入1至500的数字"))
                return false
            }
            proxy.multiSelect(count)
            return true
        })
    }

    function invert() {
        invertBox.checked = false
        const checked = proxy.checkedCount
        if (checked === 0) { errorShown(qsTr("您还未勾选云手机")); return }
        if (checked === proxy.rowCount()) { errorShown(qsTr("没有可以反选的云手机")); return }
        proxy.invertSelection()
    }

    function refresh() {
        refreshClicked(viewModeType === "stream" && viewMode === "window")
        if (loader) loader.reqRefreshList(true)
        report("phone_action_click", { label: "refresh" })
    }

    Component.onCompleted: {
        reloadViewSettings()
        viewModeType = String(readSetting("viewModeType", "stream"))
    }
    onTeamIdChanged: side.resetExpansion()

    Connections {
        target: page.loader
        ignoreUnknownSignals: true
        function onListApplied() { side.restoreVisibleTreeExpansionAfterList() }
        function onShutdownStarted() { side.detachTrees() }
        function onAccountSwitchStarted() { side.resetExpansion() }
    }

    DeviceSidePanel {
        id: side
        objectName: "sidePanel"
        visible: page.groupBar
        width: visible ? 280 : 0
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
        loader: page.loader
        teamId: page.teamId
        eventSync: page.eventSync
        groupChangeRunning: page.groupChangeRunning
        timeTick: page.timeTick
        checkIsEventSync: page.checkIsEventSync
        onGroupRequest: (pads, name, groupId, operation) => page.groupRequest(pads, name, groupId, operation)
        onRenameDialogRequested: (title, numberMode, confirm) => page.renameDialogRequested(title, numberMode, confirm)
        onDeviceContextMenuRequested: device => page.deviceContextMenuRequested(device)
        onRenewRequested: (path, query) => page.renewRequested(path, query)
        onViewChanged: page.handleViewChange()
    }

    Column {
        id: toolbar
        anchors { left: side.right; right: parent.right; top: parent.top; leftMargin: 8 }
        height: 68
        RowLayout {
            height: 34
            spacing: 10
            FluCheckBox {
                id: selectAllBox
                objectName: "selectAllBox"
                text: qsTr("全选")
                enabled: !page.eventSync
                checkable: false
                checked: page.proxy ? page.proxy.isSelectAll : false
                onClicked: {
                    if (page.checkIsEventSync()) return
                    invertBox.checked = false
                    page.proxy.selectAll(!checked)
                }
            }
            FluCheckBox {
                id: invertBox
                text: qsTr("反选")
                enabled: !page.eventSync
                onClicked: if (!page.checkIsEventSync()) page.invert()
            }
            MultiChoice {
                id: multi
                objectName: "multiChoice"
                onMenuSelected: name => page.multiChoose(name)
                onRectangleSelectionModeChanged: {
                    if (page.rectangleSelectionMode === rectangleSelectionMode) return
                    page.saveView("rectangleSelectionMode", rectangleSelectionMode)
                    page.noticeShown(rectangleSelectionMode ? qsTr("已开启框选模式，拖拽鼠标即可框选云机")
                                                            : qsTr("已关闭框选模式"))
                }
            }
            Text { text: page.proxy ? page.proxy.checkedCount : 0; color: FluTheme.primaryColor }
            Text { text: qsTr("已选"); color: FluTheme.textPrimary }
            FluTextButton {
                text: qsTr("取消选择")
                onClicked: page.guarded(() => page.proxy.selectAll(false))()
            }
            FluTextButton {
                id: filterButton
                objectName: "quickFilterButton"
                // The number of choices in force tells that the list is filtered.
                text: filterPopup.appliedCount > 0 ? qsTr("快捷筛选") + " (" + filterPopup.appliedCount + ")"
                                                   : qsTr("快捷筛选")
                font.bold: filterPopup.appliedCount > 0
                onClicked: page.guarded(() => {
                    page.placeUnder(filterPopup, filterButton, 40)
                    filterPopup.open()
                })()
            }
            Rectangle {
                objectName: "viewModeCapsule"
                width: 76; height: 24; radius: 12
                color: "#eeeeee"
                Row {
                    Repeater {
                        model: [["window", "▦"], ["list", "☰"]]
                        delegate: Rectangle {
                            required property var modelData
                            width: 38; height: 24; radius: 12
                            color: page.viewMode === modelData[0] ? "white" : "transparent"
                            Text { anchors.centerIn: parent; text: modelData[1]; color: FluTheme.textPrimary }
                            MouseArea { anchors.fill: parent; onClicked: page.setViewMode(modelData[0]) }
                        }
                    }
                }
            }
        }
        RowLayout {
            height: 34
            spacing: 10
            FluTextButton {
                id: batchButton
                text: qsTr("批量操作")
                onClicked: page.guarded(() => page.batchMenuRequested(batchButton))()
            }
            FluTextButton {
                id: windowButton
                text: qsTr("窗口操作")
                onClicked: windowMenu.popup(windowButton, 0, windowButton.height)
            }
            FluTextButton {
                objectName: "eventSyncButton"
                text: page.eventSyncPreparing ? qsTr("取消")
                                              : (page.eventSync ? "☑ " : "") + qsTr("同步操作")
                onClicked: page.eventSyncButtonClicked()
            }
            FluTextButton {
                id: viewButton
                visible: page.viewMode !== "list"
                text: qsTr("视图模式")
                onClicked: page.guarded(() => viewMenu.popup(viewButton, 0, viewButton.height))()
            }
            FluTextButton {
                id: pictureButton
                visible: page.viewMode !== "list"
                text: qsTr("画面呈现")
                onClicked: page.guarded(() => { page.placeUnder(pictureMenu, pictureButton, 40); pictureMenu.open() })()
            }
            FluTextButton {
                id: bitrateButton
                visible: page.viewModeType === "stream" && page.viewMode !== "list"
                text: qsTr("码率")
                onClicked: page.guarded(() => { page.placeUnder(bitrateMenu, bitrateButton, 40); bitrateMenu.open() })()
            }
            FluTextButton {
                id: intervalButton
                visible: page.viewModeType === "screenshot" && page.viewMode !== "list"
                text: qsTr("刷新间隔")
                onClicked: page.guarded(() => { page.placeUnder(intervalMenu, intervalButton, 40); intervalMenu.open() })()
            }
            FluTextButton {
                objectName: "refreshButton"
                text: qsTr("刷新")
                onClicked: page.guarded(page.refresh)()
            }
        }
    }

    GridTileLayout {
        id: grid
        objectName: "gridTiles"
        visible: page.viewMode !== "list"
        anchors { left: side.right; right: parent.right; top: toolbar.bottom; bottom: parent.bottom }
        loader: page.loader
        cardWidth: page.cardSize.width
        cardHeight: page.cardSize.height
        viewModeType: page.viewModeType
        viewDirection: page.viewDirection
        eventSync: page.eventSync
        rubberBandMode: page.rectangleSelectionMode
        onContextMenuRequested: device => page.deviceContextMenuRequested(device)
        onOpenWindowRequested: device => page.openWindowRequested(device)
    }

    DeviceListTable {
        id: table
        objectName: "listTable"
        visible: page.viewMode === "list"
        anchors.fill: grid
        loader: page.loader
        withAuth: side.currentTab === 1 && side.authSubTab === 0
        eventSync: page.eventSync
        timeTick: page.timeTick
        onContextMenuRequested: device => page.deviceContextMenuRequested(device)
        onOpenWindowRequested: device => page.openWindowRequested(device)
    }

    // A search that leaves no device says so instead of showing an empty area.
    Text {
        id: noMatchText
        objectName: "noMatchText"
        property int shownRows: 0
        function recount() { shownRows = page.proxy ? page.proxy.rowCount() : 0 }
        anchors.centerIn: grid
        visible: shownRows === 0 && (side.batchSearch || side.searchText.trim() !== "")
        text: qsTr("没有找到符合条件的云机")
        font.pixelSize: 14
        color: FluTheme.textSecondary
        Component.onCompleted: recount()
        Connections {
            target: page.proxy
            ignoreUnknownSignals: true
            function onRowsInserted() { noMatchText.recount() }
            function onRowsRemoved() { noMatchText.recount() }
            function onModelReset() { noMatchText.recount() }
            function onLayoutChanged() { noMatchText.recount() }
        }
    }

    AdvancedFilterPopup {
        id: filterPopup
        parent: page
        optionsData: page.loader ? page.loader.filterOptions : ({})
        onApplied: map => {
            page.proxy.setAdvancedFilter(map)
            page.handleViewChange()
        }
    }

    DeviceViewMenu { id: viewMenu; page: page }

    FluMenu {
        id: windowMenu
        FluMenuItem { text: qsTr("一键投屏"); onTriggered: page.oneKeyProjectionRequested() }
        FluMenuItem { text: qsTr("一键排序"); onTriggered: FluRouter.arrangeWindows("/pad", page.Window.window ? page.Window.window.screen : null) }
        FluMenuItem { text: qsTr("一键关闭"); onTriggered: FluRouter.closeAllWindows("/pad") }
    }

    component ChoiceMenu: FluMenu {
        id: choice
        property var choices: []
        property var current
        signal chosen(var value)
        onAboutToShow: page.reloadViewSettings()
        Repeater {
            model: choice.choices
            delegate: FluMenuItem {
                required property var modelData
                text: (String(modelData[0]) === String(choice.current) ? "✓ " : "   ") + modelData[1]
                onTriggered: choice.chosen(modelData[0])
            }
        }
    }

    ChoiceMenu {
        id: pictureMenu
        choices: [["screenshot", qsTr("截图模式")], ["stream", qsTr("拉流模式")]]
        current: page.viewModeType
        onChosen: value => page.choosePictureMode(value)
    }
    ChoiceMenu {
        id: bitrateMenu
        choices: [[200, "200kbps"], [100, "100kbps"], [60, "60kbps"]]
        current: page.bitrate
        onChosen: value => page.chooseBitrate(value)
    }
    ChoiceMenu {
        id: intervalMenu
        choices: [[5, qsTr("5秒")], [10, qsTr("10秒")], [20, qsTr("20秒")], [30, qsTr("30秒")]]
        current: page.refreshInterval
        onChosen: value => page.saveView("refreshInterval", value)
    }

    GenericDialog {
        id: restartDialog
        objectName: "restartDialog"
        title: qsTr("系统提示")
        positiveText: qsTr("确定")
        negativeText: qsTr("取消")
    }
}
