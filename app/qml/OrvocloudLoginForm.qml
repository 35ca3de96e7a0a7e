import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FluentUI

// The pages of the main edition's sign-in window; the window (controller)
// holds the state and does the work.
Rectangle {
    id: form
    property var controller
    property alias languagePicker: picker
    property alias closeButton: closeBtn
    property alias backButton: backBtn
    signal languageSelected(string name)

    readonly property color accent: "#0088ff"
    readonly property color ink: "#172c48"
    readonly property color muted: "#78899a"
    readonly property int page: controller ? controller.currentPage : 0

    radius: FluTools.isMacos() ? 0 : 20
    gradient: Gradient {
        GradientStop { position: 0; color: "#f4f8fc" }
        GradientStop { position: 1; color: "#e3ecf6" }
    }

    function setEmail(text) { emailField.text = text }
    // Empties every secret field and hides the password again.
    function clearCredentials() {
        passwordField.text = ""
        passwordField.passwordVisible = false
        authField.text = ""
        codeAuthField.text = ""
        codeInput.text = ""
        invitationField.text = ""
        newPassword.text = ""
        confirmPassword.text = ""
        resetCode.text = ""
    }
    readonly property bool invitationShown: page === 2 && !controller.isFromPasswordLogin && AppConfig.channel === "pc"
    onInvitationShownChanged: if (!invitationShown) invitationField.text = ""

    // Title row: back, language, close.
    FluIconButton {
        id: backBtn
        objectName: "backButton"
        visible: form.page > 0
        x: 12; y: 8
        iconText: "\u2190"
        iconColor: form.ink
        onClicked: controller.cloudBack()
    }
    MultiLanguage {
        id: picker
        objectName: "languagePicker"
        width: 104; height: 28
        anchors { right: closeBtn.left; rightMargin: 8; verticalCenter: closeBtn.verticalCenter }
        popupHeight: 360
        languageId: TranslateHelper.current
        themeTextColor: form.ink
        onMenuSelected: function (code) { form.languageSelected(code) }
    }
    FluIconButton {
        id: closeBtn
        objectName: "closeButton"
        anchors { right: parent.right; rightMargin: 12 }
        y: 8
        iconText: "\u2715"
        iconColor: form.ink
        onClicked: controller.closeWindow()
    }

    StackLayout {
        anchors { fill: parent; topMargin: 56; leftMargin: 40; rightMargin: 40; bottomMargin: 44 }
        currentIndex: form.page === 0 ? 0 : 1

        // Page 0: the address.
        ColumnLayout {
            spacing: 12
            Image { Layout.alignment: Qt.AlignHCenter; source: "qrc:/res/logo.png"; sourceSize: Qt.size(64, 64) }
            FluText { Layout.alignment: Qt.AlignHCenter; text: AppConfig.projectTitle; font.pixelSize: 24; color: form.ink; font.bold: true }
            FluText { Layout.alignment: Qt.AlignHCenter; text: qsTr("智控全球云端"); color: form.muted }
            IconTextField {
                id: emailField
                objectName: "emailField"
                Layout.fillWidth: true
                placeholderText: qsTr("请输入邮箱地址")
                emailSuggestionEnabled: true
                onEnterPressed: controller.cloudCheckEmail(text, consent.checked)
            }
            FluFilledButton {
                objectName: "checkEmailButton"
                Layout.fillWidth: true
                implicitHeight: 44
                normalColor: form.accent
                text: qsTr("登录/注册")
                onClicked: controller.cloudCheckEmail(emailField.text, consent.checked)
            }
            RowLayout {
                FluCheckBox { id: consent; objectName: "consent"; checked: true }
                FluText {
                    Layout.fillWidth: true
                    color: form.muted
                    textFormat: Text.RichText
                    text: qsTr("我已阅读并同意") + " <a href=\"#user_agreement_link\" style=\"color:#0088ff;text-decoration:none\">&nbsp;" + qsTr("《服务协议》")
                          + "&nbsp;</a> " + qsTr("和") + " <a href=\"#privacy_policy_link\" style=\"color:#0088ff;text-decoration:none\">&nbsp;"
                          + qsTr("《隐私协议》") + "&nbsp;</a>"
                    onLinkActivated: function (link) { controller.cloudOpenAgreement(link === "#privacy_policy_link") }
                }
            }
            FluText { Layout.alignment: Qt.AlignHCenter; text: qsTr("其他登录方式"); color: form.muted }
            RowLayout {
                spacing: 12
                FluButton { Layout.fillWidth: true; text: qsTr("Google 登录"); onClicked: controller.cloudThirdLogin(0) }
                FluButton { Layout.fillWidth: true; text: qsTr("Facebook 登录"); onClicked: controller.cloudThirdLogin(1) }
            }
            Item { Layout.fillHeight: true }
        }

        // Pages 1 to 3 share a header.
        ColumnLayout {
            spacing: 10
            RowLayout {
                Image { source: "qrc:/res/logo.png"; sourceSize: Qt.size(32, 32) }
                FluText {
                    objectName: "pageTitle"
                    font.pixelSize: 20
                    font.bold: true
                    color: form.ink
                    text: form.page === 3 ? qsTr("重置密码")
                        : form.page === 1 ? (controller.has2FA ? qsTr("两步验证") : qsTr("欢迎回来"))
                        : (controller.isFromPasswordLogin ? qsTr("验证码登录") : qsTr("注册账号"))
                }
            }
            RowLayout {
                FluText { text: controller.currentEmail; color: form.muted; elide: Text.ElideMiddle; Layout.maximumWidth: 260 }
                FluTextButton { text: qsTr("更换"); textColor: form.accent; onClicked: controller.showPage(0) }
            }
            StackLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                currentIndex: Math.max(0, form.page - 1)

                // Page 1: password.
                ColumnLayout {
                    spacing: 8
                    FluText { text: qsTr("输入密码"); color: form.ink }
                    IconTextField {
                        id: passwordField
                        objectName: "passwordField"
                        Layout.fillWidth: true
                        password: true
                        placeholderText: qsTr("请输入您的密码")
                        onEnterPressed: controller.cloudLoginWithPassword(text, authField.text)
                    }
                    FluCheckBox {
                        objectName: "rememberCheckBox"
                        text: qsTr("记住密码")
                        checked: String(SettingsHelper.get("isRemember", "0")) === "1"
                        onClicked: SettingsHelper.save("isRemember", checked ? "1" : "0")
                    }
                    FluText { visible: controller.has2FA; text: qsTr("身份验证器验证码"); color: form.ink }
                    IconTextField {
                        id: authField
                        visible: controller.has2FA
                        Layout.fillWidth: true
                        placeholderText: qsTr("输入身份验证器中的6位验证码")
                        maximumLength: 6
                        validator: RegularExpressionValidator { regularExpression: /[0-9]{0,6}/ }
                        onEnterPressed: controller.cloudLoginWithPassword(passwordField.text, text)
                    }
                    FluFilledButton {
                        objectName: "passwordLoginButton"
                        Layout.fillWidth: true
                        implicitHeight: 44
                        normalColor: form.accent
                        text: controller.has2FA ? qsTr("验证并登录") : qsTr("登录")
                        onClicked: controller.cloudLoginWithPassword(passwordField.text, authField.text)
                    }
                    RowLayout {
                        FluTextButton { text: qsTr("验证码登录"); textColor: form.accent; onClicked: controller.cloudCodeLogin() }
                        Item { Layout.fillWidth: true }
                        FluTextButton { text: qsTr("设置/修改密码"); textColor: form.accent; onClicked: controller.cloudOpenReset() }
                    }
                    Item { Layout.fillHeight: true }
                }

                // Page 2: the e-mailed code.
                ColumnLayout {
                    spacing: 8
                    RowLayout {
                        FluText { text: controller.cloudCodeSent ? qsTr("已发送验证码") : qsTr("请输入验证码"); color: form.ink }
                        Item { Layout.fillWidth: true }
                        FluTextButton {
                            objectName: "sendCodeLink"
                            textColor: form.accent
                            enabled: controller.verifyCodeCountdown === 0 && !controller.cloudSendingCode
                            text: controller.verifyCodeCountdown > 0 ? qsTr("重新发送 (%1s)").arg(controller.verifyCodeCountdown)
                                : controller.cloudCodeSent ? qsTr("重新发送") : qsTr("发送验证码")
                            onClicked: controller.cloudRequestCode()
                        }
                    }
                    FluText { text: qsTr("请输入邮箱收到的6位验证码，有效期5分钟。"); color: form.muted; font.pixelSize: 12 }
                    Item {
                        Layout.fillWidth: true
                        implicitHeight: 48
                        TextInput {
                            id: codeInput
                            objectName: "codeInput"
                            opacity: 0
                            maximumLength: 6
                            validator: RegularExpressionValidator { regularExpression: /[0-9]{0,6}/ }
                            onTextChanged: if (text.length === 6 && !form.invitationShown && !controller.has2FA)
                                               controller.submitCode(text, "", "", true)
                        }
                        Row {
                            spacing: 8
                            anchors.horizontalCenter: parent.horizontalCenter
                            Repeater {
                                model: 6
                                Rectangle {
                                    required property int index
                                    width: 44; height: 48; radius: 6
                                    color: "white"
                                    border.width: codeInput.activeFocus && index === Math.min(codeInput.cursorPosition, 5) ? 2 : 1
                                    border.color: border.width === 2 ? form.accent : "#cfd8e3"
                                    FluText { anchors.centerIn: parent; font.pixelSize: 20; color: form.ink; text: codeInput.text.charAt(index) }
                                }
                            }
                        }
                        TapHandler { onTapped: codeInput.forceActiveFocus() }
                    }
                    IconTextField {
                        id: invitationField
                        visible: form.invitationShown
                        Layout.fillWidth: true
                        placeholderText: qsTr("Invitation code (optional)")
                        maximumLength: 13
                    }
                    FluText { visible: controller.has2FA; text: qsTr("身份验证器验证码"); color: form.ink }
                    IconTextField {
                        id: codeAuthField
                        visible: controller.has2FA
                        Layout.fillWidth: true
                        placeholderText: qsTr("输入身份验证器中的6位验证码")
                        maximumLength: 6
                    }
                    FluFilledButton {
                        objectName: "codeLoginButton"
                        Layout.fillWidth: true
                        implicitHeight: 44
                        normalColor: form.accent
                        enabled: controller.cloudCodeSent && !controller.cloudLoginPending
                        text: controller.isFromPasswordLogin ? qsTr("验证并登录") : qsTr("验证并注册")
                        onClicked: controller.submitCode(codeInput.text, codeAuthField.text, invitationField.text, false)
                    }
                    Item { Layout.fillHeight: true }
                }

                // Page 3: reset password.
                ColumnLayout {
                    spacing: 8
                    FluText { text: qsTr("新密码"); color: form.ink }
                    IconTextField { id: newPassword; Layout.fillWidth: true; password: true; placeholderText: qsTr("请输入新密码") }
                    FluText { text: qsTr("确认新密码"); color: form.ink }
                    IconTextField { id: confirmPassword; Layout.fillWidth: true; password: true; placeholderText: qsTr("请再次输入新密码") }
                    FluText { text: qsTr("邮箱验证码"); color: form.ink }
                    IconTextField {
                        id: resetCode
                        Layout.fillWidth: true
                        placeholderText: qsTr("请输入验证码")
                        maximumLength: 6
                        FluTextButton {
                            anchors { right: parent.right; rightMargin: 36; verticalCenter: parent.verticalCenter }
                            textColor: form.accent
                            enabled: controller.cloudResetCountdown === 0 && !controller.cloudSendingResetCode
                            text: controller.cloudResetCountdown > 0 ? qsTr("重新发送 (%1s)").arg(controller.cloudResetCountdown) : qsTr("发送验证码")
                            onClicked: controller.cloudSendResetCode()
                        }
                    }
                    FluFilledButton {
                        Layout.fillWidth: true
                        implicitHeight: 44
                        normalColor: form.accent
                        text: qsTr("确认重置")
                        onClicked: controller.cloudResetPassword(newPassword.text, confirmPassword.text, resetCode.text)
                    }
                    Item { Layout.fillHeight: true }
                }
            }
        }
    }

    FluTextButton {
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 10 }
        text: "\u260E " + qsTr("客服帮助")
        textColor: form.muted
        onClicked: controller.cloudOpenSupport()
    }
}
