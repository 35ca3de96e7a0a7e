import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FluentUI

// The sign-in window of the channel editions (and of unknown products).
FluWindow {
    id: window
    width: 420
    height: 580
    fixSize: true
    appBarHeight: FluTools.isMacos() ? 200 : 50
    showMinimize: false
    showMaximize: false
    showClose: false
    titleBarColor: "white"
    backgroundColor: "white"
    title: AppConfig.projectTitle

    property int currentPage: 0
    property string currentEmail: ""
    property bool has2FA: false
    property bool isFromPasswordLogin: false
    property int verifyCodeCountdown: 0
    readonly property bool channelEdition: AppConfig.channel === "a001" || AppConfig.channel === "tarncloud"

    LoginService { id: service; window: window; switchAccount: window.argument.switchAccount === true }

    Component.onCompleted: {
        ReportHelper.trackRuntimeWindow(window, "LoginWindow")
        Logger.log("============login============")
        if (!service.start()) emailField.text = String(SettingsHelper.get("mobilePhone", ""))
    }

    function showPage(page) {
        const from = currentPage
        if (from === 0 && page === 1) {
            passwordField.text = ""
            passwordField.passwordVisible = false
            authField.text = ""
        }
        if (page === 2) {
            digits.clear()
            if (from !== 2) codeAuthField.text = ""
        }
        currentPage = page
        if (page === 2) digits.focusFirst()
    }

    function checkEmail() {
        service.submitEmail(emailField.text, consent.checked, function () { captcha.open() })
    }

    function sendCode(captchaVerifyParam) {
        service.sendCode(currentEmail, 2, captchaVerifyParam, { ok: function () { verifyCodeCountdown = 60 } })
    }

    function login(loginType, secret, authCode) {
        service.submitLogin(loginType, secret, authCode, "", showError, null, null)
    }

    function passwordLogin(fromAuthField) {
        if (fromAuthField) {
            if (passwordField.text === "") return showError(qsTr("请输入密码"))
        } else if (has2FA && authField.text === "") {
            return showError(qsTr("请输入两步验证码"))
        }
        login(1, passwordField.text, has2FA ? authField.text : "")
    }

    function codeLogin() {
        if (digits.code.length !== 6) return showError(qsTr("请输入6位验证码"))
        if (has2FA && codeAuthField.text === "") return showError(qsTr("请输入两步验证码"))
        login(0, digits.code, has2FA ? codeAuthField.text : "")
    }

    function closeWindow() {
        if (argument.switchAccount === true) FluRouter.removeWindow(window)
        else FluRouter.exit(0)
    }

    Timer {
        interval: 1000; repeat: true
        running: window.verifyCodeCountdown > 0
        onTriggered: window.verifyCodeCountdown--
    }

    // The title row of every page.
    Row {
        parent: window.appBar
        anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
        spacing: 8
        MultiLanguage {
            width: 104; height: 28
            popupHeight: 360
            languageId: TranslateHelper.current
            onMenuSelected: function (code) { service.confirmLanguage(dialog, code) }
        }
        FluIconButton { objectName: "closeButton"; iconText: "\u2715"; onClicked: window.closeWindow() }
    }
    FluIconButton {
        parent: window.appBar
        visible: window.currentPage > 0
        anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
        iconText: "\u2190"
        onClicked: window.showPage(0)
    }

    StackLayout {
        anchors { fill: parent; leftMargin: 40; rightMargin: 40; bottomMargin: 24 }
        currentIndex: window.currentPage

        ColumnLayout {
            spacing: 12
            Image {
                Layout.alignment: Qt.AlignHCenter
                source: AppConfig.channel === "a001" ? "qrc:/res/halvocloud_logo.png"
                      : AppConfig.channel === "tarncloud" ? "qrc:/res/tarncloud_logo.png" : ThemeUI.loadRes("logo.png")
                sourceSize: Qt.size(64, 64)
            }
            IconTextField {
                id: emailField
                Layout.fillWidth: true
                placeholderText: qsTr("请输入邮箱地址")
                emailSuggestionEnabled: true
                onEnterPressed: window.checkEmail()
            }
            FluFilledButton { Layout.fillWidth: true; implicitHeight: 44; text: qsTr("登录/注册"); onClicked: window.checkEmail() }
            RowLayout {
                visible: AppConfig.channel !== "a001"
                FluCheckBox { id: consent; checked: true }
                FluText {
                    Layout.fillWidth: true
                    textFormat: Text.RichText
                    text: qsTr("我已阅读并同意") + " <a href=\"#user_agreement_link\">" + qsTr("《服务协议》") + "</a> "
                          + qsTr("和") + " <a href=\"#privacy_policy_link\">" + qsTr("《隐私协议》") + "</a>"
                    onLinkActivated: function (link) {
                        if (AppConfig.channel !== "tarncloud") service.openAgreement(link === "#privacy_policy_link")
                    }
                }
            }
            RowLayout {
                visible: !window.channelEdition
                spacing: 12
                FluButton { Layout.fillWidth: true; text: qsTr("通过Google登录"); onClicked: service.thirdLogin(0, false) }
                FluButton { Layout.fillWidth: true; text: qsTr("通过Facebook登录"); onClicked: service.thirdLogin(1, false) }
            }
            FluTextButton {
                visible: !window.channelEdition
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("客服帮助")
                onClicked: service.openSupport()
            }
            Item { Layout.fillHeight: true }
        }

        ColumnLayout {
            spacing: 10
            FluText { text: qsTr("欢迎回来"); font.pixelSize: 20; font.bold: true }
            FluText { text: window.currentEmail; color: FluTheme.textSecondary }
            IconTextField {
                id: passwordField
                Layout.fillWidth: true
                password: true
                placeholderText: qsTr("请输入您的密码")
                onEnterPressed: window.passwordLogin(false)
            }
            FluCheckBox {
                text: qsTr("记住密码")
                checked: String(SettingsHelper.get("isRemember", "0")) === "1"
                onClicked: SettingsHelper.save("isRemember", checked ? "1" : "0")
            }
            IconTextField {
                id: authField
                visible: window.has2FA
                Layout.fillWidth: true
                placeholderText: qsTr("输入身份验证器中的6位验证码")
                onEnterPressed: window.passwordLogin(true)
            }
            FluFilledButton { Layout.fillWidth: true; implicitHeight: 44; text: qsTr("登录"); onClicked: window.passwordLogin(false) }
            RowLayout {
                FluTextButton {
                    text: qsTr("验证码登录")
                    onClicked: {
                        window.isFromPasswordLogin = true
                        window.showPage(2)
                        captcha.open()
                        service.report("click_code_login")
                    }
                }
                Item { Layout.fillWidth: true }
                FluTextButton {
                    text: qsTr("设置/修改密码")
                    onClicked: {
                        passwordPopup.email = window.currentEmail
                        passwordPopup.open()
                        service.report("click_set_password")
                    }
                }
            }
            Item { Layout.fillHeight: true }
        }

        ColumnLayout {
            spacing: 10
            FluText { text: window.isFromPasswordLogin ? qsTr("欢迎回来") : qsTr("很高兴认识你"); font.pixelSize: 20; font.bold: true }
            FluText { visible: !window.isFromPasswordLogin; text: qsTr("登录后可免费获得云机"); color: ThemeUI.primaryColor }
            RowLayout {
                FluText { text: qsTr("已发送验证码") }
                FluText { visible: window.verifyCodeCountdown > 0; text: window.verifyCodeCountdown + "s" }
                Item { Layout.fillWidth: true }
                FluTextButton { text: qsTr("重新发送"); enabled: window.verifyCodeCountdown === 0; onClicked: captcha.open() }
            }
            FluText { text: qsTr("请输入邮箱收到的6位验证码,有效期5分钟。"); font.pixelSize: 12; color: FluTheme.textSecondary }
            CodeBoxes {
                id: digits
                Layout.alignment: Qt.AlignHCenter
                onCompleted: if (!window.has2FA) window.login(0, code, "")
            }
            IconTextField { id: codeAuthField; visible: window.has2FA; Layout.fillWidth: true; placeholderText: qsTr("输入身份验证器中的6位验证码") }
            FluFilledButton { visible: window.has2FA; Layout.fillWidth: true; implicitHeight: 44; text: qsTr("登录"); onClicked: window.codeLogin() }
            Item { Layout.fillHeight: true }
        }
    }

    CaptchaPopup { id: captcha; onCaptchaVerified: function (args) { window.sendCode(args ? args.captchaVerifyParam : "") } }
    ModifyPasswordPopup { id: passwordPopup; useV2Api: true }
    GenericDialog { id: dialog }
}
