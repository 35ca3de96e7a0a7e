import QtQuick
import FluentUI

// Route "/webview": one service page in its own window.
FluWindow {
    id: window
    width: 984
    height: 661
    appBarVisible: false
    infoBarBelow: [titleBar]
    showMinimize: false

    Component.onCompleted: {
        if (argument.width && argument.height) {
            width = argument.width
            height = argument.height
        }
        Logger.log("[WebviewWindow] open", width, height, argument.url)
        title = argument.title ? argument.title : ""
        web.bridge.selectedPhone = argument.pads ? argument.pads : []
        web.url = argument.url ? argument.url : "about:blank"
    }
    onClosing: web.teardown("[WebviewWindow]")

    function removeLater() { Qt.callLater(() => FluRouter.removeWindow(window)) }

    Rectangle {
        id: titleBar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 40
        color: "white"
        DragHandler { target: null; onActiveChanged: if (active) window.startSystemMove() }
        FluText {
            anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
            text: window.title
            font.pixelSize: 14
            color: "black"
        }
        FluIconButton {
            anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
            width: 24; height: 24
            iconText: "\u2715"
            iconColor: "black"
            onClicked: window.close()
        }
    }
    ServiceWebView {
        id: web
        anchors { left: parent.left; right: parent.right; top: titleBar.bottom; bottom: parent.bottom }
        logTag: "[WebviewWindow]"
        bridge.onRemoveWindow: window.removeLater()
        bridge.onCaptchaVerify: function (args) {
            FluEventBus.post("onCaptchaVerify", args)
            window.removeLater()
        }
        bridge.onClosePadWindows: function (args) {
            FluEventBus.post("closePadWindow", args)
            window.removeLater()
        }
    }
}
