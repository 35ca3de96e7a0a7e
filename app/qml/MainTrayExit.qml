import QtQuick
import QtQuick.Window
import Qt.labs.platform as Platform
import FluentUI
import "MainWindowRules.js" as Rules

// The main window's exit rules and its tray icon: the close button, the exit that
// respects running scripts, hiding to the tray and coming back from it.
Item {
    id: exits
    visible: false
    property var win
    property var dialog
    readonly property alias tray: tray

    function closeClicked() {
        const action = Rules.closeAction(SettingsHelper.get("exitPrompt", false), SettingsHelper.get("exitApp", 0))
        if (action === "dialog") return askExit()
        if (action === "tray") return hideToTray()
        requestScriptAwareExit()
    }
    // The question is asked in this window: it comes up in front of the phone windows first,
    // and above those that stay on top while it is open.
    property bool keptOnTop: false
    property bool stayTopBefore: false
    function bringForward() {
        if (win.visibility === Window.Minimized) win.showNormal()
        else win.show()
        if (!keptOnTop && FluRouter.getWindows("/pad").some(w => w.stayTop === true)) {
            stayTopBefore = win.stayTop
            keptOnTop = true
            win.stayTop = true
        }
        win.raise()
        win.requestActivate()
    }
    Connections {
        target: exits.dialog
        function onClosed() {
            if (!exits.keptOnTop) return
            exits.keptOnTop = false
            exits.win.stayTop = exits.stayTopBefore
        }
    }

    function askExit() {
        bringForward()
        dialog.reset(qsTr("系统提示"), qsTr("是否退出 %1 ?").arg(AppConfig.projectTitle), true)
        dialog.neutralText = qsTr("取消")
        dialog.negativeText = qsTr("退出程序")
        dialog.positiveText = qsTr("最小化到托盘")
        dialog.buttonFlags = FluContentDialogType.NeutralButton | FluContentDialogType.NegativeButton
                             | FluContentDialogType.PositiveButton
        dialog.onNegativeClickListener = function () {
            SettingsHelper.save("exitPrompt", dialog.checked)
            SettingsHelper.save("exitApp", 0)
            dialog.close()
            requestScriptAwareExit()
        }
        dialog.onPositiveClickListener = function () {
            SettingsHelper.save("exitPrompt", dialog.checked)
            SettingsHelper.save("exitApp", 1)
            dialog.close()
            hideToTray()
        }
        dialog.open()
    }
    // Without a system tray the window is minimised, so it can always be reached.
    function hideToTray() {
        if (Rules.trayHideMode(tray.available) === "minimize") return win.showMinimized()
        win.hide()
        tray.show()
    }
    function showFromTray() {
        win.show()
        win.raise()
        win.requestActivate()
    }
    function hasActiveScripts() {
        return FluRouter.getWindows("/pad").some(w => w.scriptBusy === true)
    }
    function exitNow() {
        win.prepareForShutdown()
        FluRouter.exit(0)
    }
    function requestScriptAwareExit() {
        if (!hasActiveScripts()) return exitNow()
        showFromTray()
        bringForward()
        dialog.reset(qsTr("退出客户端？"), qsTr("退出将停止所有云机上正在执行的脚本，未保存的录制将丢失。"), false)
        dialog.negativeText = qsTr("取消")
        dialog.positiveText = qsTr("退出")
        dialog.onPositiveClickListener = function () {
            dialog.close()
            exitNow()
        }
        dialog.open()
    }
    // A close from the system. Removing the last window would leave the
    // program running with nothing on screen and no tray icon: it ends then.
    function acceptSystemClose() {
        if (win.isShuttingDown) return true
        if (hasActiveScripts()) {
            requestScriptAwareExit()
            return false
        }
        if (FluRouter.windows.some(w => w !== win)) return true
        exitNow()
        return false
    }

    Platform.SystemTrayIcon {
        id: tray
        visible: false
        icon.source: AppConfig.projectIcon
        tooltip: AppConfig.projectTitle
        onActivated: function (reason) {
            if (reason === Platform.SystemTrayIcon.Trigger || reason === Platform.SystemTrayIcon.DoubleClick)
                exits.showFromTray()
        }
        menu: Platform.Menu {
            Platform.MenuItem { text: qsTr("显示主面板"); onTriggered: exits.showFromTray() }
            Platform.MenuItem { text: qsTr("退出"); onTriggered: exits.requestScriptAwareExit() }
        }
    }
}
