import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FluentUI

// Switches two-factor sign-in on (isOpenMode) or off with a dynamic code.
FluPopup {
    id: popup
    property bool isOpenMode: true
    signal toggleSuccess()
    signal cancelled()
    width: 400
    closePolicy: Popup.NoAutoClose
    readonly property string verb: isOpenMode ? qsTr("开启") : qsTr("关闭")

    ServiceRequests { id: requests; host: popup.parent ? popup.parent.Window.window : null }

    onOpened: { codeField.text = ""; codeField.focusInput() }

    function cancel() {
        codeField.text = ""
        cancelled()
        close()
    }
    function confirm() {
        const code = codeField.text.trim()
        if (code === "") return requests.notify(qsTr("请输入动态验证码"))
        const builder = isOpenMode
            ? Network.postJson(AppConfig.apiHost + "/qzGoogle2fa/verifyGoogle2fa").add("code", code)
            : Network.get(AppConfig.apiHost + "/qzGoogle2fa/closeGoogle2fa").addQuery("code", code)
        requests.send(builder.setRetry(1), {
            ok: function () {
                if (requests.host) requests.host.showSuccess(popup.verb + qsTr("双重身份验证成功"))
                codeField.text = ""
                popup.close()
                popup.toggleSuccess()
            },
            fail: function (reply) {
                requests.notify(reply.code === 2017 ? qsTr("登录失败，请重新登录")
                                : reply.msg ? reply.msg : popup.verb + qsTr("失败"))
            },
            unreadable: function () { requests.notify(popup.verb + qsTr("失败")) }
        })
    }

    contentItem: ColumnLayout {
        spacing: 10
        RowLayout {
            Layout.margins: 16
            FluText { text: popup.isOpenMode ? qsTr("开启双重身份验证") : qsTr("关闭双重身份验证"); font.pixelSize: 16; font.bold: true; Layout.fillWidth: true }
            FluIconButton { iconText: "\u2715"; onClicked: popup.cancel() }
        }
        FluText { Layout.leftMargin: 20; text: qsTr("请输入动态验证码") }
        IconTextField { id: codeField; objectName: "codeField"; Layout.leftMargin: 20; Layout.rightMargin: 20; Layout.fillWidth: true
                        placeholderText: qsTr("请输入动态验证码"); onEnterPressed: popup.confirm() }
        RowLayout {
            Layout.margins: 16
            spacing: 8
            FluButton { Layout.fillWidth: true; text: qsTr("取消"); onClicked: popup.cancel() }
            FluFilledButton { objectName: "confirmButton"; Layout.fillWidth: true; text: qsTr("确认"); onClicked: popup.confirm() }
        }
    }
}
