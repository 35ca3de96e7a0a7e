import QtQuick
import QtQuick.Controls
import FluentUI

// The service's captcha page; reports the solved captcha to its owner.
FluPopup {
    id: popup
    objectName: "captchaPopup"
    property string captchaUrl: AppConfig.webHost + "/captcha/"
    property string title: qsTr("验证码")
    signal captchaVerified(var args)
    width: 320
    height: 360

    onAboutToShow: web.url = captchaUrl
    onAboutToHide: web.teardown("[CaptchaPopup]")

    contentItem: Item {
        Rectangle {
            id: header
            anchors { left: parent.left; right: parent.right; top: parent.top }
            height: 40
            color: "white"
            radius: 8
            FluText {
                anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
                text: popup.title
                color: "black"
            }
            FluIconButton {
                objectName: "captchaClose"
                anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
                iconText: "\u2715"
                iconColor: "black"
                onClicked: popup.close()
            }
        }
        ServiceWebView {
            id: web
            anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom }
            objectName: "captchaWeb"
            logTag: "[CaptchaPopup]"
            // Never inside the page's own callback: close on the next turn.
            bridge.onCaptchaVerify: function (args) {
                popup.captchaVerified(args)
                Qt.callLater(popup.close)
            }
            bridge.onRemoveWindow: Qt.callLater(popup.close)
        }
    }
}
