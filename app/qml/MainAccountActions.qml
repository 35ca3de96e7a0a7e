import QtQuick
import FluentUI
import "MainReplies.js" as Replies
import "MainWindowRules.js" as Rules

// The main window's account menu actions and the service's notices, shown in
// the window's common dialog.
QtObject {
    id: actions
    property var win
    property var dialog
    readonly property SessionTokens sessionTokens: SessionTokens {}

    function askSwitchAccount(entry) {
        dialog.reset(qsTr("系统提示"), qsTr("是否切换账户？"), false)
        dialog.negativeText = qsTr("取消")
        dialog.positiveText = qsTr("确定")
        dialog.onPositiveClickListener = function () {
            dialog.close()
            Logger.log("切换账号")
            win.resetForAccountSwitch()
            SettingsHelper.save("mobilePhone", String(entry.account))
            SettingsHelper.save("userId", String(entry.userId))
            SettingsHelper.save("token", String(entry.token))
            SettingsHelper.save("nickName", String(entry.name))
            SettingsHelper.save("userType", "")
            win.syncAccountReporting()
            FluRouter.replacing = win
            FluRouter.navigate("/main")
            FluRouter.replacing = null
            FluRouter.removeWindow(win)
        }
        dialog.open()
    }

    function askDeleteAccount(address) {
        dialog.reset(qsTr("系统提示"), qsTr("确定删除此账户？"), false)
        dialog.negativeText = qsTr("取消")
        dialog.positiveText = qsTr("确定")
        dialog.onPositiveClickListener = function () { accountModel.removeItem(address); dialog.close() }
        dialog.open()
    }

    function accountMenuItem(name) {
        if (groupControl.isEventSync()) return
        const pages = { coupon: "/coupons/list", task: "/task/list", operationLogs: "/account/operation-logs",
                        signin: "/check-in" }
        if (pages[name] !== undefined) {
            win.leftPage.clearSelection()
            return win.openWebPage(AppConfig.webHost + pages[name])
        }
        switch (name) {
        case "add": return FluRouter.navigate("/", { switchAccount: true })
        case "setting": return win.openSettingsPage()
        case "help": return Qt.openUrlExternally(AppConfig.wwwHost + "/help")
        case "logout":
            sessionTokens.forget()
            SettingsHelper.save("isRemember", "0")
            win.resetForAccountSwitch()
            FluRouter.navigate("/", { switchAccount: false })
            return FluRouter.removeWindow(win)
        }
    }

    // Notices the user has read, per account: each is shown once.
    function readNoticesKey() { return "readNotices" + String(SettingsHelper.get("userId", "")) }
    function readNoticeKeys() {
        try {
            const keys = JSON.parse(String(SettingsHelper.get(readNoticesKey(), "[]")))
            return Array.isArray(keys) ? keys.map(k => String(k)) : []
        } catch (e) {
            return []
        }
    }
    function markNoticeRead(notice) {
        const key = Replies.noticeKey(notice)
        const keys = readNoticeKeys().filter(k => k !== key)
        keys.push(key)
        SettingsHelper.save(readNoticesKey(), JSON.stringify(keys.slice(-200)))
    }

    function showNotice(notice) {
        dialog.reset(String(notice.name || ""), String(notice.popContent || ""), false)
        dialog.positiveText = qsTr("确定")
        dialog.buttonFlags = FluContentDialogType.PositiveButton
        dialog.onPositiveClickListener = function () {
            actions.markNoticeRead(notice)
            dialog.close()
            if (Replies.activitiesToShow(win.activityListModel).length > 0) win.openActivityPopup()
        }
        dialog.open()
    }

    function showImageUpgrade(r) {
        dialog.reset(r.title, r.msg, false)
        dialog.negativeText = qsTr("忽略此镜像")
        dialog.positiveText = qsTr("前往升级")
        dialog.onPositiveClickListener = function () {
            win.leftPage.clearSelection()
            win.openWebPage(Rules.query(AppConfig.webHost + "/img-market/install", { imgId: r.imageId }))
            dialog.close()
        }
        dialog.open()
    }
}
