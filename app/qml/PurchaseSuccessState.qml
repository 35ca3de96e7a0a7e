import QtQuick
import Utils 1.0
import "."
import "PurchaseSuccessRules.js" as Rules

// One purchase-return episode: polls the order notice, follows the initialisation of
// the new phones and loads the lowest prices of the recommended services.
Item {
    id: state
    visible: false
    property int teamId: 0
    property bool cloudNumberVisible: false
    property bool smsVisible: false
    property bool aigcVisible: false
    property bool active: false
    property bool queryingOrder: false
    property int generation: 0
    property var pendingRequests: []
    property int orderAttempts: 0
    property int initSnapshots: 0
    property int phoneCount: 0
    property string phoneInfo: ""
    property int initProgress: -1
    property var prices: ({})
    property bool aiGiftAvailable: false
    property int aiGiftPoints: 0
    readonly property alias orderTimer: orderTimer
    readonly property alias initTimer: initTimer
    property string projectName: AppConfig.projectName
    signal purchaseReady()
    signal refreshDevices()

    // Replaced in tests: sends one request once, without the request log.
    property var transport: function (method, url, fields, callable) {
        let params = method === "POST" ? Network.postJson(url) : Network.get(url)
        for (const key in fields) params = method === "POST" ? params.add(key, fields[key]) : params.addQuery(key, fields[key])
        params.setRetry(1).openLog(false).bind(state).go(callable)
    }
    property Component callableComponent: Component { NetworkCallable {} }

    onTeamIdChanged: reset()
    Component.onDestruction: reset()

    function begin() {
        if (projectName !== "orvocloud" || active || queryingOrder) return
        reset()
        queryingOrder = true
        orderAttempts = 0
        queryNotice()
    }
    function reset() {
        generation++
        const pending = pendingRequests
        pendingRequests = []
        for (const p of pending) {
            p.cancel()
            p.destroy()
        }
        active = false
        queryingOrder = false
        orderTimer.stop()
        initTimer.stop()
    }
    function observeDeviceInitialization(count) {
        if (!active || initProgress >= 100) return
        if (typeof count !== "number" || !isFinite(count) || count < 0 || Math.floor(count) !== count) return
        initSnapshots++
        initProgress = Rules.progress(initProgress, phoneCount, count, initSnapshots)
        if (initProgress >= 100) initTimer.stop()
    }

    // Sends a request stamped with the generation and the token; onData(data) runs only
    // for a current, successful reply, onFailure() for any other outcome of a current one.
    function request(method, path, fields, onData, onFailure) {
        const stampGeneration = generation
        const stampToken = String(SettingsHelper.get("token", ""))
        const current = () => stampGeneration === generation && stampToken === String(SettingsHelper.get("token", ""))
        const url = AppConfig.apiHost + path + (teamId > 0 ? "?teamId=" + teamId : "")
        const callable = callableComponent.createObject(state)
        callable.success.connect(function (body) {
            if (!current()) return
            let reply = null
            try { reply = JSON.parse(body) } catch (e) { reply = null }
            if (!reply || reply.code !== 200) return onFailure && onFailure()
            onData(reply.data)
        })
        callable.error.connect(function () { if (current() && onFailure) onFailure() })
        callable.finish.connect(function () {
            pendingRequests = pendingRequests.filter(p => p !== callable)
            callable.destroy()
        })
        pendingRequests = pendingRequests.concat([callable])
        transport(method, url, fields || {}, callable)
    }

    function queryNotice() {
        orderAttempts++
        request("GET", "/order/selectOrderShow", {}, function (data) {
            const n = Rules.notice(data)
            if (!n.found) return retryNotice()
            queryingOrder = false
            orderTimer.stop()
            phoneCount = n.size
            phoneInfo = n.countryName
            initSnapshots = 0
            initProgress = -1
            prices = {}
            aiGiftAvailable = false
            aiGiftPoints = 0
            active = true
            purchaseReady()
            refreshDevices()
            initTimer.ticks = 0
            initTimer.start()
            loadPrices()
        }, retryNotice)
    }
    function retryNotice() {
        if (!queryingOrder) return
        if (orderAttempts >= 21) {
            queryingOrder = false
            return
        }
        orderTimer.start()
    }

    function setPrice(key, value) {
        const price = Rules.stored(value)
        if (isNaN(price)) return
        const next = Object.assign({}, prices)
        next[key] = price
        prices = next
    }
    function loadPrices() {
        request("GET", "/qzProxyType/getProxyTypeList", {}, function (types) {
            const ids = Rules.proxyShopIds(types)
            if (ids.length === 0) return
            request("POST", "/qzProxyShop/getProxyShopList", { shopId: ids.join(",") }, function (shops) {
                const proxyId = Rules.firstProxyId(shops)
                if (proxyId === null) return
                request("GET", "/qzProxyGood/proxyGoodList", { proxyShopId: String(proxyId) }, function (goods) {
                    setPrice("proxy", Rules.proxyPerDay(goods))
                })
            })
        })
        if (cloudNumberVisible)
            request("GET", "/cloudNumber/getCloudNumberSkus", { areaCode: 213 }, rows => setPrice("cloudNumber", Rules.cloudNumber(rows)))
        if (smsVisible)
            request("GET", "/qzEmailService/getSmsServiceList", {}, rows => setPrice("smsCode", Rules.smsCode(rows)))
        if (aigcVisible) {
            request("GET", "/aigc/credits/v2/packages", { benefitType: "NEW_USER_AI_CREDIT" }, function (packs) {
                const pack = Rules.aiPack(packs)
                if (!pack) return
                setPrice("aigc", pack.price)
                setPrice("points", pack.points)
            })
            request("GET", "/newUserBenefits/info", {}, function (data) {
                const gift = Rules.aiGift(data)
                aiGiftPoints = gift.points
                aiGiftAvailable = gift.available
            })
        }
        request("GET", "/social-account/listings", { supplier: "ALL", sort: "total_price", direction: "asc", perPage: 1 },
                data => setPrice("socialAccount", Rules.socialAccount(data)))
    }

    Timer {
        id: orderTimer
        interval: 3000
        onTriggered: if (state.queryingOrder) state.queryNotice()
    }
    Timer {
        id: initTimer
        property int ticks: 0
        interval: 3000
        repeat: true
        onTriggered: {
            ticks++
            if (ticks >= 60) return stop()
            state.refreshDevices()
        }
    }
}
