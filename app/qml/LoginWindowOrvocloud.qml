import QtQuick
import FluentUI

// Route "/" of the main edition: e-mail first, then password, e-mailed code
// (also registration) or reset; or Google / Facebook in the system browser.
FluWindow {
    id: window
    width: 420
    height: 520
    fixSize: true
    appBarHeight: 44
    showMinimize: false
    showMaximize: false
    showClose: false
    titleBarColor: "transparent"
    contentUnderAppBar: true
    showTitle: false
    backgroundColor: "transparent"
    title: AppConfig.projectTitle
    // Messages show under the form, not over the logo and title.
    infoBarTop: height - 100

    property int currentPage: 0
    property string currentEmail: ""
    property bool has2FA: false
    property bool isFromPasswordLogin: false
    property bool cloudCodeSent: false
    property int verifyCodeCountdown: 0
    property bool cloudSendingCode: false
    property string cloudCaptchaEmail: ""
    property string cloudCodeEmail: ""
    property bool cloudLoginPending: false
    property string cloudResetEmail: ""
    property int cloudResetCountdown: 0
    property bool cloudSendingResetCode: false
    property alias thirdLoginType: service.thirdLoginType
    property alias thirdLoginCode: service.thirdLoginCode

    LoginService { id: service; window: window; switchAccount: window.argument.switchAccount === true }

    Component.onCompleted: {
        ReportHelper.trackRuntimeWindow(window, "LoginWindow")
        Logger.log("============login============")
        if (!service.start()) form.setEmail(String(SettingsHelper.get("mobilePhone", "")))
    }

    onCurrentPageChanged: {
        form.clearCredentials()
        if (currentPage !== 2) cloudCodeEmail = ""
    }

    function showPage(page) { currentPage = page }

    function cloudCheckEmail(address, consent) {
        if (consent && String(address).trim() !== "") {
            cloudCodeSent = false
            verifyCodeCountdown = 0
        }
        service.submitEmail(address, consent, cloudRequestCode)
    }

    function cloudLoginWithPassword(password, authCode) {
        if (cloudLoginPending) return
        if (password === "") return showError(qsTr("请输入密码"))
        if (has2FA && String(authCode).length !== 6) return showError(qsTr("请输入两步验证码"))
        reqLogin(currentEmail, 1, password, has2FA ? authCode : "", "")
    }

    function cloudRequestCode() {
        if (currentPage !== 2 || cloudSendingCode || verifyCodeCountdown > 0) return
        cloudCaptchaEmail = currentEmail
        captcha.open()
    }

    function sendLoginCode(captchaVerifyParam) {
        if (cloudSendingCode) return
        cloudSendingCode = true
        const email = currentEmail
        cloudCodeEmail = email
        service.sendCode(email, 2, captchaVerifyParam, {
            ok: function (data, reply) {
                if (email !== cloudCodeEmail || email !== currentEmail) return
                if (reply.isRegister === true) isFromPasswordLogin = true
                cloudCodeSent = true
                verifyCodeCountdown = 60
            },
            fail: function (reply) { if (email === currentEmail) showError(reply.msg) },
            error: function (status, text) { if (email === currentEmail) showError(text) },
            done: function () { cloudSendingCode = false }
        })
    }

    function submitCode(code, authCode, invitation, auto) {
        if (currentPage !== 2 || !cloudCodeSent || cloudLoginPending) return
        if (!/^[0-9]{6}$/.test(code)) return auto ? undefined : showError(qsTr("请输入6位验证码"))
        if (has2FA && String(authCode).length !== 6) return auto ? undefined : showError(qsTr("请输入两步验证码"))
        reqLogin(currentEmail, 0, code, has2FA ? authCode : "", invitation)
    }

    function cloudCodeLogin() {
        isFromPasswordLogin = true
        showPage(2)
        cloudRequestCode()
        service.report("click_code_login")
    }

    function reqLogin(email, loginType, secret, authCode, invitation) {
        cloudLoginPending = true
        service.submitLogin(loginType, secret, authCode, invitation, showError, null,
                            function () { cloudLoginPending = false })
    }

    function cloudOpenReset() {
        if (cloudResetEmail !== currentEmail) cloudResetCountdown = 0
        showPage(3)
        service.report("click_set_password")
    }

    function cloudSendResetCode() {
        if (currentPage !== 3 || cloudSendingResetCode || cloudResetCountdown > 0) return
        cloudResetEmail = currentEmail
        cloudSendingResetCode = true
        service.sendCode(currentEmail, 6, undefined, {
            ok: function () { cloudResetCountdown = 60 },
            done: function () { cloudSendingResetCode = false }
        })
    }

    function cloudResetPassword(password, confirmation, code) {
        if (password === "" || confirmation === "" || String(code).length !== 6)
            return showError(qsTr("请检查参数是否填写完整"))
        if (password !== confirmation) return showError(qsTr("两次输入密码不一致"))
        showLoading()
        service.resetPassword(currentEmail, password, code, {
            ok: function () {
                if (currentPage === 3) showPage(1)
                showSuccess(qsTr("修改成功"))
            },
            done: hideLoading
        })
    }

    function cloudThirdLogin(type) {
        if (service.thirdStarting) return
        service.stopPolling()
        service.thirdLogin(type, true)
    }

    function cloudOpenSupport() { service.openSupport() }
    function cloudOpenAgreement(privacy) { service.openAgreement(privacy) }
    // Without a main window behind it, closing the sign-in window ends the program.
    function closeWindow() {
        if (argument.switchAccount === true) close()
        else FluRouter.exit(0)
    }

    function cloudBack() {
        if (currentPage === 3 || (currentPage === 2 && isFromPasswordLogin)) showPage(1)
        else showPage(0)
    }

    Timer {
        interval: 1000; repeat: true
        running: window.verifyCodeCountdown > 0 || window.cloudResetCountdown > 0
        onTriggered: {
            if (window.verifyCodeCountdown > 0) window.verifyCodeCountdown--
            if (window.cloudResetCountdown > 0) window.cloudResetCountdown--
        }
    }

    OrvocloudLoginForm {
        id: form
        anchors.fill: parent
        controller: window
        onLanguageSelected: function (code) { service.confirmLanguage(dialog, code) }
        Component.onCompleted: {
            window.setHitTestVisible(languagePicker)
            window.setHitTestVisible(closeButton)
            window.setHitTestVisible(backButton)
        }
    }

    CaptchaPopup {
        id: captcha
        onCaptchaVerified: function (args) {
            if (window.currentPage === 2 && window.cloudCaptchaEmail === window.currentEmail)
                window.sendLoginCode(args ? args.captchaVerifyParam : "")
        }
    }

    GenericDialog { id: dialog }
}
