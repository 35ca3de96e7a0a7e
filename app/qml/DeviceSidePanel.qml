import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FluentUI
import Utils 1.0
import "."
import "GroupPolicy.js" as GroupPolicy
import "DeviceView.js" as View

// Search, batch search and the three tabs of the device page: all devices, authorised
// devices (tree or list) and devices by group (tree). The main area always shows
// `proxy`, whose source follows the tab.
Rectangle {
    id: panel
    width: 280
    color: FluTheme.surface

    property var loader: null
    property int teamId: 0
    property bool eventSync: false
    property bool groupChangeRunning: false
    property int timeTick: 0
    property var proxy: typeof proxyModel !== "undefined" ? proxyModel : null
    property var base: typeof baseModel !== "undefined" ? baseModel : null
    property var tree: typeof treeModel !== "undefined" ? treeModel : null
    property var authTree: typeof authTreeModel !== "undefined" ? authTreeModel : null
    property var treeProxy: typeof treeProxyModel !== "undefined" ? treeProxyModel : null
    property var selectedList: typeof selectedListModel !== "undefined" ? selectedListModel : null

    property int currentTab: 0
    property int authSubTab: 0
    property bool batchSearch: false
    property var groupTreeExpandedIds: ({})
    property var authTreeExpandedIds: ({})
    readonly property string searchText: searchField.text
    readonly property var groupList: loader ? loader.groupList : []
    readonly property bool canOperateGroups: !!loader && loader.groupListTeamId === teamId && !groupChangeRunning
    readonly property bool groupTreeShown: currentTab === 2 && !shutDown
    readonly property bool authTreeShown: currentTab === 1 && authSubTab === 0 && !shutDown
    property bool shutDown: false
    // The page's event-sync guard (shows its notice and answers true while sync runs).
    property var checkIsEventSync: function () { return false }

    // reqBatchUpdateGroup of the main window: devices, name, group id, operation.
    signal groupRequest(var pads, string name, var groupId, int operation)
    // The main window's rename dialog; `confirm(text)` returns true to close it.
    signal renameDialogRequested(string title, bool numberMode, var confirm)
    signal deviceContextMenuRequested(var device)
    signal renewRequested(string path, var query)
    // The grid recomputes its visible tiles.
    signal viewChanged()

    function log() {
        if (typeof Logger !== "undefined") Logger.log.apply(Logger, arguments)
        else console.log.apply(console, arguments)
    }

    function currentTree() { return treeProxy ? treeProxy.sourceModel : null }

    function applyTab(tab, subTab) {
        const text = searchText
        if (tab === 0 || (tab === 1 && subTab === 1)) {
            proxy.sourceModel = base
            proxy.setAuthorizeFilter(tab === 1)
            proxy.setFilterString(text)
        } else {
            const source = tab === 1 ? authTree : tree
            treeProxy.sourceModel = source
            selectedList.setSourceModel(source)
            proxy.sourceModel = selectedList
            proxy.setAuthorizeFilter(false)
            proxy.setFilterString(text)
            treeProxy.setFilterString(text)
        }
        viewChanged()
    }

    function selectTab(tab) {
        if (tab === currentTab) return
        currentTab = tab
        applyTab(tab, authSubTab)
    }

    function selectAuthSubTab(subTab) {
        if (subTab === authSubTab) return
        authSubTab = subTab
        applyTab(1, subTab)
    }

    function enterBatchSearch() {
        batchSearch = true
        currentTab = 0
        proxy.setBatchSearchEnabled(true)
        proxy.setAuthorizeFilter(false)
        proxy.setBatchFilterString("")
        proxy.sourceModel = base
        viewChanged()
    }

    function leaveBatchSearch() {
        proxy.setBatchSearchEnabled(false)
        proxy.setBatchFilterString("")
        batchSearch = false
        viewChanged()
    }

    function runBatchSearch(text) {
        const ids = View.batchSearchIds(text)
        const joined = ids.join("|")
        log("批量搜索云机ID:", ids)
        log("批量搜索文本:", joined)
        proxy.setBatchFilterString(joined)
        viewChanged()
    }

    // ---- Tree expansion memory ----

    function markGroupExpanded(treeKind, groupId, expanded) {
        if (groupId === null || groupId === undefined) return
        const auth = treeKind === "auth"
        const map = Object.assign({}, auth ? authTreeExpandedIds : groupTreeExpandedIds)
        if (expanded) map[String(groupId)] = true
        else delete map[String(groupId)]
        if (auth) authTreeExpandedIds = map
        else groupTreeExpandedIds = map
    }

    // A reset of the tree and new top-level rows lose expansion; a list refresh that changed only
    // some phones keeps it, so after such a refresh the walk over every row is skipped.
    property int treeShape: 0
    property int restoredShape: -1
    Connections {
        target: panel.treeProxy
        ignoreUnknownSignals: true
        function onModelReset() { panel.treeShape++ }
        function onRowsInserted(parent, first, last) { if (!parent.valid) panel.treeShape++ }
    }

    function restoreTreeExpansion(treeView, expandedMap) {
        Qt.callLater(() => {
            if ((loader && loader.isShuttingDown) || !treeView || !treeView.model || !expandedMap || !treeProxy) return
            restoredShape = treeShape
            const ids = treeProxy.rootGroupIds()
            let top = 0
            for (let r = 0; r < treeView.rows; ++r) {
                if (treeView.depth(r) !== 0) continue
                const id = ids[top++]
                if (id !== undefined && expandedMap[String(id)] && !treeView.isExpanded(r)) treeView.expand(r)
            }
        })
    }

    function restoreVisibleTreeExpansionAfterList() {
        if (restoredShape !== treeShape) restoreVisibleTreeExpansion()
    }

    function restoreVisibleTreeExpansion() {
        if (groupTreeShown) restoreTreeExpansion(groupTreeView, groupTreeExpandedIds)
        else if (authTreeShown) restoreTreeExpansion(authTreeView, authTreeExpandedIds)
    }

    // Views let go of the models before anything clears them.
    function detachTrees() {
        shutDown = true
        groupTreeView.model = null
        authTreeView.model = null
    }

    function resetExpansion() {
        groupTreeExpandedIds = {}
        authTreeExpandedIds = {}
    }

    // By id, so that each group row in sight finds its group at once when a list comes.
    readonly property var groupsById: {
        const byId = Object.create(null)
        for (const g of groupList || []) {
            const key = String(g.groupId)
            if (!(key in byId)) byId[key] = g
        }
        return byId
    }

    function groupOf(groupId) {
        return groupsById[String(groupId)] || null
    }

    Component.onCompleted: {
        if (!proxy) return
        proxy.setBatchSearchEnabled(false)
        proxy.setAuthorizeFilter(false)
        proxy.setBatchFilterString("")
        proxy.sourceModel = base
    }

    FluMenu {
        id: sortMenu
        Repeater {
            model: [qsTr("默认排序"), qsTr("按创建时间降序"), qsTr("按创建时间升序"),
                    qsTr("按剩余时长降序"), qsTr("按剩余时长升序")]
            delegate: FluMenuItem {
                required property string modelData
                required property int index
                text: modelData
                checkable: true
                checked: panel.proxy && panel.proxy.sortType === index
                onTriggered: panel.proxy.setSortType(index)
            }
        }
    }

    property var menuGroup: null
    function openGroupMenu(group) {
        menuGroup = group
        groupMenu.popup()
    }
    FluMenu {
        id: groupMenu
        FluMenuItem {
            text: qsTr("删除")
            enabled: panel.canOperateGroups && GroupPolicy.canDelete(panel.menuGroup)
            onTriggered: panel.groupRequest([], "", panel.menuGroup.groupId, 0)
        }
        FluMenuItem {
            text: qsTr("重命名")
            enabled: panel.canOperateGroups && GroupPolicy.canManage(panel.menuGroup)
            onTriggered: {
                const id = panel.menuGroup.groupId
                panel.renameDialogRequested(qsTr("重命名"), false, name => {
                    panel.groupRequest([], name, id, 2)
                    return true
                })
            }
        }
    }

    Column {
        anchors.fill: parent
        anchors.margins: 10
        spacing: 8

        Row {
            visible: !panel.batchSearch
            spacing: 6
            FluTextBox {
                id: searchField
                objectName: "searchField"
                // The button beside it keeps its whole text (longer in other languages).
                width: Math.max(100, Math.min(200, panel.width - 20 - 6
                                              - (batchSearchButton.visible ? batchSearchButton.width : resetButton.width)))
                placeholderText: qsTr("搜索设备名/ID")
                onTextChanged: {
                    panel.log("搜索内容", text)
                    if (panel.proxy) panel.proxy.setFilterString(text)
                    if (panel.treeProxy) panel.treeProxy.setFilterString(text)
                    panel.viewChanged()
                }
            }
            FluTextButton {
                id: batchSearchButton
                objectName: "batchSearchButton"
                visible: searchField.text === ""
                text: qsTr("批量搜索")
                onClicked: panel.enterBatchSearch()
            }
            FluTextButton {
                id: resetButton
                visible: searchField.text !== ""
                text: qsTr("重置")
                onClicked: searchField.text = ""
            }
        }

        Column {
            id: batchBox
            visible: panel.batchSearch
            width: parent.width
            height: 260
            spacing: 6
            Text {
                text: "←"
                font.pixelSize: 16
                color: FluTheme.textPrimary
                MouseArea { anchors.fill: parent; onClicked: panel.leaveBatchSearch() }
            }
            Rectangle {
                width: parent.width
                height: 190
                color: "#f5f6fa"
                ScrollView {
                    anchors.fill: parent
                    TextArea {
                        id: batchField
                        objectName: "batchField"
                        placeholderText: qsTr("搜索设备名称/ID，多个搜索字段使用【回车】\n间隔")
                        wrapMode: TextEdit.Wrap
                        background: null
                    }
                }
            }
            Row {
                spacing: 8
                FluButton { text: qsTr("清空"); onClicked: batchField.text = "" }
                FluFilledButton { text: qsTr("搜索"); onClicked: panel.runBatchSearch(batchField.text) }
            }
        }

        Row {
            visible: !panel.batchSearch
            spacing: 4
            Repeater {
                model: [qsTr("全部"), qsTr("授权"), qsTr("分组")]
                delegate: TextButton {
                    required property string modelData
                    required property int index
                    objectName: "tab" + index
                    width: 84; height: 30
                    text: modelData
                    textColor: panel.currentTab === index ? "white" : FluTheme.textPrimary
                    backgroundColor: panel.currentTab === index ? FluTheme.primaryColor : "transparent"
                    borderColor: FluTheme.border
                    borderSize: 1
                    onClicked: panel.selectTab(index)
                }
            }
        }

        StackLayout {
            width: parent.width
            height: parent.height - y
            currentIndex: panel.currentTab

            // All devices.
            Column {
                spacing: 6
                Row {
                    spacing: 6
                    Text {
                        objectName: "allHeader"
                        text: (panel.batchSearch ? qsTr("搜索结果") : qsTr("全部设备")) + "(" + allList.count + ")"
                        font.pixelSize: 13
                        color: FluTheme.textPrimary
                    }
                    Text {
                        text: "⇅"; color: FluTheme.textSecondary
                        MouseArea { anchors.fill: parent; onClicked: sortMenu.popup() }
                    }
                }
                ListView {
                    id: allList
                    width: parent.width
                    height: parent.height - 30
                    clip: true
                    spacing: 8
                    model: panel.currentTab === 0 ? panel.proxy : null
                    delegate: DeviceCard {
                        required property var model
                        width: ListView.view.width
                        device: model
                        eventSync: panel.eventSync
                        timeTick: panel.timeTick
                        onContextMenuRequested: panel.deviceContextMenuRequested(model)
                        onRenewRequested: (path, query) => panel.renewRequested(path, query)
                    }
                }
            }

            // Authorised devices.
            Column {
                spacing: 6
                Row {
                    spacing: 0
                    Repeater {
                        model: [qsTr("已授权"), qsTr("被授权")]
                        delegate: TextButton {
                            required property string modelData
                            required property int index
                            width: 80; height: 28
                            text: modelData
                            textColor: panel.authSubTab === index ? "white" : FluTheme.textPrimary
                            backgroundColor: panel.authSubTab === index ? FluTheme.primaryColor : "transparent"
                            borderColor: FluTheme.border
                            borderSize: 1
                            onClicked: panel.selectAuthSubTab(index)
                        }
                    }
                }
                DeviceTreeView {
                    id: authTreeView
                    objectName: "authTree"
                    visible: panel.authSubTab === 0
                    width: parent.width
                    height: parent.height - 34
                    treeKind: "auth"
                    panel: panel
                    model: panel.authTreeShown ? panel.treeProxy : null
                    onModelChanged: if (model) panel.restoreTreeExpansion(authTreeView, panel.authTreeExpandedIds)
                }
                ListView {
                    visible: panel.authSubTab === 1
                    width: parent.width
                    height: parent.height - 34
                    clip: true
                    spacing: 8
                    model: panel.currentTab === 1 && panel.authSubTab === 1 ? panel.proxy : null
                    delegate: DeviceCard {
                        required property var model
                        width: ListView.view.width
                        device: model
                        eventSync: panel.eventSync
                        timeTick: panel.timeTick
                        onContextMenuRequested: panel.deviceContextMenuRequested(model)
                        onRenewRequested: (path, query) => panel.renewRequested(path, query)
                    }
                }
            }

            // Groups.
            Column {
                spacing: 6
                Text {
                    visible: GroupPolicy.isTeamPersonal(panel.groupList)
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: qsTr("分组调整仅影响你在当前团队中的设备列表。")
                    font.pixelSize: 12
                    color: "#666666"
                }
                Row {
                    spacing: 8
                    FluTextButton {
                        objectName: "newGroupButton"
                        text: qsTr("新建分组")
                        enabled: panel.canOperateGroups
                        opacity: enabled ? 1 : 0.5
                        onClicked: {
                            if (panel.checkIsEventSync()) return
                            panel.renameDialogRequested(qsTr("新建分组"), false, name => {
                                panel.groupRequest([], name, 0, 1)
                                return true
                            })
                        }
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "⇅"; color: FluTheme.textSecondary
                        MouseArea { anchors.fill: parent; onClicked: sortMenu.popup() }
                    }
                }
                DeviceTreeView {
                    id: groupTreeView
                    objectName: "groupTree"
                    width: parent.width
                    height: parent.height - y
                    treeKind: "group"
                    panel: panel
                    model: panel.groupTreeShown ? panel.treeProxy : null
                    onModelChanged: if (model) panel.restoreTreeExpansion(groupTreeView, panel.groupTreeExpandedIds)
                }
            }
        }
    }
}
