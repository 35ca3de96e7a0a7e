import QtQuick
import FluentUI
import Utils 1.0
import "MainReplies.js" as Replies
import "MainWindowRules.js" as Rules

// The main window's account, notice, banner, version, locale, team, 2FA and
// image-check requests. Reply texts go through MainReplies; what they decide
// is applied to the window here.
QtObject {
    id: requests
    property var win
    property Component callableComponent: Component { NetworkCallable {} }

    function toast(text) { if (win && text) win.showError(text) }

    // onReply(body) runs on a reply; onError(status, text) on a transport failure
    // (default: logged and shown).
    function send(builder, onReply, onError) {
        const callable = callableComponent.createObject(requests)
        callable.success.connect(function (body) { onReply(body) })
        callable.error.connect(function (status, text, body) {
            if (onError) return onError(status, text, body)
            console.debug("request failed", status, text, body)
            toast(text)
        })
        callable.finish.connect(function () { callable.destroy() })
        // Sent once: a repeat of a team creation or a locale change is not harmless.
        builder.setRetry(1).bind(win).go(callable)
    }
    function api(path, params) { return Rules.query(AppConfig.apiHost + path, params || {}) }

    function reqUserInfo() {
        const phone = String(SettingsHelper.get("mobilePhone", ""))
        send(Network.get(api("/user/getUserInfo", { mobilePhone: phone })), function (body) {
            applyUserInfo(Replies.userInfo(body, win.isShuttingDown))
        }, function (status, text, body) {
            if (win.isShuttingDown) return
            console.debug("getUserInfo failed", status, text, body)
            toast(text)
        })
    }
    function applyUserInfo(r) {
        if (r.action === "expired") return win.signInExpired()
        if (r.action === "error") return toast(r.msg)
        if (r.action !== "store") return
        for (const k in r.settings) if (k !== "token") SettingsHelper.save(k, r.settings[k])
        win.cloudUsedPercent = r.cloudUsedPercent
        // The credential store may run the event loop while it writes the token:
        // the window can be shutting down or gone when it returns.
        SettingsHelper.save("token", r.settings.token)
        try {
            if (!win.isShuttingDown) win.syncAccountReporting()
        } catch (e) {
            console.debug("getUserInfo applied after the window went away")
        }
    }

    function reqActivityList() {
        send(Network.get(api("/vpopDialog/getUserVpopDialog")), function (body) {
            const r = Replies.activityList(body, win.accountActions.readNoticeKeys())
            if (r.action === "error") return toast(r.msg)
            if (r.action !== "show") return
            win.activityListModel = r.activities
            if (r.notice) win.accountActions.showNotice(r.notice)
            else if (Replies.activitiesToShow(r.activities).length > 0) win.openActivityPopup()
        })
    }

    function reqActiveBanner() {
        send(Network.get(api("/vpopDialog/getUserActiveBanner")), function (body) {
            const r = Replies.activeBanner(body)
            if (r.action === "error") return toast(r.msg)
            if (r.action === "show") win.activeBannerList = r.banners
        })
    }

    function reqCheckVersion(channel, versionCode) {
        send(Network.get(api("/pcVersion/pcCheckForceUpdateInfo", { channelName: channel, versionCode: versionCode })),
             function (body) {
                 const r = Replies.checkVersion(body, AppConfig.versionCode)
                 if (r.action === "error") return toast(r.msg)
                 if (r.action === "update") return win.openUpdate(r.data)
                 if (r.action === "latest") win.showSuccess(qsTr("当前已经是最新版本"))
             })
    }

    function reqAndroidUrl() {
        send(Network.get(api("/appVersion/checkUpdateInfo", { channelName: "app" })), function (body) {
            const r = Replies.androidUrl(body)
            if (r.action === "error") return toast(r.msg)
            if (r.action === "store") win.androidDownloadUrl = r.url
        })
    }

    function reqUpdateUserLocale(isUpdate) {
        send(Network.postJson(api("/user/updateUserLocale")).add("updateDefLanguage", isUpdate), function (body) {
            const r = Replies.updateLocale(body)
            if (r.action === "error") return toast(r.msg)
            if (r.action === "restart") win.restartProgram()
        })
    }

    function reqCreateTeam(teamName) {
        send(Network.postJson(api("/userTeam/createTeam")).add("teamName", teamName), function (body) {
            Logger.log("createTeam", body)
            const r = Replies.createTeam(body)
            if (r.action === "error") toast(r.msg)
        })
    }

    function req2FAStatus() {
        Logger.log("[2FA] 请求前状态 bound:", win.twoFactorAuthBound, "enabled:", win.twoFactorAuthEnabled)
        send(Network.get(api("/qzGoogle2fa/status")), function (body) {
            const r = Replies.twoFactorStatus(body)
            if (r.action === "expired") return Logger.log("[2FA] 获取2FA状态失败: token过期")
            if (r.action === "failed") return Logger.log("[2FA] 获取2FA状态失败:", r.msg)
            if (r.action !== "store") return
            Logger.log("[2FA] 更新前 bound:", win.twoFactorAuthBound, "enabled:", win.twoFactorAuthEnabled)
            win.twoFactorAuthBound = r.bound
            win.twoFactorAuthEnabled = r.enabled
            Logger.log("[2FA] 更新后 bound:", r.bound, "enabled:", r.enabled)
        }, function (status, text) {
            Logger.log("获取2FA状态失败:", status, text)
        })
    }

    function reqCheckImageToUpload() {
        const userId = String(SettingsHelper.get("userId", ""))
        const today = Qt.formatDate(new Date(), "yyyyMMdd")
        const key = "checkImageLastDate" + userId
        if (!Replies.imageCheckDue(SettingsHelper.get(key, ""), today)) {
            Logger.log("checkImageToUpload 今天已检查过，跳过 userId:", userId)
            return false
        }
        SettingsHelper.save(key, today)
        send(Network.get(api("/tovask/checkImageToUpload")), function (body) {
            const r = Replies.checkImageToUpload(body)
            if (r.action === "unreadable") return Logger.log("checkImageToUpload 解析响应失败:", body)
            if (r.action === "error") return toast(r.msg)
            if (r.action === "dialog") win.accountActions.showImageUpgrade(r)
        }, function (status, text) {
            Logger.log("checkImageToUpload 失败:", status, text)
            toast(text)
        })
        return true
    }

    function checkShowCheckinDialog() {
        if (AppConfig.projectName !== "quillphone") return
        send(Network.get(api("/checkin/todayCheckinStatus")), function (body) {
            Logger.log("签到状态:", body)
            const r = Replies.checkinStatus(body)
            if (r.action === "unreadable") return Logger.log("解析签到状态失败:", body)
            if (r.action === "skip") return Logger.log("不需要显示签到弹窗")
            if (r.action === "show") win.openCheckin(r.reward)
        }, function (status, text) {
            Logger.log("获取签到状态失败:", status, text)
        })
    }
}
