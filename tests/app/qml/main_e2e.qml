import QtQuick
import QtQuick.Window
import FluentUI

// Drives "/main" in the real program; the test reads the E2E_ lines.
QtObject {
    id: driver
    property var win: null
    property var steps: []
    property Timer next: Timer {
        interval: 700
        onTriggered: {
            const step = driver.steps.shift()
            if (step) step()
            if (driver.steps.length > 0) start()
        }
    }
    function grab(file, then) {
        win.contentItem.grabToImage(function (result) {
            result.saveToFile("@ARTIFACTS@/" + file)
            then()
        })
    }
    Component.onCompleted: {
        if (Number(SettingsHelper.get("e2eRun", 0)) === 1) {
            SettingsHelper.save("e2eRun", 2)
            Qt.exit(0)
            return
        }
        SettingsHelper.save("mobilePhone", "a+b@example.com")
        SettingsHelper.save("userId", "42")
        FluRouter.closeAllWindowsSync("/")
        win = FluRouter.navigate("/main")
        if (e2eMode === "close") {
            steps = [function () {}, function () { console.log("E2E_CLOSING"); win.close() }]
            return next.start()
        }
        steps = [
            // The user information is in once its nick name is stored (a token write may take a while).
            function waitForUser() {
                if (SettingsHelper.get("nickName", "") !== "Ann" || win.cloudUsedPercent === 0) steps.unshift(waitForUser)
            },
            function () {
                const shown = win.leftPage.menuModel.filter(e => win.leftPage.entryShown(e)).map(e => e.name)
                console.log("E2E_MENU " + shown.join(","))
                console.log("E2E_STORED " + SettingsHelper.get("permissionList", "") + " " + SettingsHelper.get("isTeamSubUser", "")
                            + " " + SettingsHelper.get("isSuperAdminGroup", ""))
                console.log("E2E_CLOUD " + win.leftPage.cloudSpaceUsageRatio)
                console.log("E2E_BANNER " + win.titleBar.bannerVisible)
            },
            function () {
                next.stop()
                grab("main-light.png", function () {
                    FluTheme.dark = true
                    Qt.callLater(() => grab("main-dark.png", function () { FluTheme.dark = false; next.start() }))
                })
            },
            function () {
                win.openSettingsPage()
                console.log("E2E_PAGE " + win.currentPage)
            },
            function () {
                next.stop()
                grab("settings-light.png", () => next.start())
            },
            function () {
                SettingsHelper.save("exitPrompt", false)
                win.closeClicked()
                console.log("E2E_DIALOG " + win.commonDialog.visible)
                win.commonDialog.close()
                SettingsHelper.save("exitPrompt", true)
                SettingsHelper.save("exitApp", 1)
                win.closeClicked()
            },
            function () {
                console.log("E2E_TRAY " + win.trayIcon.available + " hidden=" + (win.visibility === Window.Hidden || !win.visible))
                win.showNormal()
            },
            function () {
                SettingsHelper.save("e2eRun", 1)
                console.log("E2E_DONE")
                win.reqUpdateUserLocale(true)
            }
        ]
        next.start()
    }
}
