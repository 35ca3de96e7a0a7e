import QtQuick
import QtQuick.Window
import QtQuick.Controls
import FluentUI

// A frameless top-level window with its own title bar, notices and a loading
// overlay. Children go into the content area below the title bar.
Window {
    id: window

    default property alias content: contentArea.data
    property var argument: ({})
    // Notices (showError and its kin) appear below the title bar and below every visible item of
    // infoBarBelow (a window's own title bar, a strip laid over the top of its content), so that
    // neither covers the other, centred over infoBarArea (the whole window when null).
    property var infoBarBelow: []
    property Item infoBarArea: null
    // Where the first notice appears.
    property int infoBarTop: {
        let bottom = appBarItem.height
        for (const item of infoBarBelow) {
            if (!item || !item.visible) continue
            let y = item.height
            for (let p = item; p; p = p.parent) y += p.y  // read here so that a move of any of them counts
            bottom = Math.max(bottom, y)
        }
        return Math.ceil(bottom) + 12
    }
    property string route
    property string windowKey
    property var windowRegister: null
    property int launchMode: FluWindowType.Standard
    property bool hideOnStart: false
    property bool forceClose: false

    property bool appBarVisible: !FluApp.useSystemAppBar
    // The content covers the title bar too (it stays a drag area behind it).
    property bool contentUnderAppBar: false
    property bool showTitle: true
    property int appBarHeight: 40
    property color titleBarColor: FluTheme.surface
    property color titleColor: FluTheme.textPrimary
    property bool showStayTop: false
    property bool showMinimize: true
    property bool showMaximize: true
    property bool showClose: true
    property bool stayTop: false
    property bool fixSize: false
    property alias appBar: appBarItem
    property color backgroundColor: FluTheme.windowBackground
    // Returns false to keep the window open.
    property var closeListener: function () { return true }
    property var hitTestItems: []

    signal initArgument(var argument)
    signal closeRefused()

    flags: (FluApp.useSystemAppBar ? Qt.Window : (Qt.Window | Qt.FramelessWindowHint))
           | (stayTop ? Qt.WindowStaysOnTopHint : 0)
    color: backgroundColor
    minimumWidth: fixSize ? width : 0
    maximumWidth: fixSize ? width : 16777215
    minimumHeight: fixSize ? height : 0
    maximumHeight: fixSize ? height : 16777215

    onClosing: function (close) {
        if (!forceClose && closeListener && !closeListener()) {
            close.accepted = false
            closeRefused()
            return
        }
        FluRouter.removeWindow(window)
    }

    function showError(text, duration, moreInfo) { infoBar.show("error", text, duration, moreInfo) }
    function showSuccess(text, duration, moreInfo) { infoBar.show("success", text, duration, moreInfo) }
    function showInfo(text, duration, moreInfo) { infoBar.show("info", text, duration, moreInfo) }
    function showWarning(text, duration, moreInfo) { infoBar.show("warning", text, duration, moreInfo) }
    function showLoading(text, cancel) { loading.open(text, cancel) }
    function hideLoading() { loading.close() }
    // Title-bar children that take clicks themselves instead of dragging the window.
    function setHitTestVisible(item) { if (hitTestItems.indexOf(item) < 0) hitTestItems.push(item) }
    function moveWindowToDesktopCenter() {
        const area = FluTools.desktopAvailableGeometry(window)
        x = area.x + (area.width - width) / 2
        y = area.y + (area.height - height) / 2
    }
    function setStayTop(on) { stayTop = on }

    Rectangle {
        id: appBarItem
        visible: window.appBarVisible
        height: visible ? window.appBarHeight : 0
        anchors { left: parent.left; right: parent.right; top: parent.top }
        color: window.titleBarColor

        DragHandler {
            target: null
            grabPermissions: PointerHandler.CanTakeOverFromAnything
            onActiveChanged: if (active) window.startSystemMove()
        }
        TapHandler {
            onDoubleTapped: if (window.showMaximize && !window.fixSize)
                                window.visibility === Window.Maximized ? window.showNormal() : window.showMaximized()
        }
        FluText {
            id: titleText
            objectName: "windowTitleText"
            // Windows put their own strips into the bar (a recording bar, a level choice): the
            // title ends before the first of them instead of running under it.
            readonly property real limit: {
                let right = appBarItem.width
                const items = appBarItem.children
                for (let i = 0; i < items.length; ++i) {
                    const item = items[i]
                    if (item === titleText || !item.visible || item.width <= 0 || item.x <= titleText.x) continue
                    right = Math.min(right, item.x)
                }
                return right - 8
            }
            // hidden rather than shrunk to an ellipsis
            visible: window.showTitle && limit - x >= Math.min(implicitWidth, 40)
            anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
            width: Math.max(0, Math.min(implicitWidth, limit - x))
            elide: Text.ElideRight
            text: window.title
            color: window.titleColor
            font.pixelSize: FluTheme.fontBody
        }
        Row {
            anchors { right: parent.right; top: parent.top; bottom: parent.bottom }
            FluIconButton {
                visible: window.showStayTop
                height: parent.height; width: 40
                iconText: window.stayTop ? "\u25C9" : "\u25CB"
                iconColor: window.titleColor
                onClicked: window.stayTop = !window.stayTop
            }
            FluIconButton {
                visible: window.showMinimize
                height: parent.height; width: 40
                iconText: "\u2013"
                iconColor: window.titleColor
                onClicked: window.showMinimized()
            }
            FluIconButton {
                visible: window.showMaximize && !window.fixSize
                height: parent.height; width: 40
                iconText: window.visibility === Window.Maximized ? "\u2750" : "\u25A1"
                iconColor: window.titleColor
                onClicked: window.visibility === Window.Maximized ? window.showNormal() : window.showMaximized()
            }
            FluIconButton {
                visible: window.showClose
                height: parent.height; width: 40
                iconText: "\u2715"
                iconColor: hovered ? "white" : window.titleColor
                hoverColor: FluTheme.errorColor
                onClicked: window.close()
            }
        }
    }

    Item {
        id: contentArea
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom
                  top: window.contentUnderAppBar ? parent.top : appBarItem.bottom }
    }

    FluInfoBar {
        id: infoBar
        readonly property Item area: window.infoBarArea
        x: area ? area.mapToItem(null, 0, 0).x : 0
        width: area ? area.width : window.width
        height: window.height
        topOffset: window.infoBarTop
    }
    FluLoadingOverlay { id: loading; objectName: "windowLoading"; anchors.fill: parent }

    // Edges of a frameless window resize it, also when the window draws its own title bar.
    Repeater {
        model: (!FluApp.useSystemAppBar && !window.fixSize) ? [
            { edges: Qt.LeftEdge, cursor: Qt.SizeHorCursor },
            { edges: Qt.RightEdge, cursor: Qt.SizeHorCursor },
            { edges: Qt.BottomEdge, cursor: Qt.SizeVerCursor },
            { edges: Qt.RightEdge | Qt.BottomEdge, cursor: Qt.SizeFDiagCursor }
        ] : []
        delegate: MouseArea {
            required property var modelData
            cursorShape: modelData.cursor
            width: (modelData.edges & (Qt.LeftEdge | Qt.RightEdge)) ? 5 : window.width
            height: (modelData.edges & Qt.BottomEdge) ? 5 : window.height
            x: (modelData.edges & Qt.RightEdge) ? window.width - width : 0
            y: (modelData.edges & Qt.BottomEdge) ? window.height - height : 0
            onPressed: window.startSystemResize(modelData.edges)
        }
    }
}
