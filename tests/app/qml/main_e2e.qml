import QtQuick
import QtQuick.Window
import FluentUI

// Drives "/main" in the real program; the test reads the E2E_ lines.
QtObject {
    id: driver
    property var win: null
    property var oldWin: null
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
        if (e2eMode === "close" || e2eMode === "exit") {
            steps = [function () {}, function () {
                console.log("E2E_CLOSING")
                if (e2eMode === "close") return win.close()
                SettingsHelper.save("exitPrompt", true)
                SettingsHelper.save("exitApp", 0)
                win.trayExit.closeClicked()
            }]
            return next.start()
        }
        steps = [
            // The user information is in once its nick name is stored (a token write may take a
            // while), and the delayed start requests have run.
            function waitForUser() {
                if (SettingsHelper.get("nickName", "") !== "Ann" || win.cloudUsedPercent === 0
                        || SettingsHelper.get("checkImageLastDate42", "") === "")
                    steps.unshift(waitForUser)
            },
            function () {
                const shown = win.leftPage.menuModel.filter(e => win.leftPage.entryShown(e)).map(e => e.name)
                console.log("E2E_MENU " + shown.join(","))
                console.log("E2E_STORED " + SettingsHelper.get("permissionList", "") + " " + SettingsHelper.get("isTeamSubUser", "")
                            + " " + SettingsHelper.get("isSuperAdminGroup", ""))
                console.log("E2E_CLOUD " + win.leftPage.cloudSpaceUsageRatio)
                console.log("E2E_BANNER " + win.titleBar.bannerVisible)
                // The delayed start requests checked the image once today; a second user is checked too.
                const again = win.requests.reqCheckImageToUpload()
                SettingsHelper.save("userId", "43")
                const other = win.requests.reqCheckImageToUpload()
                SettingsHelper.save("userId", "42")
                console.log("E2E_IMAGECHECK again=" + again + " other=" + other)
            },
            function () {
                next.stop()
                grab("main-light.png", function () {
                    FluTheme.dark = true
                    Qt.callLater(() => grab("main-dark.png", function () { FluTheme.dark = false; next.start() }))
                })
            },
            function () {
                // Navigation: a choice emits once, the same choice again emits nothing.
                const left = win.leftPage
                let emitted = []
                const spy = name => emitted.push(name)
                left.menuSelected.connect(spy)
                const at = name => left.menuModel.findIndex(e => e.name === name)
                left.choose(at("rom_store"), false, 0)
                left.choose(at("rom_store"), false, 0)
                console.log("E2E_CHOSEN " + emitted.join(",") + " page=" + win.currentPage + " " + win.webPage.url)
                left.choose(at("team"), false, 0)
                console.log("E2E_TEAMPAGE " + emitted.join(",") + " page=" + win.currentPage + " " + win.webPage.url)
                left.toggleDisplayMode()
                left.choose(at("develop"), false, 0)
                console.log("E2E_ICONONLY " + left.iconOnlyMode + " popup=" + left.childPopup.opened + " stored="
                            + SettingsHelper.get("leftPageIconOnly", ""))
                left.childPopup.close()
                left.toggleDisplayMode()
                left.menuSelected.disconnect(spy)
                // Back to the personal account: the phone windows' settings are cleared.
                win.titleBar.teamManager.storeTeam(0)
                win.titleBar.teamManager.menuSelected(0)
                console.log("E2E_PERSONAL " + SettingsHelper.get("permissionList", "") + " " + SettingsHelper.get("isTeamSubUser", "")
                            + " page=" + win.currentPage)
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
                win.trayExit.closeClicked()
                console.log("E2E_DIALOG " + win.commonDialog.visible)
                win.commonDialog.close()
                SettingsHelper.save("exitPrompt", true)
                SettingsHelper.save("exitApp", 1)
                win.trayExit.closeClicked()
            },
            function () {
                console.log("E2E_TRAY " + win.trayIcon.available + " hidden=" + (win.visibility === Window.Hidden || !win.visible))
                win.showNormal()
            },
            function () {
                // Account switch: a new main window for the other account replaces this one.
                driver.oldWin = win
                win.accountActions.askSwitchAccount({ account: "c@example.com", name: "Cee", token: "tok-5555", userId: 43 })
                win.commonDialog.onPositiveClickListener()
            },
            function () {
                const mains = FluRouter.getWindows("/main")
                console.log("E2E_SWITCH " + mains.length + " new=" + (mains[0] !== driver.oldWin) + " "
                            + "old-down=" + (driver.oldWin === null || driver.oldWin.isShuttingDown))
                win = mains[0]
            },
            function () {
                SettingsHelper.save("e2eRun", 1)
                console.log("E2E_DONE")
                win.requests.reqUpdateUserLocale(true)
            }
        ]
        next.start()
    }
}
