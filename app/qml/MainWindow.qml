import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import FluentUI
import Utils 1.0
import "MainWindowRules.js" as Rules
import "NavigationMenus.js" as Menus
import "SessionCookies.js" as Cookies
import "DeviceView.js" as View

// Route "/main": the window of the signed-in user. Own title bar, left
// navigation, the stack of pages, the tray icon and the exit rules.
FluWindow {
    id: window
    objectName: "mainWindow"
    width: 1350
    height: 800
    minimumWidth: 1000
    minimumHeight: 600
    title: AppConfig.projectTitle
    appBarVisible: false
    infoBarBelow: [bar]  // its own title bar, with the security banner
    showMinimize: false
    showMaximize: false
    showClose: false
    stayTop: Rules.asBool(SettingsHelper.get("stayOnTop", false))

    // Shared state; the device list's own state lives in the loader (`deviceLoader`).
    readonly property alias deviceLoader: deviceLoader
    readonly property alias devicePageRoutes: routes
    readonly property alias deviceOperations: deviceOps
    readonly property alias listTimers: listTimers
    readonly property alias gridStreams: gridStreams
    readonly property bool initialDeviceLoadDone: deviceLoader.initialDeviceLoadDone
    property alias displayTimeTick: listTimers.displayTimeTick
    property double startupStartedAt: 0
    property var batchControlVideo: null
    property var activeBannerList: []
    property var activityListModel: []
    property string androidDownloadUrl: ""
    property real cloudUsedPercent: 0.0
    property bool isRectangleSelectionMode: Rules.asBool(SettingsHelper.get("rectangleSelectionMode", false))
    property string currentViewModeType: String(SettingsHelper.get("viewModeType", "stream"))
    property var permissionList: []
    property int isTeamSubUser: 0
    property bool isSuperAdminGroup: false
    property bool twoFactorAuthEnabled: false
    property bool twoFactorAuthBound: false
    property bool twoFactorAuthReminder: Rules.asBool(SettingsHelper.get("twoFactorAuthReminder", true))
    property bool isShuttingDown: false
    property bool pullAllListSmallStreams: false
    property alias currentPage: stack.currentIndex
    property alias leftPage: left
    property alias titleBar: bar
    property alias settingsPage: settings
    readonly property alias trayIcon: trayExit.tray
    property alias commonDialog: dialog
    readonly property alias webPage: webPage
    readonly property alias delayRequestTimer: delayTimer
    // The account, notice, version and team requests, and the account menu's actions.
    readonly property alias requests: requests
    readonly property alias accountActions: accountActions
    readonly property alias trayExit: trayExit
    readonly property alias hotkeys: hotkeys

    MainWindowRequests { id: requests; win: window }
    MainAccountActions { id: accountActions; objectName: "accountActions"; win: window; dialog: dialog }
    MainTrayExit { id: trayExit; win: window; dialog: dialog }
    MainHotkeys { id: hotkeys; win: window }
    function checkShowCheckinDialog() { requests.checkShowCheckinDialog() }
    function hasActiveScripts() { return trayExit.hasActiveScripts() }
    function requestScriptAwareExit() { trayExit.requestScriptAwareExit() }

    function syncAccountReporting() {
        const userId = String(SettingsHelper.get("userId", ""))
        const token = String(SettingsHelper.get("token", ""))
        uploadManager.setUserId(Number(userId) || 0)
        uploadManager.setApiBaseUrl(AppConfig.apiHost)
        uploadManager.setHeaders({ pcVersion: String(AppConfig.versionCode), clientType: AppConfig.client,
                                   channel: AppConfig.channel, supplierType: "0", terminalType: "win",
                                   userId: userId, token: token })
        ReportHelper.setParam({ userId: userId, userType: String(SettingsHelper.get("userType", "")),
                                lang: SettingsHelper.getLanguage(), client: AppConfig.client,
                                ua: "", osVersion: "", width: 0, height: 0 })
    }

    function setCookies() {
        const userId = String(SettingsHelper.get("userId", ""))
        Logger.log("mainwidnow domain", Cookies.cookieDomain(AppConfig.webHost), userId)
        Cookies.setAll(Utils, AppConfig.webHost, { lang: SettingsHelper.getLanguage(), userId: userId,
                                                   token: SettingsHelper.get("token", ""),
                                                   deviceKey: Utils.getMachineId(), client: AppConfig.client })
    }

    function fitToScreen() {
        const fit = Rules.fitToScreen(width, height, minimumWidth, minimumHeight, FluTools.desktopAvailableGeometry(window))
        if (!fit) return
        minimumWidth = fit.minimumWidth
        minimumHeight = fit.minimumHeight
        width = fit.width
        height = fit.height
        x = fit.x
        y = fit.y
    }

    // The phone windows and the device grid provide these.
    function oneKeyProjection() { return routes.oneKeyProjection() }
    // Only a single maximised phone window switches its device in place.
    function handlePrevNextHotkey(offset) {
        const pads = FluRouter.getWindows("/pad")
        if (pads.length !== 1) return
        const w = pads[0]
        Logger.log("[Hotkey] Current Active Window:", w, w.route, w.visible)
        if (w.visibility === Window.Maximized && typeof w.switchPad === "function") w.switchPad(offset)
    }
    function screenshotAllWindows() {
        const pads = FluRouter.getWindows("/pad")
        Logger.log("[Hotkey] Cloud Screenshot triggered. Open windows count:", pads.length)
        for (const w of pads) if (typeof w.takeScreenshot === "function") w.takeScreenshot()
    }
    // Diagnostic mode that streams every listed phone; never stored.
    function setPullAllListSmallStreams(on) {
        pullAllListSmallStreams = on
        gridStreams.setPullAllListSmallStreams(on)
    }
    function hasMenuPermission(name) {
        return AppUtils.hasMenuPermission(name, permissionList, isTeamSubUser, isSuperAdminGroup)
    }

    closeListener: function () { return trayExit.acceptSystemClose() }
    function restartProgram() {
        prepareForShutdown()
        FluRouter.exit(931)
    }

    function prepareForShutdown() {
        if (isShuttingDown) return
        isShuttingDown = true
        routes.prepareForShutdown()
        shop.resetPurchase()
        changeGroupPopup.cancel()
        changeGroupPopup.close()
        listTimers.stop()
        delayTimer.stop()
        batchScreenshots.screenshotDelayTimer.stop()
        deviceLoader.prepareForShutdown()
        gridStreams.stopTimers()
        if (batchControlVideo) {
            batchControlVideo.setBatchControlObserver(null)
            batchControlVideo.stopAll()
        }
    }
    function resetForAccountSwitch() {
        if (groupControl.isEventSync()) groupControl.stopEventSync()
        FluRouter.closeAllWindowsSync("/pad")
        shop.resetPurchase()
        prepareForShutdown()
        deviceLoader.resetForAccountSwitch()
        gridStreams.resetForAccountSwitch()
        listTimers.reset()
        activeBannerList = []
        activityListModel = []
        cloudUsedPercent = 0
    }
    // Every reply of the expired token says so; the first one ends the sign-in, once.
    property bool signInEnded: false
    function signInExpired() {
        if (signInEnded) return
        signInEnded = true
        SettingsHelper.save("token", "")
        FluRouter.navigate("/")
        FluRouter.removeWindow(window)
    }

    // Team selector.
    function applyTeam(teamId, changePage) {
        const t = Rules.teamSettings(teamId, bar.teamManager.permissionList, bar.teamManager.isTeamSubUser,
                                     bar.teamManager.isSuperAdminGroup)
        permissionList = t.permissionList
        isTeamSubUser = t.isTeamSubUser
        isSuperAdminGroup = t.isSuperAdminGroup
        for (const k in t.stored) SettingsHelper.save(k, t.stored[k])
        if (changePage && Number(teamId) === 0) showDevicePage()
    }
    // A new team: nothing of the old one may stay on screen.
    function resetForTeamChange() {
        if (isShuttingDown) return
        Logger.log("team changed, reset", bar.teamManager.teamId)
        shop.resetPurchase()
        renameDialog.close()
        deviceLoader.resetForTeamChange()
    }
    function reqRefreshList(loading) { deviceLoader.reqRefreshList(loading) }
    function askCreateTeam() {
        renameDialog.title = qsTr("添加团队")
        renameDialog.number = false
        renameDialog.inputName = ""
        renameDialog.onConfirm = function (name) {
            if (name === "") return showError(qsTr("请输入团队名称"))
            requests.reqCreateTeam(name)
            renameDialog.close()
        }
        renameDialog.open()
    }

    // Navigation.
    function showDevicePage() {
        left.selectByName("device")
        stack.currentIndex = 0
    }
    function openWebPage(url) {
        stack.currentIndex = 1
        webPage.url = url
    }
    function runCloudRefresh() {
        cloudPage.runJavaScript("onCloudSpaceRefresh()", function (result) { Logger.log("JS 返回值:", result) })
    }
    // The navigation entry whose page is shown.
    property string shownMenuName: "device"
    function navigateTo(name) {
        console.debug("选中", name)
        const route = Menus.routeFor(name, {
            webHost: AppConfig.webHost, channel: AppConfig.channel, projectName: AppConfig.projectName,
            theme: { menuUrl: ThemeConfig.menuUrl, menuRouter: ThemeConfig.menuRouter, topMenuUrl: ThemeConfig.topMenuUrl,
                     topMenuRouter: ThemeConfig.topMenuRouter, themeName: ThemeConfig.themeName,
                     menuTitle: ThemeConfig.menuTitle, topMenuTitle: ThemeConfig.topMenuTitle },
            deviceListEmpty: typeof baseModel === "undefined" || !baseModel || baseModel.rowCount() === 0,
            newUserBenefitsVisible: left.newUserBenefitsVisible
        })
        if (!route) return
        if (route.action === "team" && bar.teamManager.ensureTeamSelected() === 0) {
            // Refused: the entry of the page still shown keeps the highlight.
            if (!left.selectByName(shownMenuName)) left.clearSelection()
            return showError(qsTr("请先切换团队"))
        }
        shownMenuName = name
        if (route.action === "theme") Logger.log("[MainWindow] 打开主题菜单:", route.title, "URL:", route.url)
        if (route.emptyList) promo.deviceListEmpty = true
        if (route.url) openWebPage(route.url)
        else stack.currentIndex = route.page
        if (route.action === "cloudRefresh") runCloudRefresh()
        if (route.label) {
            const params = { label: route.label }
            if (route.str1 !== undefined) params.str1 = route.str1
            ReportHelper.reportLog("nav_click", params)
        }
    }
    function openSettingsPage() {
        left.clearSelection()
        stack.currentIndex = 3
        requests.reqAndroidUrl()
    }
    function setTwoFactorReminder(on) {
        SettingsHelper.save("twoFactorAuthReminder", on)
        twoFactorAuthReminder = on
        settings.twoFactorAuthReminder = on
    }
    function openPurchaseRecommendation(menu, path) {
        left.selectByName(menu)
        openWebPage(Rules.purchaseUrl(AppConfig.webHost, path, AppConfig.channel))
    }
    function openMessages() {
        if (groupControl.isEventSync()) return Logger.log("openMessages: event sync running")
        FluRouter.navigate("/webview", { url: AppConfig.webHost + "/message/", title: qsTr("消息") })
    }

    // Activities, banners, notices.
    function handleActivity(item) {
        const target = Rules.activityTarget(item, AppConfig.webHost)
        if (!target) return
        if (target.external) return Qt.openUrlExternally(target.external)
        if (target.entry === "") left.clearSelection()
        else left.selectByName(target.entry)
        if (target.script) {
            stack.currentIndex = target.page
            return runCloudRefresh()
        }
        openWebPage(target.url)
    }
    function openActivityPopup() { activityPopup.open() }
    function openUpdate(data) {
        Logger.log("update available", JSON.stringify(data))
        upgradePopup.upgradeInfo = data || {}
        upgradePopup.open()
    }
    function openCheckin(reward) { shop.openCheckin(reward) }

    // The account menu's actions and the service's notices live in MainAccountActions.
    function askLanguage(code) {
        languageDialog.code = code
        languageDialog.open()
    }

    // A second start of the program asked for a phone window.
    function handleOpenPadRequest(padCode) {
        if (isShuttingDown || !initialDeviceLoadDone || !padCode || typeof baseModel === "undefined" || !baseModel) return
        const device = baseModel.getDeviceMap(padCode)
        if (!device || !device.padCode) return
        const status = Number(device.cvmStatus)
        if (status !== 100 && status !== 101) return
        const arg = Object.assign({}, device, { batchVideo: batchControlVideo, mainWin: window })
        const existing = FluRouter.getWindows("/pad").some(w => w.windowKey === String(padCode))
        const pad = FluRouter.navigate("/pad", arg, undefined, padCode, window.screen)
        if (pad && !existing) { pad.show(); pad.raise(); pad.requestActivate() }
        ReportHelper.reportLog("phone_play_action", padCode, { label: "cliOpenPad" })
    }

    onActiveChanged: if (active) {
        TaskProgress.ping()
        shop.benefits.refresh()
    }
    onVisibilityChanged: function (visibility) {
        if (visibility === Window.Maximized) Logger.log("窗口最大化")
        else if (visibility === Window.Windowed) Logger.log("窗口从最大化状态还原了")
    }

    // The account whose clipboard history this window shows and adds to.
    property string clipboardAccount: ""

    Component.onCompleted: {
        syncAccountReporting()
        clipboardAccount = String(SettingsHelper.get("userId", ""))
        clipboardModel.setAccount(clipboardAccount)
        ReportHelper.trackRuntimeWindow(window, "MainWindow")
        startupStartedAt = Date.now()
        Utils.logStartupTiming("main_completed", 0)
        for (const item of [bar, left, bar.teamManager]) setHitTestVisible(item)
        if (AppConfig.projectName === "orvocloud") fitToScreen()
        else moveWindowToDesktopCenter()
        setCookies()
        TaskProgress.init()
        batchControlVideo = CorvaneEngine.createBatchControlVideo()
        if (batchControlVideo) batchControlVideo.setBatchControlObserver(batchControlObserver)
        requests.reqUserInfo()
        deviceLoader.reqCvmStatusConfig()
        deviceLoader.loadInitialDevices()
        requests.req2FAStatus()
        ThemeConfig.requestThemeConfig()
        checkShowCheckinDialog()
        delayTimer.start()
        ReportHelper.reportLog("active")
        ReportHelper.reportLog("home_style", View.homeStyleReport((key, def) => SettingsHelper.get(key, def)))
        hotkeys.createAll()
    }
    Component.onDestruction: {
        prepareForShutdown()
        clipboardModel.saveConfig()
        clipboardModel.closeAccount(clipboardAccount)
    }

    BatchControlObserver { id: batchControlObserver }

    onFrameSwapped: deviceLoader.noteFramePresented()

    // Keeps the device list current for the team in use; the window shows what it reports.
    DeviceListLoader {
        id: deviceLoader
        teamId: bar.teamManager.teamId
        batchVideo: window.batchControlVideo
        startupStartedAt: window.startupStartedAt
        onShowLoadingRequested: window.showLoading()
        onHideLoadingRequested: window.hideLoading()
        onErrorShown: function (message) { window.showError(message) }
        onSignInExpired: window.signInExpired()
        onLegsTornDown: function (padCodes) { gridStreams.ensureMasterLegsAfterTearDown(padCodes) }
        onCorvaneTokenRequestDue: gridStreams.requestSessionToken()
        onStreamsResumeRequested: function (allPhones, runningPods) {
            gridStreams.processManualVisibleStreamRefresh(allPhones, runningPods)
        }
        onStreamTimerRestartRequested: listTimers.streamTimer.restart()
        onRtcRoutesRestartRequested: function (padCodes) { gridStreams.restartChangedRtcRoutes(padCodes) }
        onNewDevicesPurchased: function (netCount, padCodes) { window.beginPurchaseWatch(netCount, padCodes) }
        onListApplied: function (result) { window.afterListApplied(result) }
        onTokenCycleFailed: if (routes.eventSyncPreparing) routes.resetEventSyncPreparation()
    }

    MainListTimers {
        id: listTimers
        loader: deviceLoader
        active: window.visible
        screenshotMode: window.currentViewModeType === "screenshot"
        refreshInterval: devicePage.refreshInterval
        onScreenshotsDue: devicePage.grid.updateScreenshotImage()
        onStreamsDue: gridStreams.startVisibleStreams()
    }

    DeviceGridStreams {
        id: gridStreams
        loader: deviceLoader
        batchVideo: window.batchControlVideo
        grid: devicePage.grid
        streamTimer: listTimers.streamTimer
        isShuttingDown: window.isShuttingDown
        streamMode: window.currentViewModeType === "stream"
        listView: devicePage.viewMode === "list"
        syncControl: typeof groupControl !== "undefined" ? groupControl : null
        eventSyncPreparationPods: routes.eventSyncPreparationPods
        onStreamTimerRestartRequested: listTimers.streamTimer.restart()
        onVisibleTilesRecomputeRequested: devicePage.handleViewChange()
        onScreenshotsRequested: function (pods) { devicePage.grid.reqScreenshotList(pods) }
        onResetEventSyncPreparationRequested: routes.resetEventSyncPreparation()
        onStartErrorShown: function (message) {
            dialog.reset(qsTr("系统提示"), message, false)
            dialog.buttonFlags = FluContentDialogType.PositiveButton
            dialog.positiveText = qsTr("确定")
            dialog.open()
        }
    }
    Connections {
        target: devicePage.grid
        function onVisibleItemsChanged(items) { gridStreams.onVisibleItemsChanged(items) }
        function onVideoItemReady(padCode, item) { gridStreams.bindReadySmallStreamTile(padCode, item) }
        function onRestoreDeviceRequested(equipmentId) { deviceOps.reqRestoreDevice(equipmentId) }
        function onDeleteExpiredDeviceRequested(equipmentId) { window.openDeleteExpiredDialog(equipmentId) }
    }
    Connections {
        target: batchControlObserver
        function onBatchPodStartResult(requestId, error, msg, podList) {
            gridStreams.onBatchPodStartResult(requestId, error, msg, podList)
        }
        function onErrorOccurred(error, msg) { gridStreams.onErrorOccurred(error, msg) }
    }
    function beginPurchaseWatch(netCount, padCodes) {
        shop.beginPurchaseWatch()
        if (AppConfig.projectName === "quillphone") shop.openReward()
    }
    // The sister edition shows the promotion page instead of an empty device list.
    function afterListApplied(result) {
        shop.purchaseState.observeDeviceInitialization(result.initializingCount)
        if (AppConfig.projectName !== "quillphone" || (stack.currentIndex !== 0 && stack.currentIndex !== 4)) return
        const empty = !baseModel || baseModel.size() === 0
        promo.deviceListEmpty = empty
        stack.currentIndex = empty ? 4 : 0
    }
    MainShopPopups {
        id: shop
        win: window
        teamId: bar.teamManager.teamId
        cloudNumberVisible: bar.teamManager.hasPersonalAccessPermission("other_cloud_number") && left.hasPermission("cloud_number")
        smsVisible: bar.teamManager.hasPersonalAccessPermission("other_verification_code") && left.hasPermission("code_sms")
        aigcVisible: bar.teamManager.hasPersonalAccessPermission("other_aigc")
        polling: window.visible && !window.isShuttingDown
    }
    readonly property alias shop: shop

    DevicePageRoutes {
        id: routes
        win: window
        teamId: bar.teamManager.teamId
        groupList: deviceLoader.groupList
        groupListTeamId: deviceLoader.groupListTeamId
        isShuttingDown: window.isShuttingDown
        groupChangePopup: changeGroupPopup
        onRefreshList: deviceLoader.reqRefreshList()
        onErrorShown: function (message) { window.showError(message) }
        onWebPageRequested: function (entry, url) {
            if (entry) left.selectByName(entry)
            window.openWebPage(url)
        }
        onEventSyncStartRequested: window.startEventSyncAfterClose()
        onEventSyncPreparationReset: eventSyncStart.resetEventSyncPreparation()
    }
    DeviceOperations {
        id: deviceOps
        objectName: "deviceOperations"
        win: window
        onRefreshList: deviceLoader.reqRefreshList()
        onErrorShown: function (message) { window.showError(message) }
        onNoticeShown: function (message) { window.showSuccess(message) }
        // a path takes longer to read than a confirmation
        onFileSaved: function (message, where) { window.showSuccess(message, 5000, where) }
        onUserInfoRequested: requests.reqUserInfo()
    }
    Binding { target: routes; property: "eventSyncPreparationPods"; value: eventSyncStart.eventSyncPreparationPods }
    EventSyncStart {
        id: eventSyncStart
        objectName: "eventSyncStart"
        win: window
        isShuttingDown: window.isShuttingDown
        popup: eventSyncRtcPopup
        streamMode: devicePage.viewModeType === "stream"
        tokenRefreshPending: function () { return deviceLoader.tokenRefreshPending }
        requestRoutes: function (config) { gridStreams.startBatchControlVideo(config) }
        requestCredentials: function () { deviceLoader.requestRtcCredentials([]) }
        openPadWindow: function (device) {
            const arg = Object.assign({}, device, { batchVideo: window.batchControlVideo, mainWin: window })
            return FluRouter.navigate("/pad", arg, undefined, String(device.padCode), window.screen)
        }
        recomputeVisibleArea: function () { devicePage.handleViewChange() }
        ensureMasterLeg: function (padCode) { gridStreams.ensureMasterBatchLeg(padCode) }
        onErrorShown: function (message) { window.showError(message) }
    }
    FluEvent {
        name: "reqEnsureMasterLeg"
        onTriggered: function (data) {
            if (!window.isShuttingDown && data && data.padCode) gridStreams.ensureMasterBatchLeg(String(data.padCode))
        }
    }
    EventSyncRtcPopup {
        id: eventSyncRtcPopup
        objectName: "eventSyncRtcPopup"
        onGroupRequested: function (pods, streamType) { Qt.callLater(() => eventSyncStart.confirmEventSync(pods, streamType, true)) }
        onCopySucceeded: window.showSuccess(qsTr("复制成功"))
    }
    function startEventSyncAfterClose() { eventSyncStart.startEventSyncAfterClose() }
    function confirmEventSync(podList, streamType, skipPrompt) { eventSyncStart.confirmEventSync(podList, streamType, skipPrompt) }
    function beginEventSync(podList, streamType) { eventSyncStart.beginEventSync(podList, streamType) }

    Timer {
        id: delayTimer
        interval: 1500
        onTriggered: {
            if (window.isShuttingDown || AppConfig.channel === "a001" || AppConfig.channel === "tarncloud") return
            requests.reqCheckVersion(AppConfig.channel, AppConfig.versionCode)
            requests.reqActivityList()
            requests.reqActiveBanner()
            if (AppConfig.projectName === "orvocloud") requests.reqCheckImageToUpload()
        }
    }

    BatchScreenshots {
        id: batchScreenshots
        onSaved: (folder, count, requester) => FluEventBus.post("batchScreenshotSaved",
                                                                 { folder: folder, count: count, padCode: requester })
    }
    readonly property alias batchScreenshots: batchScreenshots
    FluEvent {
        name: "reqBatchScreenshot"
        onTriggered: function (data) {
            if (!window.isShuttingDown && data) batchScreenshots.reqBatchScreenshot(data.podIdList || [], data.from)
        }
    }
    FluEvent { name: "activityEvent"; onTriggered: function (data) { if (!window.isShuttingDown) window.handleActivity(data) } }
    Connections {
        target: instanceMessenger
        function onOpenPadRequested(padCode) { window.handleOpenPadRequest(padCode) }
        function onActivateMainRequested() { if (!window.isShuttingDown) trayExit.showFromTray() }
    }
    Connections {
        target: groupControl
        function onEventSyncChanged() {
            if (groupControl.isEventSync()) return
            if (typeof proxyModel !== "undefined" && proxyModel) proxyModel.setStreamTypeFilter(0)
            Qt.callLater(() => { if (!window.isShuttingDown) devicePage.handleViewChange() })
        }
    }
    Connections {
        target: bar.teamManager
        function onMenuSelected(teamId) { window.applyTeam(teamId, true) }
        function onPermissionListChanged() { window.applyTeam(bar.teamManager.teamId, false) }
        function onIsSuperAdminGroupChanged() { window.applyTeam(bar.teamManager.teamId, false) }
        function onIsTeamSubUserChanged() { window.applyTeam(bar.teamManager.teamId, false) }
        function onTeamIdChanged() { window.resetForTeamChange() }
        function onTeamSetting() { window.left.clearSelection(); window.openWebPage(AppConfig.webHost + "/team/settings") }
        function onCreateTeam() { window.askCreateTeam() }
    }
    ClipboardHelper {
        onTextChanged: {
            Logger.log("剪贴板", "(" + text.length + " chars)")  // copied text may be a password: never logged
            if (text !== "") clipboardModel.addItem(text, false)
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0
        LeftPage {
            id: left
            objectName: "leftPage"
            Layout.fillHeight: true
            Layout.preferredWidth: implicitWidth
            permissionList: window.permissionList
            isTeamSubUser: window.isTeamSubUser
            isSuperAdminGroup: window.isSuperAdminGroup
            cloudSpaceUsageRatio: Math.round(window.cloudUsedPercent * 100)
            newUserBenefitsVisible: shop.benefits.entryVisible && bar.teamManager.canViewNewUserBenefits
            onMenuSelected: function (name) { window.navigateTo(name) }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0
            MainTitleBar {
                id: bar
                win: window
                Layout.fillWidth: true
                onCloseClicked: trayExit.closeClicked()
            }
            Rectangle { Layout.fillWidth: true; height: 1; color: "#eee" }
            StackLayout {
                id: stack
                objectName: "pageStack"
                Layout.fillWidth: true
                Layout.fillHeight: true
                DevicePage {
                    id: devicePage
                    objectName: "devicePage"
                    loader: deviceLoader
                    teamId: bar.teamManager.teamId
                    timeTick: window.displayTimeTick
                    eventSync: groupControl.eventSync
                    eventSyncPreparing: routes.eventSyncPreparing
                    groupChangeRunning: routes.groupMutationBusy || changeGroupPopup.busy
                    prepareShutdown: window.prepareForShutdown
                    onErrorShown: function (message) { window.showError(message) }
                    onNoticeShown: function (message) { window.showSuccess(message) }
                    // The page asks for the list itself.
                    onRefreshClicked: function (gridStreams) {
                        if (gridStreams) window.gridStreams.queueManualVisibleStreamRefresh()
                        requests.reqUserInfo()
                    }
                    onGroupRequest: function (pads, name, groupId, operation) {
                        routes.reqBatchUpdateGroup(pads, name, groupId, operation)
                    }
                    onRenewRequested: function (path, query) { routes.renew(path, query) }
                    onBatchMenuRequested: function (button) { routes.openBatchMenu(button) }
                    onDeviceContextMenuRequested: function (device) { routes.openContextMenu(device) }
                    onOpenWindowRequested: function (device) { routes.openWindow(device) }
                    onOneKeyProjectionRequested: routes.oneKeyProjection()
                    onEventSyncButtonClicked: routes.eventSyncButtonClicked()
                    onRenameDialogRequested: function (title, numberMode, confirm) {
                        renameDialog.title = title
                        renameDialog.number = numberMode
                        renameDialog.inputName = ""
                        renameDialog.onConfirm = function (text) { if (confirm(text)) renameDialog.close() }
                        renameDialog.open()
                    }
                }
                // The general web page starts 600 px wide inside a horizontal split.
                SplitView {
                    objectName: "webSplit"
                    orientation: Qt.Horizontal
                    ServiceWebView {
                        id: webPage
                        SplitView.preferredWidth: 600
                        SplitView.fillWidth: true
                        logTag: "[WebEngineView]"
                        bridge.onJumpToMainItemCb: {
                            window.showDevicePage()
                            shop.beginPurchaseWatch()
                        }
                        bridge.onRefreshStatus: if (typeof window.reqRefreshList === "function") window.reqRefreshList(true)
                        onUrlChanged: {
                            shop.benefits.refresh()
                            const plain = String(url).split("#")[0].split("?")[0]
                            if (plain === AppConfig.webHost + "/new-user-benefits") left.selectByName("new_user_benefits")
                        }
                    }
                }
                ServiceWebView {
                    id: cloudPage
                    logTag: "[WebEngineView2]"
                    url: AppConfig.webHost + (AppConfig.channel === "a001" || AppConfig.channel === "tarncloud"
                                              ? "/cloud?buy=no" : "/cloud")
                }
                SettingsView {
                    id: settings
                    objectName: "settingsView"
                    pullAllListSmallStreams: window.pullAllListSmallStreams
                    twoFactorAuthEnabled: window.twoFactorAuthEnabled
                    twoFactorAuthBound: window.twoFactorAuthBound
                    androidDownloadUrl: window.androidDownloadUrl
                    onTwoFactorAuthReminderChanged: window.twoFactorAuthReminder = Rules.asBool(twoFactorAuthReminder)
                    onModifyEmailClicked: emailPopup.open()
                    onModifyPasswordClicked: passwordPopup.open()
                    onToggle2FARequested: function (on) { togglePopup.isOpenMode = on; togglePopup.open() }
                    onWebviewPopupRequested: bindPopup.open()
                    onUnbind2FARequested: unbindPopup.open()
                    onReq2FAStatusRequested: requests.req2FAStatus()
                    onCheckVersionRequested: function (channel, code) { requests.reqCheckVersion(channel, code) }
                    onPullAllListSmallStreamsToggled: function (on) { window.setPullAllListSmallStreams(on) }
                    onStayOnTopChanged: function (on) { window.stayTop = on }
                    onRunJavaScript: function (script) { webPage.runJavaScript(script) }
                    onShortcutsChanged: hotkeys.reloadShortcuts()
                }
                PromoVideoView {
                    id: promo
                    onPurchaseClicked: {
                        left.selectByName("add")
                        window.openWebPage(AppConfig.webHost + "/buy")
                    }
                }
            }
        }
    }

    MainCommonDialog { id: dialog; objectName: "mainDialog"; z: 100 }
    UpgradePopup { id: upgradePopup }
    TaskProgressCards { x: 12; y: parent.height - height - 12; z: 1000 }
    MainRenameDialog { id: renameDialog; objectName: "renameDialog" }
    // Offers every expired device, also those the current filter hides.
    function openDeleteExpiredDialog(equipmentId) {
        deleteExpiredDialog.openFor(equipmentId, typeof proxyModel !== "undefined" ? proxyModel.getExpiredEquipmentIdList() : [])
    }
    DeleteExpiredDialog {
        id: deleteExpiredDialog
        onConfirmed: function (ids) {
            if (ids.length === 0) window.showError(qsTr("没有可删除的过期设备"))
            else deviceOps.reqDeleteExpiredEquipment(ids)
        }
    }
    ChangeGroupPopup {
        id: changeGroupPopup
        teamId: bar.teamManager.teamId
        onCompleted: {
            deviceLoader.reqRefreshList()
            window.showSuccess(qsTr("修改分组成功"))
            ReportHelper.reportLog("phone_action_click", { label: "changePadGroup", fromx: "batch" })
        }
        onFailed: function (message) { window.showError(message) }
    }
    MainLanguageDialog { id: languageDialog; objectName: "languageDialog"; win: window }
    ActivityPopup { id: activityPopup; objectName: "activityPopup"; model: window.activityListModel }
    ModifyEmailPopup { id: emailPopup }
    ModifyPasswordPopup { id: passwordPopup }
    Toggle2FAPopup {
        id: togglePopup
        objectName: "toggle2FAPopup"
        onToggleSuccess: { window.twoFactorAuthEnabled = togglePopup.isOpenMode; settings.triggerRefresh2FATimer() }
    }
    Unbind2FAPopup {
        id: unbindPopup
        onUnbindSuccess: {
            Logger.log("=== [2FA] 解绑成功，准备刷新状态 ===", window.twoFactorAuthBound, window.twoFactorAuthEnabled)
            requests.req2FAStatus()
        }
    }
    WebviewPopup {
        id: bindPopup
        onPopupClosed: { requests.req2FAStatus(); settings.triggerRefresh2FATimer() }
    }
}
