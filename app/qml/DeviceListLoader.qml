import QtQuick
import Utils 1.0
import "."

// Keeps the account's device list current: the list request with its coalescing,
// installation of prepared snapshots by ticket, the label tables, the reactions to the
// flat list's change signals and the steps of a session-token cycle. The main window
// owns one, binds `teamId` and connects the signals that need a window.
Item {
    id: loader
    visible: false

    // Inputs. The models default to main's root-context names.
    property int teamId: 0
    property var listModel: typeof baseModel !== "undefined" ? baseModel : null
    property var snapshots: typeof deviceSnapshots !== "undefined" ? deviceSnapshots : null
    property var proxy: typeof proxyModel !== "undefined" ? proxyModel : null
    property var tree: typeof treeModel !== "undefined" ? treeModel : null
    property var authTree: typeof authTreeModel !== "undefined" ? authTreeModel : null
    property var treeProxy: typeof treeProxyModel !== "undefined" ? treeProxyModel : null
    property var selectedList: typeof selectedListModel !== "undefined" ? selectedListModel : null
    property var settings: typeof SettingsHelper !== "undefined" ? SettingsHelper : null
    property var utils: typeof Utils !== "undefined" ? Utils : null
    property string apiHost: AppConfig.apiHost
    property string projectName: AppConfig.projectName
    // The grid's batch video (session bridge); null until it exists.
    property var batchVideo: null
    property real startupStartedAt: 0
    // A first list goes in between this window's frames (see followFrames).
    readonly property var frameWindow: Window.window
    onFrameWindowChanged: if (snapshots) snapshots.followFrames(frameWindow)
    onSnapshotsChanged: if (snapshots) snapshots.followFrames(frameWindow)
    // Sends a GET (without request logging when `quiet`); replaced in tests.
    property var sendRequest: function (url, callable, quiet) {
        let params = Network.get(url)
        if (quiet) params = params.openLog(false)
        params.bind(loader).go(callable)
    }
    property var sendJson: function (url, callable) {
        Network.postJson(url).bind(loader).go(callable)
    }

    // State.
    property var groupList: []
    property int listRequestTeamId: 0
    property int groupListTeamId: -1
    property bool listRefreshInFlight: false
    property bool listRefreshPending: false
    property bool listRefreshPendingLoading: false
    property bool listPreparationPending: false
    // A whole list going into the models in slices: the request stays in flight until it ends.
    property bool listApplyPending: false
    // Whether the 0→N population of the list going in asks for credentials; its rows come in
    // slices, and the first slice decides for all.
    property var populateWanted: null
    property real listPrepareTicket: 0
    property bool listRefreshLoading: false
    property real listResponseReceivedAt: 0
    property bool tokenRefreshPending: false
    property bool tokenRefreshInFlight: false
    property bool tokenRefreshQueued: false
    property string rejectedCorvaneToken: ""
    property bool initialDeviceLoadDone: false
    property real initialListRequestedAt: 0
    property bool initialListFrameLogged: false
    property var cvmStatusConfig: ({})
    property var filterOptions: ({})
    // The labels of the filter choices changed since they were built (the status names came).
    property bool filterLabelsStale: true
    // Counts the filter builds asked for, so that one put off to the next turn never
    // overwrites a newer one.
    property int filterBuilds: 0
    property var proxyCountryModel: []
    property var presentCountries: new Set()
    property bool isShuttingDown: false
    property var batchRestartRequiredPods: newCodeSet()
    property var batchStartPendingPods: new Set()
    property alias tokenRefreshDebounceTimer: debounce

    // To the main window.
    signal showLoadingRequested()
    signal hideLoadingRequested()
    signal errorShown(string message)
    // Sign-in expired: `token` is already emptied; go back to the sign-in route.
    signal signInExpired()
    // A snapshot was installed; `result` is the loader's apply map.
    signal listApplied(var result)
    // The stream grid's manual-refresh step and stream timer (session bridge).
    signal streamsResumeRequested(var allPhones, var runningPods)
    signal streamTimerRestartRequested()
    signal rtcRoutesRestartRequested(var padCodes)
    signal newDevicesPurchased(int netCount, var padCodes)
    // Credentials for these devices are wanted (empty: for the current scope).
    signal rtcCredentialsRequested(var padCodes)
    // These devices' legs were torn down (the event-sync master's is rebuilt).
    signal legsTornDown(var padCodes)
    // The debounce ran out: send the session-token request now.
    signal corvaneTokenRequestDue()
    // End of a failed token cycle: the event-sync preparation resets when it has devices.
    signal tokenCycleFailed()

    function log() {
        if (typeof Logger !== "undefined") Logger.log.apply(Logger, arguments)
        else console.log.apply(console, arguments)
    }

    function now() { return Date.now() }

    // A set of device codes used as a Set is (has, add, delete, size, iteration) whose steps
    // take the same time at any size: the engine's own Set takes time in proportion to its
    // size for each, which at thousands of phones stalls the interface. The codes are kept
    // by a PadCodeSet: as names of a script object, each code of a list going in made a new
    // object layout, and the collector ran in the middle of the slices, longer the more
    // delegates the page showed.
    function newCodeSet() {
        const codes = codeSetComponent.createObject(null)
        const set = {
            has: code => codes.has(String(code)),
            add: function (code) {
                codes.add(String(code))
                return set
            },
            // All codes of a list at once (empty ones are left out).
            addAll: function (list) {
                codes.addAll(list)
                return set
            },
            delete: code => codes.remove(String(code)),
            get size() { return codes.size },
            [Symbol.iterator]: function* () { yield* codes.values() }
        }
        return set
    }

    Component {
        id: codeSetComponent
        PadCodeSet {}
    }

    function startupTiming(stage, elapsed, count) {
        if (utils) utils.logStartupTiming(stage, Math.round(elapsed), count === undefined ? -1 : count)
    }

    function saveSetting(key, value) { if (settings) settings.save(key, value) }
    function readSetting(key, fallback) { return settings ? settings.get(key, fallback) : fallback }

    function listUrl() {
        let url = apiHost + "/userEquipment/list?queryAuthorizedEquipments=true&supplierType=0"
        if (teamId > 0) url += "&teamId=" + teamId
        return url
    }

    // ---- Refresh and its coalescing ----

    function reqRefreshList(showLoadding) {
        const loading = showLoadding === true
        if (isShuttingDown) return
        if (listRefreshInFlight) {
            listRefreshPending = true
            listRefreshPendingLoading = listRefreshPendingLoading || loading
            return
        }
        listRefreshInFlight = true
        listRefreshLoading = loading
        if (!initialDeviceLoadDone) {
            initialListRequestedAt = now()
            startupTiming("list_requested", initialListRequestedAt - startupStartedAt)
        }
        listRequestTeamId = teamId
        sendRequest(listUrl(), loading ? refreshListWithLoadding : refreshList, true)
    }

    function staleReply() {
        return isShuttingDown || listRefreshPending || listRequestTeamId !== teamId
    }

    function onListError(status, errorString) {
        if (staleReply()) return
        console.debug("Device list request failed", status, errorString)
        errorShown(errorString)
    }

    function prepareDeviceListResponse(result) {
        if (staleReply() || !snapshots) return
        listResponseReceivedAt = now()
        listPreparationPending = true
        listPrepareTicket = snapshots.prepare(result)
    }

    function finishNetworkListRequest() {
        if (listPreparationPending || listApplyPending) return
        if (listRefreshLoading) hideLoadingRequested()
        listRefreshLoading = false
        finishRefreshListRequest()
    }

    function finishRefreshListRequest() {
        listRefreshInFlight = false
        if (isShuttingDown) {
            listRefreshPending = false
            listRefreshPendingLoading = false
            return
        }
        if (listRefreshPending) {
            const loading = listRefreshPendingLoading
            listRefreshPending = false
            listRefreshPendingLoading = false
            Qt.callLater(reqRefreshList, loading)
        }
    }

    function onPrepared(ticket, code, message) {
        if (Number(ticket) !== listPrepareTicket) return
        try {
            if (staleReply()) return
            if (code === 200) {
                applyPrepared(ticket)
            } else if (code === 2017) {
                // Expired, whether the user or the periodic refresh asked: a dead token kept
                // would only fail every request after it.
                saveSetting("token", "")
                signInExpired()
            } else {
                errorShown(message)
            }
        } finally {
            if (snapshots) snapshots.discard(ticket)
            listPrepareTicket = 0
            listPreparationPending = false
            finishNetworkListRequest()
        }
    }

    function applyPrepared(ticket) {
        const result = snapshots.apply(ticket, true)
        if (result && result.pending) {
            listApplyPending = true
            return
        }
        finishApply(result)
    }

    function onApplyFinished(ticket, result) {
        if (!listApplyPending) return
        listApplyPending = false
        populateWanted = null
        // The models hold it already: a refresh asked for meanwhile comes after it.
        if (!isShuttingDown && listRequestTeamId === teamId) finishApply(result)
        finishNetworkListRequest()
    }

    function finishApply(result) {
        if (!result || !result.applied) return
        // Left out when a refresh kept them.
        if (result.groupsChanged !== false) groupList = result.groups || []
        groupListTeamId = listRequestTeamId
        if (result.choicesChanged !== false || filterLabelsStale) {
            const choices = result.choices || {}
            const build = ++filterBuilds
            // After a list that went in slices, the filter's labels (and the popup's categories)
            // come on the next turn: built with the last slice they made its frame late.
            if (result.slices !== undefined) Qt.callLater(() => { if (build === filterBuilds) buildPreparedFilterOptions(choices) })
            else buildPreparedFilterOptions(choices)
        }
        listApplied(result)
        recordInitialListApplied(listResponseReceivedAt, result.count)
        initialDeviceLoadDone = true
        if (proxyCountryModel.length === 0) reqProxyCountry()
        resumeStreamsAfterList([], runningLookup(result.runningCount || 0))
    }

    // The running phones of the list just applied, read on demand from the snapshot loader
    // (length and includes, as an array of their codes would offer).
    function runningLookup(count) {
        const source = snapshots
        return { length: count, includes: code => !!source && source.isRunning(String(code)) }
    }

    NetworkCallable {
        id: refreshListWithLoadding
        onStart: loader.showLoadingRequested()
        onError: (status, errorString, result) => loader.onListError(status, errorString)
        onSuccess: result => loader.prepareDeviceListResponse(result)
        onFinish: loader.finishNetworkListRequest()
    }

    NetworkCallable {
        id: refreshList
        onError: (status, errorString, result) => loader.onListError(status, errorString)
        onSuccess: result => loader.prepareDeviceListResponse(result)
        onFinish: loader.finishNetworkListRequest()
    }

    Connections {
        target: loader.snapshots
        ignoreUnknownSignals: true
        function onPrepared(ticket, code, message) { loader.onPrepared(ticket, code, message) }
        function onApplyFinished(ticket, result) { loader.onApplyFinished(ticket, result) }
    }

    // ---- First load, timing and streams ----

    function loadInitialDevices() {
        requestRtcCredentials([])
        reqRefreshList()
    }

    function recordInitialListApplied(receivedAt, count) {
        if (initialDeviceLoadDone) return
        startupTiming("list_response", receivedAt - initialListRequestedAt, count)
        startupTiming("list_models_applied", now() - receivedAt, count)
    }

    // Call on every frame the window presents.
    function noteFramePresented() {
        if (!initialDeviceLoadDone || initialListFrameLogged) return
        initialListFrameLogged = true
        startupTiming("list_first_present", now() - startupStartedAt, listModel ? listModel.size() : 0)
    }

    function resumeStreamsAfterList(allPhones, preparedRunningPods) {
        if (isShuttingDown) return
        streamsResumeRequested(allPhones, preparedRunningPods)
        streamTimerRestartRequested()
    }

    function resumeAfterCorvaneToken() {
        if (listRefreshInFlight) return
        if (initialDeviceLoadDone) streamTimerRestartRequested()
        else reqRefreshList()
    }

    // ---- Labels and filter choices ----

    readonly property var cvmStatusLabels: ({
        "100": qsTr("正常"), "99": qsTr("加载中"), "101": qsTr("截图中"), "102": qsTr("重启中"), "103": qsTr("重置中"),
        "104": qsTr("重启失败"), "105": qsTr("重置失败"), "106": qsTr("维护中"), "107": qsTr("镜像升级中"),
        "108": qsTr("迁移失败"), "109": qsTr("迁移中"), "110": qsTr("离线"), "111": qsTr("更配中"), "112": qsTr("禁用中"),
        "113": qsTr("换配中"), "114": qsTr("异常"), "119": qsTr("初始化"), "120": qsTr("一键新机中"),
        "121": qsTr("执行任务中"), "122": qsTr("待机中"), "201": qsTr("数据备份中"), "202": qsTr("数据还原中")
    })

    function getCvmStatusLabel(cvmStatus) {
        const key = String(cvmStatus)
        if (cvmStatusConfig.hasOwnProperty(key)) return qsTr(cvmStatusConfig[key])
        if (cvmStatusLabels.hasOwnProperty(key)) return qsTr(cvmStatusLabels[key])
        return qsTr("状态") + key
    }

    function getSupplierTypeLabel(supplierType) {
        switch (String(supplierType)) {
        case "5": return qsTr("包月设备")
        case "6": return qsTr("计时设备")
        case "9": return qsTr("魔盒设备")
        default: return qsTr("其它")
        }
    }

    function getAuthorizeStatusLabel(authorizeStatus) {
        switch (authorizeStatus) {
        case "authorized": return qsTr("已授权")
        case "be_authorized": return qsTr("被授权")
        case "unauthorized": return qsTr("未授权")
        default: return qsTr(String(authorizeStatus))
        }
    }

    function entries(list, label) {
        return (list || []).map(e => ({ value: e.value, label: label(e) }))
    }

    function buildPreparedFilterOptions(raw) {
        const countries = raw.countries || []
        for (let i = 0; i < countries.length; ++i) presentCountries.add(countries[i].value)
        const customLabel = projectName === "quillphone" ? qsTr("游戏挂机专用机") : qsTr("高端真机")
        const options = {
            groups: raw.groups || [],
            countries: entries(countries, e => e.label === e.value ? e.value : e.value + " - " + e.label),
            models: entries(raw.models, e => e.custom ? customLabel : e.label),
            androidVersions: raw.androidVersions || [],
            types: entries(raw.types, e => getSupplierTypeLabel(e.value)),
            cvmStatuses: entries(raw.cvmStatuses, e => getCvmStatusLabel(e.value)),
            authStatuses: entries(raw.authStatuses, e => getAuthorizeStatusLabel(e.value)),
            imageVersions: (raw.imageVersions || []).map(e => ({ value: parseInt(e.value), label: String(e.value) })),
            hasTimed: raw.hasTimed === true
        }
        filterLabelsStale = false
        // Most refreshes bring the same choices; the filter popup then keeps its own state untouched.
        if (JSON.stringify(options) !== JSON.stringify(filterOptions)) filterOptions = options
    }

    // ---- Configuration lists ----

    function reqCvmStatusConfig() {
        sendJson(apiHost + "/cvmStatusConfig/list", cvmStatusCallable)
    }

    function applyCvmStatusConfig(result) {
        let reply
        try {
            reply = JSON.parse(result)
        } catch (e) {
            log("解析cvm状态配置失败:", e)
            return
        }
        if (reply.code !== 200 || !Array.isArray(reply.data)) {
            log("获取cvm状态配置失败:", reply.msg)
            return
        }
        const map = {}
        for (const item of reply.data) {
            if (!item || item.cvmStatus === undefined || item.cvmStatus === null || !item.name) continue
            map[String(item.cvmStatus)] = item.name
        }
        cvmStatusConfig = map
        filterLabelsStale = true
    }

    NetworkCallable {
        id: cvmStatusCallable
        onError: (status, errorString, result) => loader.log("获取cvm状态配置失败:", status, errorString)
        onSuccess: result => loader.applyCvmStatusConfig(result)
    }

    function reqProxyCountry() {
        sendRequest(apiHost + "/qzProxyGood/getProxyCountry", proxyCountryCallable)
    }

    NetworkCallable {
        id: proxyCountryCallable
        onError: (status, errorString, result) => loader.errorShown(errorString)
        onSuccess: result => {
            let reply
            try {
                reply = JSON.parse(result)
            } catch (e) {
                loader.errorShown(qsTr("请求异常，请稍后再试"))
                return
            }
            if (reply.code === 200) loader.proxyCountryModel = Array.isArray(reply.data) ? reply.data : []
            else loader.errorShown(reply.msg)
        }
    }

    // ---- Reactions to the flat list ----

    Connections {
        target: loader.listModel
        ignoreUnknownSignals: true
        function onRtcRoutesChanged(padCodes) {
            if (!loader.isShuttingDown) loader.rtcRoutesRestartRequested(padCodes)
        }
        function onDevicesAdded(count, padCodes) {
            if (loader.isShuttingDown) return
            loader.log("新增设备数量:", count)
            loader.requestRtcCredentials(padCodes)
        }
        function onNewDevicesPurchased(netCount, newPadCodes) {
            if (loader.isShuttingDown) return
            loader.log("新购设备数量:", netCount)
            loader.newDevicesPurchased(netCount, newPadCodes)
        }
        function onDevicesRemoved(count, removedPadCodes) { loader.onDevicesRemoved(count, removedPadCodes) }
        function onDevicesPopulated(count, padCodes) { loader.onDevicesPopulated(count, padCodes) }
        function onSessionTokenScopeChanged(entered, left) { loader.onScopeChanged(entered, left) }
    }

    function stopLeg(code) {
        if (!batchVideo) return
        batchVideo.setVideoSink(code, null)
        batchVideo.unsubscribe(code)
        batchVideo.stop(code)
    }

    function onDevicesRemoved(count, removedPadCodes) {
        if (isShuttingDown) return
        log("移除设备数量:", count)
        for (const code of removedPadCodes) {
            batchRestartRequiredPods.delete(code)
            batchStartPendingPods.delete(code)
            stopLeg(code)
        }
        legsTornDown(removedPadCodes)
    }

    function onDevicesPopulated(count, padCodes) {
        if (isShuttingDown) return
        let wanted = listApplyPending ? populateWanted : null
        if (wanted === null) {
            const storedToken = String(readSetting("corvaneToken", "") || "")
            wanted = initialDeviceLoadDone || (!tokenRefreshPending && storedToken === "")
            if (listApplyPending) populateWanted = wanted
        }
        if (!wanted) return
        log("0→N 装入设备数量:", count)
        requestRtcCredentials(padCodes)
    }

    function onScopeChanged(entered, left) {
        if (isShuttingDown) return
        log("sessionTokenScopeChanged entered:", entered, "left:", left)
        const changed = entered.concat(left)
        const routes = batchVideo ? batchVideo.resolveRtcPodGroups(changed)
                                  : { bytePods: [], velkPods: [], unresolvedPods: changed }
        const byteSet = new Set(routes.bytePods || [])
        const nativeSet = new Set((routes.vornPods || []).concat(routes.p2pPods || []))
        const velkSet = new Set(routes.velkPods || [])
        const unresolvedSet = new Set(routes.unresolvedPods || [])
        const restart = batchRestartRequiredPods
        let needToken = false
        for (const code of velkSet) {
            restart.delete(code)
            if (listModel) listModel.set(code, "refresh", false)
        }
        for (const code of entered) {
            if (byteSet.has(code) || unresolvedSet.has(code)) {
                restart.add(code)
                needToken = true
            }
        }
        for (const code of left) {
            if (byteSet.has(code) || nativeSet.has(code)) {
                restart.add(code)
                stopLeg(code)
            }
        }
        batchRestartRequiredPods = restart
        if (needToken) requestRtcCredentials([])
    }

    // ---- Session-token cycle ----

    // Starts (or extends) a cycle: one request per burst of changes, one at a time.
    function requestRtcCredentials(padCodes) {
        if (isShuttingDown) return
        // Their small streams start again with the next token.
        const restart = batchRestartRequiredPods
        restart.addAll(padCodes || [])
        batchRestartRequiredPods = restart
        tokenRefreshPending = true
        rtcCredentialsRequested(padCodes || [])
        if (tokenRefreshInFlight) {
            tokenRefreshQueued = true
            log("session token 请求进行中，合并后续范围变化")
            return
        }
        debounce.restart()
    }

    function performCorvaneTokenRequest() {
        if (isShuttingDown || tokenRefreshInFlight) return
        tokenRefreshInFlight = true
        corvaneTokenRequestDue()
    }

    Timer {
        id: debounce
        interval: 50
        repeat: false
        onTriggered: loader.performCorvaneTokenRequest()
    }

    function finishCorvaneTokenRequestAndMaybeRepeat() {
        tokenRefreshInFlight = false
        if (tokenRefreshQueued) {
            tokenRefreshQueued = false
            debounce.restart()
            return true
        }
        return false
    }

    function finishCorvaneTokenFailure() {
        if (finishCorvaneTokenRequestAndMaybeRepeat()) return
        tokenCycleFailed()
        for (const code of batchRestartRequiredPods) {
            if (listModel) listModel.set(code, "refresh", false)
        }
        batchRestartRequiredPods = newCodeSet()
        tokenRefreshPending = false
    }

    function hasSessionTokenScopedDevices() {
        return !!listModel && listModel.hasSessionTokenScopedDevices()
    }

    function handleEmptyCorvaneTokenResponse(reason) {
        saveSetting("corvaneToken", "")
        if (finishCorvaneTokenRequestAndMaybeRepeat()) return
        if (hasSessionTokenScopedDevices()) {
            console.warn("session token 为空但当前仍有有效设备，本轮结束，原因:", reason)
            // The in-flight flag is already clear, so this ends the cycle.
            finishCorvaneTokenFailure()
            return
        }
        saveSetting("corvaneTokenTime", typeof FluTools !== "undefined" ? FluTools.currentTimestamp() : now())
        tokenRefreshPending = false
    }

    // ---- Teardown ----

    // Timers, event sync, popups and tree views are the main window's; it runs its own
    // part on `shutdownStarted`, before the tree sources are cleared here, so no tree
    // view receives model signals while it goes away.
    signal shutdownStarted()
    // Event sync stops and the phone windows close (synchronously) on this.
    signal accountSwitchStarted()

    function prepareForShutdown() {
        if (isShuttingDown) return
        isShuttingDown = true
        if (snapshots) snapshots.invalidate()
        debounce.stop()
        shutdownStarted()
        if (treeProxy) treeProxy.sourceModel = null
        if (selectedList) selectedList.setSourceModel(null)
    }

    function resetForAccountSwitch() {
        accountSwitchStarted()
        prepareForShutdown()
        if (proxy) proxy.sourceModel = null
        for (const model of [listModel, selectedList, tree, authTree]) {
            if (model) model.clearAllData()
        }
        groupList = []
        proxyCountryModel = []
        presentCountries = new Set()
        listRefreshInFlight = false
        listRefreshPending = false
        listRefreshPendingLoading = false
        listPreparationPending = false
        listApplyPending = false
        listRefreshLoading = false
        tokenRefreshPending = false
        tokenRefreshInFlight = false
        tokenRefreshQueued = false
        listPrepareTicket = 0
        rejectedCorvaneToken = ""
        batchStartPendingPods = new Set()
        batchRestartRequiredPods = newCodeSet()
        populateWanted = null
    }

    // A new team: nothing of the old one stays, and its list is asked for with the indicator.
    function resetForTeamChange() {
        if (isShuttingDown) return
        groupList = []
        groupListTeamId = -1
        for (const model of [listModel, selectedList, tree, authTree]) {
            if (model) model.clearAllData()
        }
        reqRefreshList(true)
    }

    Component.onDestruction: prepareForShutdown()
}
