import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FluentUI

// Unbinds the authenticator (which also switches two-factor sign-in off).
FluPopup {
    id: popup
    signal unbindSuccess()
    width: 400
    closePolicy: Popup.NoAutoClose

    ServiceRequests { id: requests; host: popup.parent ? popup.parent.Window.window : null }

    onOpened: { codeField.text = ""; codeField.focusInput() }

    function confirm() {
        const code = codeField.text.trim()
        if (code === "") return requests.notify(qsTr("请输入动态验证码"))
        requests.send(Network.get(AppConfig.apiHost + "/qzGoogle2fa/unbindGoogle2fa").addQuery("code", code).setRetry(1), {
            ok: function () {
                if (requests.host) requests.host.showSuccess(qsTr("解绑成功"))
                codeField.text = ""
                popup.close()
                popup.unbindSuccess()
            },
            fail: function (reply) {
                requests.notify(reply.code === 2017 ? qsTr("登录失败，请重新登录") : reply.msg ? reply.msg : qsTr("解绑失败"))
            },
            unreadable: function () { requests.notify(qsTr("解绑失败")) }
        })
    }

    contentItem: ColumnLayout {
        spacing: 10
        RowLayout {
            Layout.margins: 16
            FluText { text: qsTr("解绑身份验证器"); font.pixelSize: 16; font.bold: true; Layout.fillWidth: true }
            FluIconButton { iconText: "\u2715"; onClicked: popup.close() }
        }
        FluText { Layout.leftMargin: 20; text: qsTr("同时将关闭双重身份验证"); color: FluTheme.textSecondary }
        IconTextField { id: codeField; Layout.leftMargin: 20; Layout.rightMargin: 20; Layout.fillWidth: true
                        placeholderText: qsTr("请输入动态验证码"); onEnterPressed: popup.confirm() }
        RowLayout {
            Layout.margins: 16
            spacing: 8
            FluButton { Layout.fillWidth: true; text: qsTr("取消"); onClicked: { codeField.text = ""; popup.close() } }
            FluFilledButton { Layout.fillWidth: true; text: qsTr("确认"); onClicked: popup.confirm() }
        }
    }
}
