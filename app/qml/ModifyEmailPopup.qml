import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FluentUI

// Change of the bound address: a code for the current and one for the new one.
FluPopup {
    id: popup
    width: 360
    closePolicy: Popup.NoAutoClose
    readonly property string currentEmail: String(SettingsHelper.get("mobilePhone", ""))

    ServiceRequests { id: requests; host: popup.parent ? popup.parent.Window.window : null }

    function sendCode(address) {
        requests.send(Network.postJson(AppConfig.apiHost + "/sms/smsSend").setRetry(1)
                      .add("mobilePhone", address).add("smsType", 4), {})
    }
    function confirm() {
        if (oldCode.text === "" || newEmail.text === "" || newCode.text === "")
            return requests.notify(qsTr("请检查参数是否填写完整"))
        requests.send(Network.postJson(AppConfig.apiHost + "/user/changeBindingMobile").setRetry(1)
                      .add("oldMobilePhone", currentEmail).add("oldVerifyCode", oldCode.text)
                      .add("newMobilePhone", newEmail.text.trim()).add("newVerifyCode", newCode.text), {})
        close()
    }

    contentItem: ColumnLayout {
        spacing: 10
        RowLayout {
            Layout.margins: 16
            FluText { text: qsTr("修改Email"); font.pixelSize: 16; font.bold: true; Layout.fillWidth: true }
            FluIconButton { iconText: "\u2715"; onClicked: popup.close() }
        }
        ColumnLayout {
            Layout.leftMargin: 20; Layout.rightMargin: 20
            spacing: 8
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: hint.implicitHeight + 16
                radius: 4
                color: ThemeUI.primaryBgColor
                border.color: ThemeUI.primaryColor
                FluText {
                    id: hint
                    anchors { fill: parent; margins: 8 }
                    wrapMode: Text.Wrap
                    color: ThemeUI.primaryColor
                    text: qsTr("为了保护您的账户安全，您需要先验证当前邮箱后再绑定新的邮箱")
                }
            }
            FluText { text: qsTr("当前邮箱地址") }
            IconTextField { Layout.fillWidth: true; readonly: true; text: popup.currentEmail }
            VerifyCodeTextField { id: oldCode; Layout.fillWidth: true; placeholderText: qsTr("请输入验证码"); onSendSms: popup.sendCode(popup.currentEmail) }
            IconTextField { id: newEmail; Layout.fillWidth: true; placeholderText: qsTr("请输入新邮箱") }
            VerifyCodeTextField { id: newCode; Layout.fillWidth: true; placeholderText: qsTr("请输入验证码"); onSendSms: popup.sendCode(newEmail.text.trim()) }
        }
        RowLayout {
            Layout.margins: 16
            spacing: 8
            FluButton { Layout.fillWidth: true; text: qsTr("取消"); onClicked: popup.close() }
            FluFilledButton { Layout.fillWidth: true; text: qsTr("确定"); onClicked: popup.confirm() }
        }
    }
}
