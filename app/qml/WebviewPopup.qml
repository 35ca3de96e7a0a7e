import QtQuick
import QtQuick.Controls
import FluentUI

// The two-factor binding page in a modal popup.
FluPopup {
    id: popup
    width: 600
    height: 550
    signal popupClosed()

    onAboutToShow: web.url = AppConfig.webHost + "/setting/totp-bind"
    onAboutToHide: web.teardown("[WebviewPopup]")
    onVisibleChanged: if (!visible) popupClosed()

    contentItem: Item {
        Rectangle {
            id: header
            anchors { left: parent.left; right: parent.right; top: parent.top }
            height: 40
            color: "white"
            radius: 8
            FluText {
                anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
                text: qsTr("双重身份验证（2FA）")
                font.pixelSize: 14
                color: "black"
            }
            FluIconButton {
                anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
                iconText: "\u2715"
                iconColor: "black"
                onClicked: popup.close()
            }
        }
        ServiceWebView {
            id: web
            plain: true
            anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom }
            bridge.onRemoveWindow: Qt.callLater(popup.close)
            bridge.onCaptchaVerify: function (args) {
                FluEventBus.post("onCaptchaVerify", args)
                Qt.callLater(popup.close)
            }
        }
    }
}
