import QtQuick
import FluentUI
import "SessionCookies.js" as Cookies

// The sign-in contract every sign-in window shares: the requests, the
// browser sign-in with its polling, and what a success leaves behind.
QtObject {
    id: service
    property var window
    property bool switchAccount: false
    property int thirdLoginType: 0
    property string thirdLoginCode: ""
    property bool thirdStarting: false
    // The browser sign-in is given up after this long (the user may never finish it).
    property int thirdLoginLimitMs: 300000
    property double thirdLoginStarted: 0

    readonly property string api: AppConfig.apiHost

    property ServiceRequests requests: ServiceRequests { host: service.window; logTag: "[login]" }

    // Sends a request bound to the window; handlers as ServiceRequests takes them.
    function send(builder, handlers, invitation) {
        requests.send(builder.bind(window), handlers, invitation)
    }

    function report(label, extra) {
        const params = { label: label }
        for (const k in extra) params[k] = extra[k]
        ReportHelper.reportLog("login", params)
    }

    function checkEmail(email, handlers) {
        send(Network.get(api + "/user/checkEmail").addQuery("mobilePhone", email), handlers)
    }

    // The address step of every sign-in window: consent, the address, the check and its
    // two outcomes. A known address goes to the password page (1) with its two-factor
    // flag, a new one to the code page (2), where `onNewAddress` runs. The window has
    // currentEmail, has2FA, isFromPasswordLogin and showPage.
    function submitEmail(address, consented, onNewAddress) {
        if (!consented) return window.showError(qsTr("登录前请先阅读《用户协议》及《隐私协议》并选择同意"))
        const email = String(address).trim()
        if (email === "") return window.showError(qsTr("请输入邮箱地址"))
        // The service takes any text as a new address and would start a registration for it.
        if (!/^[^@\s]+@[^@\s]+$/.test(email)) return window.showError(qsTr("请输入正确的邮箱地址"))
        window.currentEmail = email
        window.showLoading()
        report("click_login_register")
        checkEmail(email, {
            ok: function (data, reply) {
                if (data === false) {
                    window.has2FA = reply["2fa"] === true
                    window.showPage(1)
                    report("email_exists")
                } else {
                    window.isFromPasswordLogin = false
                    window.has2FA = false
                    window.showPage(2)
                    if (onNewAddress) onNewAddress()
                    report("email_not_exists")
                }
            },
            done: function () { window.hideLoading() }
        })
        return true
    }

    // The sign-in request of every sign-in window with its reports. `showFailure(text)`
    // shows a refusal (and, when given, `showError(text)` a transport error) where the
    // window wants them; `done` runs at the end.
    function submitLogin(loginType, secret, authCode, invitation, showFailure, showError, done) {
        report(loginType === 0 ? "submit_code_login" : "submit_email_login")
        const passwordPage = window.currentPage === 1
        window.showLoading()
        const handlers = {
            ok: function (data) { loginSuccess(data, window.currentPage === 1) },
            fail: function (reply) {
                showFailure(String(reply.msg))
                report(passwordPage ? "failed_email" : "failed_code", { errCode: reply.code, errMsg: reply.msg })
            },
            done: function () {
                window.hideLoading()
                if (done) done()
            }
        }
        if (showError) handlers.error = function (status, text) { showError(text) }
        login(window.currentEmail, loginType, secret, authCode,
              String(invitation === undefined || invitation === null ? "" : invitation).trim(), handlers)
    }

    function sendCode(email, smsType, captchaVerifyParam, handlers) {
        // Sends an e-mail: exactly one attempt.
        const b = Network.postJson(api + "/sms/smsSend").setRetry(1).add("mobilePhone", email).add("smsType", smsType)
        if (captchaVerifyParam !== undefined) b.add("captchaVerifyParam", captchaVerifyParam)
        send(b, handlers)
    }

    // loginType 0: the secret is the e-mailed code; 1: the password.
    function login(email, loginType, secret, authCode, invitation, handlers) {
        const b = Network.postJson(api + "/user/login").setRetry(1)
            .add("mobilePhone", email)
            .add("loginType", loginType)
            .add("password", FluTools.md5(secret))
            .add("verifyCode", secret)
            .add("code", authCode ? authCode : "")
            .add("cpu", ReportHelper.cpu())
            .add("gpu", ReportHelper.gpu())
            .add("osVersion", "")
            .add("totalmem", "")
        send(b, handlers, loginType === 0 && invitation ? invitation : undefined)
    }

    function resetPassword(email, password, code, handlers) {
        send(Network.postJson(api + "/user/updateUserPasswordV2").setRetry(1)
             .add("mobilePhone", email).add("newPassword", FluTools.md5(password)).add("verifyCode", code), handlers)
    }

    function setCookies(userId, token) {
        Cookies.setAll(Utils, AppConfig.webHost, { lang: SettingsHelper.getLanguage(), userId: userId, token: token,
                                                   deviceKey: Utils.getMachineId(), client: AppConfig.client })
    }

    function setReportParams(userId, userType) {
        ReportHelper.setParam({ userId: String(userId), userType: String(userType), lang: SettingsHelper.getLanguage(),
                                client: AppConfig.client, ua: "", osVersion: "", width: 0, height: 0 })
    }

    // The start of every sign-in window; true when the remembered sign-in, or the
    // session handed on by the program's own restart, opened the main window.
    function start() {
        setCookies(SettingsHelper.get("userId", ""), SettingsHelper.get("token", ""))
        setReportParams(SettingsHelper.get("userId", ""), SettingsHelper.get("userType", ""))
        if (!switchAccount && (sessionHandover.takeResumed() || String(SettingsHelper.get("isRemember", "0")) === "1")
                && String(SettingsHelper.get("token", "")) !== "") {
            FluRouter.navigate("/main")
            Qt.callLater(() => FluRouter.removeWindow(window))
            return true
        }
        return false
    }

    function loginSuccess(user, passwordPage) {
        SettingsHelper.save("userId", user.userId)
        SettingsHelper.save("mobilePhone", user.mobilePhone)
        SettingsHelper.save("token", user.token)
        SettingsHelper.save("userType", user.userType)
        SettingsHelper.save("nickName", user.nickName)
        Logger.log("[login]", user.userId, user.mobilePhone, "authenticated", user.nickName)
        accountModel.addItem(String(user.mobilePhone), String(user.token), String(user.nickName), Number(user.userId))
        setCookies(user.userId, user.token)
        setReportParams(SettingsHelper.get("userId", ""), user.userType)
        report(passwordPage ? "success_email" : "success_code")
        stopPolling()
        if (switchAccount) FluRouter.closeAllWindowsSync("/main")
        FluRouter.navigate("/main")
        Qt.callLater(() => FluRouter.removeWindow(window))
    }

    // Browser sign-in: a one-time code from the service, the provider's page
    // in the system browser, then polling until the service knows the user.
    // encodeState false keeps the state text as it is (the channel editions).
    function thirdLogin(type, encodeState) {
        thirdStarting = true
        thirdLoginType = type
        report(type === 0 ? "click_google" : "click_facebook")
        send(Network.get(api + (type === 0 ? "/user/googleUUID" : "/user/facebookUserUUID")), {
            ok: function (data) {
                thirdLoginCode = String(data)
                const state = JSON.stringify({ code: thirdLoginCode, channel: AppConfig.channel })
                const stateText = encodeState === false ? state : encodeURIComponent(state)
                const redirect = encodeURIComponent(AppConfig.webHost)
                const url = type === 0
                    ? "https://accounts.google.com/o/oauth2/v2/auth?client_id=" + AppConfig.googleId
                      + "&redirect_uri=" + redirect + "%2Flogin%2Fgoogle&response_type=token"
                      + "&scope=openid%20profile%20email&state=" + stateText
                    : "https://www.facebook.com/v21.0/dialog/oauth?client_id=" + AppConfig.facebookId
                      + "&redirect_uri=" + redirect + "%2Flogin%2Ffacebook&scope=email%20public_profile"
                      + "&response_type=token&state=" + stateText
                Qt.openUrlExternally(url)
                thirdLoginStarted = Date.now()
                poll.start()
            },
            done: function () { thirdStarting = false }
        })
    }

    function stopPolling() { poll.stop() }

    // Failed polls are logged, not shown: a notice every second helps nobody.
    property Timer poll: Timer {
        interval: 1000
        repeat: true
        onTriggered: {
            if (Date.now() - service.thirdLoginStarted > service.thirdLoginLimitMs) {
                stop()
                service.window.showError(qsTr("第三方登录已超时，请重新登录"))
                return
            }
            service.send(
                Network.get(service.api + (service.thirdLoginType === 0 ? "/user/googleUserByUUID" : "/user/facebookUserByUUID"))
                    .addQuery("uuid", service.thirdLoginCode).setRetry(1), {
                    ok: function (data) {
                        if (data !== null && typeof data === "object" && !Array.isArray(data) && poll.running)
                            service.loginSuccess(data, false)
                    },
                    fail: function (reply) { Logger.warn("[login] browser sign-in poll:", reply.code, reply.msg) },
                    error: function (status, text) { Logger.warn("[login] browser sign-in poll failed:", status, text) }
                })
        }
    }

    function confirmLanguage(dialog, code) {
        dialog.title = qsTr("系统提示")
        dialog.message = qsTr("切换语言后需要重启才能生效，请问是否立即重启？")
        dialog.negativeText = qsTr("取消")
        dialog.positiveText = qsTr("确定")
        dialog.buttonFlags = FluContentDialogType.NegativeButton | FluContentDialogType.PositiveButton
        dialog.onPositiveClickListener = function () {
            SettingsHelper.saveLanguage(code)
            report(code)
            FluRouter.exit(931)
        }
        dialog.open()
    }

    function openSupport() {
        FluRouter.navigate("/contact")
        report("click_chat")
    }

    function openAgreement(privacy) {
        Qt.openUrlExternally(AppConfig.wwwHost + (privacy ? "/tos/privacy-policy.html" : "/tos/user.html"))
    }
}
