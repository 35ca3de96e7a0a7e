import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FluentUI

// Route "/" of the sister edition: the same sign-in contract, codes only on
// request, errors of the code and reset pages inside the page.
FluWindow {
    id: window
    width: 440
    height: 600
    fixSize: true
    appBarHeight: 48
    showMinimize: false
    showMaximize: false
    showClose: false
    titleBarColor: "transparent"
    contentUnderAppBar: true
    showTitle: false
    title: AppConfig.projectTitle
    backgroundColor: "white"

    property int currentPage: 0
    property int previousPage: 0
    property string currentEmail: ""
    property bool has2FA: false
    property bool isFromPasswordLogin: false
    property int verifyCodeCountdown: 0
    property bool verifyCodeSent: false
    property bool sendingCode: false
    property string sendingEmail: ""
    property string captchaPurpose: "login"
    property string captchaEmail: ""
    property string codeError: ""
    property string resetError: ""
    property int resetCodeCountdown: 0
    property bool resetCodeSent: false
    property bool resetSending: false
    property string resetSendingEmail: ""
    property bool resetSubmitting: false
    readonly property string verifyCodeText: boxes.code
    readonly property bool canEnterInvitationCode: currentPage === 2 && !isFromPasswordLogin && AppConfig.channel === "pc"
    readonly property bool channelEdition: AppConfig.channel === "a001" || AppConfig.channel === "tarncloud"
    property alias thirdLoginType: service.thirdLoginType
    property alias thirdLoginCode: service.thirdLoginCode

    LoginService { id: service; window: window; switchAccount: window.argument.switchAccount === true }

    Component.onCompleted: {
        ReportHelper.trackRuntimeWindow(window, "LoginWindow")
        Logger.log("============login============")
        if (!service.start()) emailField.text = String(SettingsHelper.get("mobilePhone", ""))
    }

    onCurrentEmailChanged: {
        verifyCodeCountdown = 0
        resetCodeCountdown = 0
        verifyCodeSent = false
        resetCodeSent = false
    }
    onCanEnterInvitationCodeChanged: if (!canEnterInvitationCode) invitationField.text = ""

    function showPage(page) {
        const from = currentPage
        previousPage = from
        if (from === 2 && page !== 2) sendingEmail = ""
        if (from === 0 && page === 1) {
            passwordField.text = ""
            passwordField.passwordVisible = false
            authField.text = ""
        }
        if (page === 2 && (from === 0 || from === 1)) codeAuthField.text = ""
        if (from === 3 && page !== 3) {
            newPassword.text = ""
            confirmPassword.text = ""
            resetCode.text = ""
            resetError = ""
        }
        codeError = ""
        currentPage = page
        if (page === 2) {
            boxes.clear()
            boxes.focusFirst()
        }
    }

    function submitEmail() {
        service.submitEmail(emailField.text, consent.checked, null)
    }

    function requestVerification(purpose) {
        if (purpose === "reset" && (resetCodeCountdown > 0 || resetSending)) return
        if (purpose === "login" && (verifyCodeCountdown > 0 || sendingCode)) return
        captchaPurpose = purpose
        captchaEmail = currentEmail
        captcha.open()
    }

    function sendLoginCode(captchaVerifyParam) {
        if (sendingCode) return
        sendingCode = true
        const email = currentEmail
        sendingEmail = email
        service.sendCode(email, 2, captchaVerifyParam, {
            ok: function (data, reply) {
                if (email !== sendingEmail || email !== currentEmail) return
                if (reply.isRegister === true) isFromPasswordLogin = true
                verifyCodeSent = true
                verifyCodeCountdown = 60
            },
            fail: function (reply) { if (email === currentEmail) showError(reply.msg) },
            error: function (status, text) { if (email === currentEmail) showError(text) },
            done: function () { sendingCode = false }
        })
    }

    function sendResetCode(email, captchaVerifyParam) {
        if (email !== currentEmail || currentPage !== 3 || resetSending) return
        resetError = ""
        resetSending = true
        resetSendingEmail = email
        service.sendCode(email, 6, captchaVerifyParam, {
            ok: function () {
                if (email !== currentEmail) return
                resetCodeSent = true
                resetCodeCountdown = 60
                resetError = ""
            },
            fail: function (reply) { if (email === currentEmail) resetError = String(reply.msg) },
            error: function (status, text) { if (email === currentEmail) resetError = text },
            done: function () { resetSending = false }
        })
    }

    function reqLogin(loginType, secret, authCode, invitation) {
        const inPage = (text) => { if (currentPage === 2) codeError = text; else showError(text) }
        service.submitLogin(loginType, secret, authCode, invitation, inPage, inPage, null)
    }

    function passwordLogin() {
        if (passwordField.text.trim() === "") return showError(qsTr("请输入密码"))
        if (has2FA && authField.text.trim() === "") return showError(qsTr("请输入两步验证码"))
        reqLogin(1, passwordField.text, has2FA ? authField.text.trim() : "", "")
    }

    function codeLogin() {
        codeError = ""
        if (!/^[0-9]{6}$/.test(boxes.code)) {
            codeError = qsTr("请输入6位验证码")
            boxes.focusFirst()
            return
        }
        if (has2FA && codeAuthField.text.trim() === "") {
            codeError = qsTr("请输入两步验证码")
            codeAuthField.focusInput()
            return
        }
        reqLogin(0, boxes.code, has2FA ? codeAuthField.text.trim() : "", canEnterInvitationCode ? invitationField.text.trim() : "")
    }

    function resetSubmit() {
        if (resetSubmitting) return
        if (!/^[0-9]{6}$/.test(resetCode.text)) { resetError = qsTr("请输入6位验证码"); resetCode.focusInput(); return }
        if (newPassword.text === "" || confirmPassword.text === "") {
            resetError = qsTr("请检查参数是否填写完整")
            if (newPassword.text === "") newPassword.focusInput(); else confirmPassword.focusInput()
            return
        }
        if (newPassword.text !== confirmPassword.text) { resetError = qsTr("两次输入密码不一致"); confirmPassword.focusInput(); return }
        resetSubmitting = true
        service.resetPassword(currentEmail, newPassword.text, resetCode.text, {
            ok: function () {
                newPassword.text = ""; confirmPassword.text = ""; resetCode.text = ""
                passwordField.text = ""; passwordField.passwordVisible = false
                showPage(1)
                showSuccess(qsTr("修改成功"))
            },
            fail: function (reply) { resetError = String(reply.msg) },
            error: function (status, text) { resetError = text },
            done: function () { resetSubmitting = false }
        })
    }

    function back() {
        if (currentPage === 3 || (currentPage === 2 && isFromPasswordLogin)) showPage(1)
        else showPage(0)
    }

    function linkText(countdown, sent) {
        return countdown > 0 ? qsTr("%1s to resend").arg(countdown) : sent ? qsTr("重新发送") : qsTr("发送验证码")
    }

    Timer {
        interval: 1000; repeat: true
        running: window.verifyCodeCountdown > 0 || window.resetCodeCountdown > 0
        onTriggered: {
            if (window.verifyCodeCountdown > 0) window.verifyCodeCountdown--
            if (window.resetCodeCountdown > 0) window.resetCodeCountdown--
        }
    }

    Rectangle {
        anchors.fill: parent
        z: -1
        gradient: Gradient {
            GradientStop { position: 0; color: "#fff8ec" }
            GradientStop { position: 1; color: "#ffffff" }
        }
    }

    RowLayout {
        parent: window.appBar
        anchors { fill: parent; leftMargin: 12; rightMargin: 12 }
        FluIconButton {
            visible: window.currentPage > 0
            enabled: !window.resetSubmitting
            iconText: "\u2190"
            onClicked: window.back()
        }
        Item { Layout.fillWidth: true }
        MultiLanguage {
            implicitWidth: 110; implicitHeight: 24
            languageId: TranslateHelper.current
            onMenuSelected: function (code) { service.confirmLanguage(dialog, code) }
        }
        FluIconButton {
            iconText: "\u2715"
            onClicked: window.argument.switchAccount === true ? FluRouter.removeWindow(window) : FluRouter.exit(0)
        }
    }

    ScrollView {
        anchors { fill: parent; leftMargin: 40; rightMargin: 40; bottomMargin: 80 }
        contentWidth: availableWidth
        StackLayout {
            width: parent.width
            currentIndex: window.currentPage

            ColumnLayout {
                spacing: 12
                Image { Layout.alignment: Qt.AlignHCenter; source: ThemeUI.loadRes("logo.png"); sourceSize: Qt.size(64, 64) }
                FluText { Layout.alignment: Qt.AlignHCenter; text: qsTr("Professional gaming cloud phone"); color: FluTheme.textSecondary }
                FluText { text: qsTr("Email address") }
                QuillphoneLoginField { id: emailField; objectName: "emailField"; Layout.fillWidth: true; emailSuggestionEnabled: true; onEnterPressed: window.submitEmail() }
                FluFilledButton { Layout.fillWidth: true; implicitHeight: 48; normalColor: ThemeUI.primaryColor
                                  text: qsTr("Log in / Sign up"); onClicked: window.submitEmail() }
                RowLayout {
                    visible: AppConfig.channel !== "a001"
                    FluCheckBox { id: consent; checked: true }
                    FluText {
                        Layout.fillWidth: true
                        textFormat: Text.RichText
                        text: qsTr("我已阅读并同意") + " <a href=\"#user_agreement_link\"><u>" + qsTr("《服务协议》") + "</u></a> "
                              + qsTr("和") + " <a href=\"#privacy_policy_link\"><u>" + qsTr("《隐私协议》") + "</u></a>"
                        onLinkActivated: function (link) {
                            if (AppConfig.channel !== "tarncloud") service.openAgreement(link === "#privacy_policy_link")
                        }
                    }
                }
                FluText { visible: !window.channelEdition; Layout.alignment: Qt.AlignHCenter; text: qsTr("Other login methods"); color: FluTheme.textSecondary }
                RowLayout {
                    visible: !window.channelEdition
                    FluButton { Layout.fillWidth: true; text: qsTr("Google login"); enabled: !service.thirdStarting
                                onClicked: { service.stopPolling(); service.thirdLogin(0, true) } }
                    FluButton { Layout.fillWidth: true; text: qsTr("Facebook login"); enabled: !service.thirdStarting
                                onClicked: { service.stopPolling(); service.thirdLogin(1, true) } }
                }
                FluTextButton { visible: !window.channelEdition; Layout.alignment: Qt.AlignHCenter; text: qsTr("客服帮助"); onClicked: service.openSupport() }
            }

            ColumnLayout {
                spacing: 10
                FluText { text: qsTr("Password login"); font.pixelSize: 20; font.bold: true }
                FluText { text: "\u2709 " + window.currentEmail; elide: Text.ElideMiddle; Layout.fillWidth: true }
                FluText { text: qsTr("输入密码") }
                QuillphoneLoginField { id: passwordField; objectName: "passwordField"; Layout.fillWidth: true; password: true; onEnterPressed: window.passwordLogin() }
                FluCheckBox {
                    text: qsTr("记住密码")
                    checked: String(SettingsHelper.get("isRemember", "0")) === "1"
                    onClicked: SettingsHelper.save("isRemember", checked ? "1" : "0")
                }
                FluText { visible: window.has2FA; text: qsTr("输入两步验证码") }
                QuillphoneLoginField { id: authField; visible: window.has2FA; Layout.fillWidth: true; onEnterPressed: window.passwordLogin() }
                FluFilledButton { Layout.fillWidth: true; implicitHeight: 48; normalColor: ThemeUI.primaryColor; text: qsTr("登录"); onClicked: window.passwordLogin() }
                RowLayout {
                    FluTextButton {
                        text: qsTr("验证码登录")
                        onClicked: { window.isFromPasswordLogin = true; window.showPage(2); service.report("click_code_login") }
                    }
                    Item { Layout.fillWidth: true }
                    FluTextButton {
                        text: qsTr("Set / change password")
                        onClicked: {
                            newPassword.text = ""; confirmPassword.text = ""; resetCode.text = ""
                            window.resetError = ""
                            window.showPage(3)
                            service.report("click_set_password")
                        }
                    }
                }
            }

            ColumnLayout {
                spacing: 10
                FluText { text: window.isFromPasswordLogin ? qsTr("验证码登录") : qsTr("很高兴认识你"); font.pixelSize: 20; font.bold: true }
                FluText { text: window.currentEmail; elide: Text.ElideMiddle; Layout.fillWidth: true }
                FluText { visible: !window.isFromPasswordLogin; text: qsTr("登录后可免费获得云机"); color: ThemeUI.primaryColor }
                RowLayout {
                    FluText { text: qsTr("Email verification code") }
                    Item { Layout.fillWidth: true }
                    FluTextButton {
                        enabled: window.verifyCodeCountdown === 0 && !window.sendingCode
                        text: window.linkText(window.verifyCodeCountdown, window.verifyCodeSent)
                        onClicked: window.requestVerification("login")
                    }
                }
                CodeBoxes { id: boxes; Layout.alignment: Qt.AlignHCenter; boxSize: 48 }
                FluText {
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    color: window.codeError !== "" ? "#e5484d" : FluTheme.textSecondary
                    text: window.codeError !== "" ? window.codeError
                        : window.verifyCodeSent ? qsTr("请输入邮箱收到的6位验证码,有效期5分钟。")
                        : qsTr("Click Send verification code to verify your email.")
                }
                FluText { visible: window.has2FA; text: qsTr("输入两步验证码") }
                QuillphoneLoginField { id: codeAuthField; visible: window.has2FA; Layout.fillWidth: true }
                QuillphoneLoginField {
                    id: invitationField
                    objectName: "invitationField"
                    visible: window.canEnterInvitationCode
                    Layout.fillWidth: true
                    placeholderText: qsTr("Invitation code (optional)")
                    maximumLength: 13
                }
                FluFilledButton { Layout.fillWidth: true; implicitHeight: 48; normalColor: ThemeUI.primaryColor; text: qsTr("登录"); onClicked: window.codeLogin() }
                FluTextButton { visible: window.isFromPasswordLogin; text: qsTr("Use password login"); onClicked: window.showPage(1) }
            }

            ColumnLayout {
                spacing: 10
                FluText { text: qsTr("Set / change password"); font.pixelSize: 20; font.bold: true }
                FluText { text: qsTr("Verify your email to set a new password for your account."); wrapMode: Text.Wrap; Layout.fillWidth: true }
                FluText { text: window.currentEmail }
                FluText { text: qsTr("Email verification code") }
                QuillphoneLoginField {
                    id: resetCode
                    Layout.fillWidth: true
                    clearEnabled: false
                    maximumLength: 6
                    trailingPadding: 110
                    validator: RegularExpressionValidator { regularExpression: /[0-9]{0,6}/ }
                    onTextChanged: window.resetError = ""
                    onEnterPressed: window.resetSubmit()
                    FluTextButton {
                        anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
                        enabled: window.resetCodeCountdown === 0 && !window.resetSending && !window.resetSubmitting
                        text: window.linkText(window.resetCodeCountdown, window.resetCodeSent)
                        onClicked: window.requestVerification("reset")
                    }
                }
                FluText { text: qsTr("New password") }
                QuillphoneLoginField { id: newPassword; Layout.fillWidth: true; password: true; placeholderText: qsTr("请输入新密码")
                                       onTextChanged: window.resetError = ""; onEnterPressed: window.resetSubmit() }
                FluText { text: qsTr("Confirm new password") }
                QuillphoneLoginField { id: confirmPassword; Layout.fillWidth: true; password: true; placeholderText: qsTr("请再次输入新密码")
                                       onTextChanged: window.resetError = ""; onEnterPressed: window.resetSubmit() }
                FluText { visible: window.resetError !== ""; text: window.resetError; color: "#e5484d"; wrapMode: Text.Wrap; Layout.fillWidth: true }
                FluFilledButton { Layout.fillWidth: true; implicitHeight: 48; normalColor: ThemeUI.primaryColor
                                  enabled: !window.resetSubmitting; text: qsTr("Confirm settings"); onClicked: window.resetSubmit() }
            }
        }
    }

    CaptchaPopup {
        id: captcha
        onCaptchaVerified: function (args) {
            const param = args ? args.captchaVerifyParam : ""
            if (window.captchaPurpose === "reset") window.sendResetCode(window.captchaEmail, param)
            else if (window.currentPage === 2 && window.captchaEmail === window.currentEmail) window.sendLoginCode(param)
        }
    }
    GenericDialog { id: dialog }
}
