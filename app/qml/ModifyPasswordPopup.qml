import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FluentUI

// Change of password by e-mailed code; without a token through useV2Api.
FluPopup {
    id: popup
    property string email: ""
    property bool useV2Api: false
    readonly property string shownEmail: email !== "" ? email : String(SettingsHelper.get("mobilePhone", ""))
    width: 360
    closePolicy: Popup.NoAutoClose

    ServiceRequests { id: requests; host: popup.parent ? popup.parent.Window.window : null }

    onAboutToShow: { newPassword.text = ""; confirmPassword.text = ""; code.text = "" }

    function confirm() {
        if (newPassword.text === "" || confirmPassword.text === "" || code.text === "")
            return requests.notify(qsTr("请检查参数是否填写完整"))
        if (newPassword.text !== confirmPassword.text) return requests.notify(qsTr("两次输入密码不一致"))
        const path = useV2Api ? "/user/updateUserPasswordV2" : "/user/updateUserPassword"
        const signedIn = !useV2Api
        requests.send(Network.postJson(AppConfig.apiHost + path).setRetry(1)
                      .add("mobilePhone", shownEmail).add("newPassword", FluTools.md5(newPassword.text))
                      .add("verifyCode", code.text), {
            ok: function () { if (signedIn && requests.host) requests.host.showSuccess(qsTr("修改成功")) }
        })
        close()
    }

    contentItem: ColumnLayout {
        spacing: 10
        RowLayout {
            Layout.margins: 16
            FluText { text: qsTr("修改密码"); font.pixelSize: 16; font.bold: true; Layout.fillWidth: true }
            FluIconButton { iconText: "\u2715"; onClicked: popup.close() }
        }
        ColumnLayout {
            Layout.leftMargin: 20; Layout.rightMargin: 20
            spacing: 8
            FluText { text: qsTr("当前邮箱地址") }
            IconTextField { Layout.fillWidth: true; readonly: true; text: popup.shownEmail }
            IconTextField { id: newPassword; Layout.fillWidth: true; password: true; placeholderText: qsTr("请输入新密码") }
            IconTextField { id: confirmPassword; Layout.fillWidth: true; password: true; placeholderText: qsTr("请再次输入新密码") }
            VerifyCodeTextField {
                id: code
                Layout.fillWidth: true
                placeholderText: qsTr("请输入验证码")
                onSendSms: requests.send(Network.postJson(AppConfig.apiHost + "/sms/smsSend").setRetry(1)
                                         .add("mobilePhone", popup.shownEmail).add("smsType", 6), {})
            }
        }
        RowLayout {
            Layout.margins: 16
            spacing: 8
            FluButton { Layout.fillWidth: true; text: qsTr("取消"); onClicked: popup.close() }
            FluFilledButton { Layout.fillWidth: true; text: qsTr("确定"); onClicked: popup.confirm() }
        }
    }
}
