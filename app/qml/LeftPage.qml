import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import FluentUI
import "NavigationMenus.js" as Menus

// The left navigation column of the main window. Choosing an entry emits its
// name; the window maps names to pages.
Rectangle {
    id: page
    property int currentIndex: -1
    property int currentSubIndex: -1
    property bool newUserBenefitsVisible: false
    property int cloudSpaceUsageRatio: 0
    property var permissionList: []
    property int isTeamSubUser: 0
    property bool isSuperAdminGroup: false
    property int themeMenuVersion: 0
    readonly property string design: Menus.designOf(AppConfig.projectName, AppConfig.channel)
    readonly property var measure: Menus.measures[design]
    property bool iconOnlyMode: design !== "sister"
                                && ["true", "1"].indexOf(String(SettingsHelper.get("leftPageIconOnly", false))) >= 0
    property var expanded: ({})
    property var menuModel: []
    readonly property bool themed: ThemeConfig.isThemeActive
    readonly property alias childPopup: sidePopup
    signal menuSelected(string name)

    // Wide enough for the longest entry with its badge (other languages' texts are longer).
    implicitWidth: iconOnlyMode ? measure.iconOnlyWidth : Math.max(measure.width, entriesWidth)
    property real entriesWidth: 0
    Behavior on implicitWidth { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
    clip: true
    gradient: design === "main" && !themed ? mainGradient : null
    color: design === "sister" ? "#15171C" : ThemeUI.backgroundColor
    Gradient {
        id: mainGradient
        GradientStop { position: 0; color: "#D6E6FF" }
        GradientStop { position: 1; color: "#F0F4FF" }
    }

    function hasPermission(name) {
        return AppUtils.hasLeftMenuPermission(name, permissionList, isTeamSubUser, isSuperAdminGroup)
    }
    function getModel(channel) {
        const theme = { isThemeActive: ThemeConfig.isThemeActive, menuIcon: ThemeConfig.menuIcon,
                        menuTitle: ThemeConfig.menuTitle, topMenuIcon: ThemeConfig.topMenuIcon,
                        topMenuTitle: ThemeConfig.topMenuTitle, buyIcon: ThemeConfig.buyIcon,
                        shareIcon: ThemeConfig.shareIcon }
        const full = Menus.editionMenu(AppConfig.projectName, channel, theme)
        for (const e of full) {
            if (e.name === "theme_menu") Logger.log("[LeftPage] 添加主题菜单项", design, e.text, e.icon)
            if (e.name === "lottery_menu") Logger.log("[LeftPage] 添加重筹抽奖菜单项", design, e.text, e.icon)
        }
        return Menus.filterMenu(full, hasPermission, true)
    }
    function rebuild() {
        const selected = currentIndex >= 0 && currentIndex < menuModel.length ? menuModel[currentIndex].name : ""
        menuModel = getModel(AppConfig.channel)
        currentIndex = menuModel.findIndex(e => e.name === selected && selected !== "")
        if (currentIndex < 0) currentSubIndex = -1
    }
    function entryShown(e) { return e.name !== "new_user_benefits" || newUserBenefitsVisible }
    function badgeOf(e) {
        if (e.name === "sapce" && cloudSpaceUsageRatio >= 70) return qsTr("已用") + cloudSpaceUsageRatio + "%"
        if (e.name === "activation_store" && themed && ThemeConfig.codeShopBadge !== "") return ThemeConfig.codeShopBadge
        return e.badge || ""
    }
    // The column width the shown entries need: icon, label, badge and group mark as the rows lay them out.
    function measureEntries() {
        let widest = 0
        for (const e of menuModel) {
            if (!entryShown(e)) continue
            const groups = Array.isArray(e.children) && e.children.length > 0
            labelMetrics.text = e.text || ""
            let w = 12 + measure.iconSize + 10 + labelMetrics.advanceWidth + 8
            const badge = design !== "plain" ? badgeOf(e) : ""
            if (badge !== "") {
                badgeMetrics.text = badge
                w += badgeMetrics.advanceWidth + 10 + (groups ? 28 : 8)
            } else if (groups) {
                w += 20
            }
            widest = Math.max(widest, w)
            // an open group's entries: indent, label and "new" mark as their rows lay them out
            for (const c of groups ? e.children : []) {
                labelMetrics.text = c.text || ""
                widest = Math.max(widest, (design === "main" ? 36 : 48) + labelMetrics.advanceWidth
                                          + (c.showNewBadge === true ? 6 + 26 + 8 : 6))
            }
        }
        entriesWidth = Math.ceil(widest + 2 * measure.margin) + 2  // native text runs a little wider
    }
    onMenuModelChanged: measureEntries()
    onCloudSpaceUsageRatioChanged: measureEntries()
    onNewUserBenefitsVisibleChanged: measureEntries()
    onThemedChanged: measureEntries()
    TextMetrics { id: labelMetrics; font.pixelSize: page.design === "plain" ? 12 : 14; font.family: FluTheme.fontFamily }
    TextMetrics { id: badgeMetrics; font.pixelSize: 10; font.family: FluTheme.fontFamily }

    function selectByName(name) {
        for (let i = 0; i < menuModel.length; ++i) {
            const e = menuModel[i]
            if (e.name === name && name !== "" && entryShown(e)) {
                currentIndex = i
                currentSubIndex = -1
                return true
            }
            const children = e.children || []
            for (let j = 0; j < children.length; ++j) {
                if (children[j].name === name) {
                    currentIndex = i
                    currentSubIndex = j
                    return true
                }
            }
        }
        return false
    }
    function clearSelection() { currentIndex = -1; currentSubIndex = -1 }
    function toggleDisplayMode() {
        iconOnlyMode = !iconOnlyMode
        SettingsHelper.save("leftPageIconOnly", iconOnlyMode)
    }
    function setExpanded(i, open) {
        const next = Object.assign({}, expanded)
        next[i] = open
        expanded = next
    }

    // A tap on an entry; atChevron: the tap hit the entry's rightmost 36 px.
    function choose(i, atChevron, anchorY) {
        const e = menuModel[i]
        const hasChildren = Array.isArray(e.children) && e.children.length > 0
        if (e.parentNavigable && hasChildren) {
            if (!iconOnlyMode && atChevron) return setExpanded(i, !expanded[i])
            if (currentIndex === i && currentSubIndex === -1) return
            currentIndex = i
            currentSubIndex = -1
            return menuSelected(e.name)
        }
        if (hasChildren && iconOnlyMode) {
            sidePopup.entryIndex = i
            sidePopup.y = anchorY
            return sidePopup.open()
        }
        if (hasChildren) {
            const open = !expanded[i]
            setExpanded(i, open)
            if (open) {
                currentIndex = i
                if (design !== "sister") {
                    currentSubIndex = 0
                    menuSelected(e.children[0].name)
                }
            } else if (currentIndex === i) {
                clearSelection()
            }
            return
        }
        if (currentIndex === i) return
        currentIndex = i
        currentSubIndex = -1
        menuSelected(e.name)
    }
    function chooseChild(i, j) {
        if (currentIndex === i && currentSubIndex === j) return
        currentIndex = i
        currentSubIndex = j
        menuSelected(menuModel[i].children[j].name)
    }

    onPermissionListChanged: rebuild()
    onIsTeamSubUserChanged: rebuild()
    onIsSuperAdminGroupChanged: rebuild()
    onThemeMenuVersionChanged: rebuild()
    Connections {
        target: ThemeConfig
        function bump(what) { Logger.log("[LeftPage] 主题变化", what); page.themeMenuVersion++ }
        function onIsThemeActiveChanged() { bump("isThemeActive") }
        function onMenuIconChanged() { bump("menuIcon") }
        function onMenuTitleChanged() { bump("menuTitle") }
        function onBuyIconChanged() { if (ThemeConfig.isThemeActive) bump("buyIcon") }
        function onShareIconChanged() { if (ThemeConfig.isThemeActive) bump("shareIcon") }
        function onTopMenuIconChanged() { if (ThemeConfig.isThemeActive) bump("topMenuIcon") }
        function onTopMenuTitleChanged() { if (ThemeConfig.isThemeActive) bump("topMenuTitle") }
    }
    Component.onCompleted: {
        menuModel = getModel(AppConfig.channel)
        Qt.callLater(() => selectByName("device"))
    }

    Image {
        anchors.fill: parent
        visible: page.themed && ThemeConfig.sidebarBgImg !== ""
        source: visible ? ThemeConfig.sidebarBgImg : ""
        fillMode: Image.PreserveAspectCrop
        onStatusChanged: if (status === Image.Error) Logger.log("[LeftPage] 侧栏背景加载失败", source)
    }
    HoverHandler { id: columnHover }

    Item {
        id: brand
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: page.design === "main" ? 48 : page.design === "sister" ? 68 : 0
        visible: height > 0
        Row {
            id: brandRow
            anchors { left: parent.left; leftMargin: 24; verticalCenter: parent.verticalCenter }
            spacing: 8
            Image {
                id: brandLogo
                width: page.design === "sister" ? 144 : 24
                height: page.design === "sister" ? 28 : 24
                source: page.design === "sister" ? "qrc:/res/quillphone/navigation/logo.png" : "qrc:/res/main/logo.png"
            }
            FluText {
                visible: page.design === "main" && !page.iconOnlyMode
                // While the collapse button shows (on hover) the title ends before it.
                width: columnHover.hovered && collapse.visible
                       ? Math.max(0, Math.min(implicitWidth, brand.width - brandRow.anchors.leftMargin - brandLogo.width
                                                             - brandRow.spacing - collapse.width - 12))
                       : implicitWidth
                elide: Text.ElideRight
                text: "ORVO Cloud"
                font.pixelSize: 18
                font.weight: Font.Medium
                color: "#333640"
            }
        }
        MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: Qt.openUrlExternally(AppConfig.wwwHost) }
    }

    Rectangle {
        id: collapse
        visible: page.design !== "sister"
        width: 24; height: 24; radius: 12
        z: 2
        // In the narrow icon column it sits under the logo instead of over it.
        anchors { right: parent.right; rightMargin: 8; top: parent.top
                  topMargin: page.iconOnlyMode ? brand.height
                             : page.design === "main" ? 12 : AppConfig.channel === "tarncloud" ? 15 : 5 }
        opacity: columnHover.hovered ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
        color: collapseArea.containsMouse ? "#E0E0E0" : "#F5F5F5"
        FluText { anchors.centerIn: parent; text: page.iconOnlyMode ? "\u203A" : "\u2039"; color: "#66718B" }
        MouseArea { id: collapseArea; anchors.fill: parent; hoverEnabled: true; onClicked: page.toggleDisplayMode() }
    }

    ListView {
        id: list
        objectName: "navigationList"
        anchors { left: parent.left; right: parent.right; top: brand.bottom; bottom: footer.top
                  leftMargin: page.measure.margin; rightMargin: page.measure.margin; topMargin: 8 }
        clip: true
        spacing: 2
        model: page.menuModel
        delegate: Column {
            id: row
            required property var modelData
            required property int index
            readonly property bool hasChildren: Array.isArray(modelData.children) && modelData.children.length > 0
            readonly property bool selected: page.currentIndex === index
                                             && !(modelData.parentNavigable && page.currentSubIndex >= 0)
            width: list.width
            visible: page.entryShown(modelData)
            height: visible ? implicitHeight : 0

            Rectangle {
                visible: row.modelData.separatorBefore === true
                width: parent.width; height: 1
                color: page.design === "sister" ? "#1AFFFFFF" : "#1A000000"
            }
            Item { visible: row.modelData.separatorBefore === true; width: 1; height: page.design === "sister" ? 5 : 4 }
            Rectangle {
                width: parent.width
                height: page.measure.entryHeight
                radius: page.design === "sister" ? 0 : page.design === "main" ? 8 : 6
                color: row.selected ? (page.design === "sister" && !page.themed ? "#0DFFAB00"
                                       : page.design === "main" && !page.themed ? "#1A0079F2" : "#1A000000")
                                    : entryHover.hovered ? (page.design === "main" ? "#0F0079F2"
                                                            : page.design === "sister" ? "#0DFFAB00" : "#0D000000")
                                    : "transparent"
                HoverHandler { id: entryHover }
                ToolTip.visible: page.iconOnlyMode && entryHover.hovered
                ToolTip.text: row.modelData.text
                Image {
                    id: icon
                    anchors { left: parent.left; leftMargin: page.iconOnlyMode ? (parent.width - width) / 2 : 12
                              verticalCenter: parent.verticalCenter }
                    width: page.measure.iconSize; height: width
                    sourceSize: Qt.size(width, height)
                    source: row.modelData.icon
                    visible: !tint.visible
                }
                ColorOverlay {
                    id: tint
                    anchors.fill: icon
                    source: icon
                    visible: page.design !== "plain" && !page.themed && row.modelData.isThemeMenu !== true
                             && row.modelData.preserveIconColor !== true
                    color: page.design === "sister" ? (row.selected ? "#FFAB00" : "#B9B9BB")
                                                     : (row.selected ? "#0079F2" : "#66718B")
                }
                FluText {
                    id: label
                    visible: !page.iconOnlyMode
                    anchors { left: icon.right; leftMargin: 10; verticalCenter: parent.verticalCenter
                              right: badge.visible ? badge.left : parent.right; rightMargin: 8 }
                    elide: Text.ElideRight
                    text: row.modelData.text
                    font.pixelSize: page.design === "plain" ? 12 : 14
                    font.weight: row.modelData.emphasized && page.design === "sister" ? Font.DemiBold : Font.Normal
                    color: page.design === "sister" && !page.themed ? (row.selected ? "#FFAB00" : "#B3FFFFFF")
                         : page.design === "main" && !page.themed && row.selected ? "#0079F2"
                         : page.themed && ThemeConfig.sideBarTextColor !== "" ? ThemeConfig.sideBarTextColor
                         : page.design === "main" ? "#323747" : ThemeUI.listTextColor
                }
                Rectangle {
                    id: badge
                    readonly property string badgeText: page.badgeOf(row.modelData)
                    visible: badgeText !== "" && !page.iconOnlyMode && page.design !== "plain"
                    anchors { right: parent.right; rightMargin: row.hasChildren ? 28 : 8; verticalCenter: parent.verticalCenter }
                    width: badgeLabel.implicitWidth + 10; height: 14; radius: 7
                    color: "#FF4C4C"
                    FluText { id: badgeLabel; anchors.centerIn: parent; text: badge.badgeText; font.pixelSize: 10; color: "white" }
                }
                FluText {
                    visible: row.hasChildren && !page.iconOnlyMode
                    anchors { right: parent.right; rightMargin: 10; verticalCenter: parent.verticalCenter }
                    text: page.expanded[row.index] ? "\u02C4" : "\u02C5"
                    color: "#66718B"
                }
                Rectangle {
                    visible: page.design === "sister" && row.selected && !page.themed
                    anchors { right: parent.right; top: parent.top; bottom: parent.bottom }
                    width: 4; color: "#FFAB00"
                }
                TapHandler {
                    onTapped: function (point) {
                        page.choose(row.index, point.position.x >= parent.width - 36,
                                    row.mapToItem(page, 0, 0).y)
                    }
                }
            }
            Repeater {
                model: row.hasChildren && page.expanded[row.index] && !page.iconOnlyMode ? row.modelData.children : []
                delegate: Rectangle {
                    id: child
                    required property var modelData
                    required property int index
                    readonly property bool selected: page.currentIndex === row.index && page.currentSubIndex === index
                    width: row.width
                    height: page.design === "main" ? 32 : 40
                    radius: 6
                    color: childHover.hovered ? "#0D000000" : "transparent"
                    HoverHandler { id: childHover }
                    FluText {
                        id: childLabel
                        anchors { left: parent.left; leftMargin: page.design === "main" ? 36 : 48
                                  right: newBadge.visible ? newBadge.left : parent.right; rightMargin: 6
                                  verticalCenter: parent.verticalCenter }
                        elide: Text.ElideRight
                        text: child.modelData.text
                        font.pixelSize: page.design === "plain" ? 12 : 14
                        color: child.selected ? (page.design === "sister" ? "#FFAB00" : "#0079F2")
                                              : page.design === "sister" ? "#B3FFFFFF" : "#323747"
                        ToolTip.visible: childLabel.truncated && childHover.hovered
                        ToolTip.delay: 500
                        ToolTip.text: child.modelData.text
                    }
                    Image {
                        id: newBadge
                        visible: child.modelData.showNewBadge === true
                        anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
                        width: 26; height: 12
                        source: visible ? "qrc:/res/svg/new-clean.svg" : ""
                    }
                    TapHandler { onTapped: page.chooseChild(row.index, child.index) }
                }
            }
        }
    }

    Popup {
        id: sidePopup
        property int entryIndex: -1
        readonly property var children: entryIndex >= 0 && entryIndex < page.menuModel.length
                                        ? (page.menuModel[entryIndex].children || []) : []
        parent: page
        x: page.width
        width: 150
        padding: 0
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: Rectangle { color: "white"; border.color: "#E0E0E0"; radius: 6 }
        contentItem: Column {
            Repeater {
                model: sidePopup.children
                delegate: Rectangle {
                    required property var modelData
                    required property int index
                    width: 150; height: 40
                    color: popupHover.hovered ? "#F5F5F5" : "transparent"
                    HoverHandler { id: popupHover }
                    FluText {
                        anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
                        text: modelData.text
                        color: page.currentIndex === sidePopup.entryIndex && page.currentSubIndex === index
                               ? ThemeUI.primaryColor : "#323747"
                    }
                    TapHandler {
                        onTapped: {
                            if (!(page.currentIndex === sidePopup.entryIndex && page.currentSubIndex === index))
                                page.chooseChild(sidePopup.entryIndex, index)
                            sidePopup.close()
                        }
                    }
                }
            }
        }
    }

    Item {
        id: footer
        readonly property bool shown: AppConfig.channel !== "a001" && AppConfig.channel !== "tarncloud"
                                      && page.hasPermission("contact")
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: shown ? (page.design === "sister" ? 64 : page.design === "main" ? 72 : 63) : 0
        visible: shown
        Rectangle {
            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter
                      leftMargin: page.measure.margin; rightMargin: page.measure.margin }
            height: 48
            radius: 8
            color: supportHover.hovered ? "#0F0079F2" : "transparent"
            HoverHandler { id: supportHover }
            Row {
                anchors.centerIn: parent
                spacing: 8
                Image {
                    width: 20; height: 20
                    source: page.design === "sister" ? "qrc:/res/quillphone/navigation/nav_contact.png"
                                                     : "qrc:/res/navigation/nav_contact.svg"
                }
                FluText {
                    visible: !page.iconOnlyMode
                    text: page.design === "plain" ? qsTr("客服") : qsTr("联系客服")
                    color: page.design === "sister" ? "#B3FFFFFF" : "#323747"
                }
            }
            TapHandler { onTapped: FluRouter.navigate("/contact") }
        }
    }
}
