import QtQuick
import QtQuick.Window
import QtTest
import "../../../../app/qml"
import "../../../../app/qml/PurchaseSuccessRules.js" as Rules

// The purchase-success episode: notice polling, stale replies, the initialisation progress,
// the lowest prices, and the popup's texts and actions.
Item {
    id: root
    width: 900
    height: 800
    Component { id: stateComponent; PurchaseSuccessState {} }
    Component { id: popupComponent; PurchaseSuccessPopup {} }

    TestCase {
        name: "PurchaseSuccess"
        when: windowShown

        property var sent: []
        function make(props) {
            sent = []
            SettingsHelper.save("token", "tok-1")
            const s = createTemporaryObject(stateComponent, root, Object.assign({ projectName: "orvocloud" }, props || {}))
            s.transport = (method, url, fields, callable) => sent.push({ method: method, url: url, fields: fields, callable: callable })
            return s
        }
        function pathOf(entry) { return entry.url.replace(/^https?:\/\/[^/]+(\/[a-z]+\/api)?/, "") }
        function answer(path, data, code) {
            const i = sent.findIndex(e => pathOf(e).split("?")[0] === path && !e.answered)
            verify(i >= 0, "no request " + path + " in " + JSON.stringify(sent.map(pathOf)))
            sent[i].answered = true
            sent[i].callable.success(JSON.stringify({ code: code === undefined ? 200 : code, data: data }))
            sent[i].callable.finish()
        }
        function notice() { return { show: true, size: 4, countryName: "United States" } }

        function test_polling_stops_after_twenty_one_queries() {
            const s = make()
            s.begin()
            verify(s.queryingOrder)
            s.orderTimer.interval = 1
            for (let i = 0; i < 21; ++i) {
                tryCompare(s, "orderAttempts", i + 1)
                answer("/order/selectOrderShow", { show: false, size: 0 })
            }
            verify(!s.queryingOrder)
            wait(20)
            compare(s.orderAttempts, 21)
            compare(sent.length, 21)
        }

        function test_notice_opens_the_episode_and_loads_the_prices() {
            const s = make({ teamId: 7, cloudNumberVisible: true, smsVisible: true, aigcVisible: true })
            const events = []
            s.purchaseReady.connect(() => events.push("ready"))
            s.refreshDevices.connect(() => events.push("refresh"))
            s.begin()
            compare(pathOf(sent[0]), "/order/selectOrderShow?teamId=7")
            answer("/order/selectOrderShow", notice())
            verify(s.active)
            verify(!s.queryingOrder)
            compare(events, ["ready", "refresh"])
            compare(s.phoneCount, 4)
            compare(s.phoneInfo, "United States")
            compare(s.initProgress, -1)
            verify(s.initTimer.running)
            answer("/qzProxyType/getProxyTypeList", [{ id: 1, shopId: "5, 6,x,5" }, { id: 3, shopId: "9" }, { id: 2, shopId: "7,-1" }])
            const shops = sent.find(e => pathOf(e).indexOf("/qzProxyShop/getProxyShopList") === 0)
            compare(shops.method, "POST")
            compare(shops.fields, { shopId: "5,6,7" })
            answer("/qzProxyShop/getProxyShopList", [{ proxyId: "a b" }, { proxyId: 2 }])
            compare(sent.find(e => pathOf(e).indexOf("/qzProxyGood/proxyGoodList") === 0).fields, { proxyShopId: "a b" })
            answer("/qzProxyGood/proxyGoodList", [{ proxyGoodPrice: 1000, proxyGoodTime: 10080 }, { proxyGoodPrice: 1, proxyGoodTime: 0 }])
            answer("/cloudNumber/getCloudNumberSkus", [{ status: "AVAILABLE", skus: [{ chargeUsd: 2.5 }, { chargeUsd: 1.999 }] },
                                                       { status: "SOLD_OUT", skus: [{ chargeUsd: 0.5 }] }])
            answer("/qzEmailService/getSmsServiceList", [{ stockNum: 0, price: 0.01 }, { stockNum: 3, price: 0.004 }, { stockNum: 1, price: 0.2 }])
            answer("/aigc/credits/v2/packages", [{ priceAmount: 99, arrivalPoints: 50 }, { priceAmount: 500, arrivalPoints: 300, defaultSelected: true }])
            answer("/newUserBenefits/info", { aiCreditPoints: 200, visible: true, aiCreditAvailable: true, expiresAt: 20, serverTime: 10 })
            answer("/social-account/listings", { records: [{ price: 3.456 }] })
            compare(s.prices, { proxy: 1.43, cloudNumber: 2, smsCode: 0.004, aigc: 5, points: 300, socialAccount: 3.46 })
            verify(s.aiGiftAvailable)
            compare(s.aiGiftPoints, 200)
            compare(sent.find(e => pathOf(e).indexOf("/cloudNumber") === 0).fields, { areaCode: 213 })
            compare(sent.find(e => pathOf(e).indexOf("/social-account") === 0).fields,
                    { supplier: "ALL", sort: "total_price", direction: "asc", perPage: 1 })
            // a second begin while active does nothing
            s.begin()
            compare(sent.filter(e => pathOf(e).indexOf("/order/selectOrderShow") === 0).length, 1)
        }

        function test_hidden_services_are_not_asked_for() {
            const s = make()
            s.begin()
            answer("/order/selectOrderShow", notice())
            const paths = sent.map(e => pathOf(e).split("?")[0])
            compare(paths, ["/order/selectOrderShow", "/qzProxyType/getProxyTypeList", "/social-account/listings"])
        }

        function test_stale_replies_are_ignored() {
            const s = make({ teamId: 3 })
            s.begin()
            s.teamId = 4                 // ends the episode
            answer("/order/selectOrderShow", notice())
            verify(!s.active)
            s.begin()
            SettingsHelper.save("token", "tok-2")   // another sign-in
            answer("/order/selectOrderShow", notice())
            verify(!s.active)
            compare(s.pendingRequests.length, 0)
        }

        function test_initialisation_progress() {
            const s = make()
            s.begin()
            answer("/order/selectOrderShow", notice())
            s.observeDeviceInitialization(0)
            compare(s.initProgress, -1)     // the new phones may not be listed yet
            s.observeDeviceInitialization(2)
            compare(s.initProgress, 50)
            s.observeDeviceInitialization(2)
            compare(s.initProgress, 50)
            s.observeDeviceInitialization(1.5)
            s.observeDeviceInitialization(-1)
            compare(s.initSnapshots, 3)
            s.observeDeviceInitialization(4)
            compare(s.initProgress, 1)
            s.observeDeviceInitialization(0)
            compare(s.initProgress, 100)
            verify(!s.initTimer.running)
            compare(Rules.progress(-1, 4, 0, 2), 100)
            compare(Rules.progress(-1, 3, 0.5, 2), -1)
            compare(Rules.progress(-1, 400, 1, 2), 99)
        }

        function test_price_rules() {
            compare(Rules.stored(0.004), 0.004)
            compare(Rules.stored(1.425), 1.43)
            verify(isNaN(Rules.stored(-1)))
            verify(isNaN(Rules.stored(Infinity)))
            compare(Rules.socialAccount([{ price: 2 }]), 2)
            compare(Rules.socialAccount({ listings: [{ price: 1 }], records: [{ price: 5 }] }), 1)
            verify(isNaN(Rules.socialAccount({})))
            compare(Rules.aiPack([{ priceAmount: 300, arrivalPoints: 10 }, { priceAmount: 200, arrivalPoints: 5 }]),
                    { price: 2, points: 5 })
            verify(!Rules.aiGift({ aiCreditPoints: 5, visible: true, aiCreditAvailable: true, expiresAt: 5, serverTime: 6 }).available)
            compare(Rules.aiGift({ aiCreditPoints: -3 }).points, 0)
            compare(Rules.priceText(1.5, "个", true, "低至"), "低至 $1.5/\u200b个")
            compare(Rules.priceText(0.1, "条起", false, "低至"), "$0.1/\u200b条起")
            compare(Rules.priceText(undefined, "个", true, "低至"), "")
        }

        function test_other_editions_never_begin() {
            const s = make({ projectName: "quillphone" })
            s.begin()
            compare(sent.length, 0)
            verify(!s.queryingOrder)
        }

        function test_popup_texts_and_actions() {
            const p = createTemporaryObject(popupComponent, root, {
                phoneCount: 3, phoneInfo: "Japan", initProgress: 40, cloudNumberVisible: true, aigcVisible: true,
                aiGiftAvailable: true, aiGiftPoints: 200, reservedTopHeight: 56,
                prices: { proxy: 1.43, cloudNumber: 2, aigc: 5, points: 300, socialAccount: 3.5 } })
            p.selectedProxy = 2
            p.open()
            tryCompare(p, "opened", true)
            compare(p.selectedProxy, 0)
            compare(findChild(p.contentItem, "purchasePhones").text, "云机: 3台 (Japan)")
            compare(findChild(p.contentItem, "purchaseProgressText").text, "初始化中 40%")
            compare(findChild(p.contentItem, "proxyPrice").text, "低至 $1.43/天")
            compare(p.services.map(s => s.key), ["cloudNumber", "aigc", "socialAccount"])
            compare(p.services[1].badge, "新用户赠200积分")
            compare(p.priceOf("aigc", p.services[1].suffix, false), "$5/\u200b300积分")
            verify(p.width <= 520 && p.height <= 710)
            verify(p.y >= 56)
            p.initProgress = 100
            compare(findChild(p.contentItem, "purchaseProgressText").text, "初始化完成")
            const got = []
            p.selectAndBuy.connect(plan => got.push("buy " + plan))
            p.serviceRequested.connect((menu, path, key) => got.push([menu, path, key].join(" ")))
            p.selectedProxy = 1
            findChild(p.contentItem, "proxyBuy").clicked()
            verify(!p.visible)
            p.open()
            tryCompare(p, "opened", true)
            const rows = findChild(p.contentItem, "purchaseServices")
            rows.itemAt(0).clicked()
            compare(got, ["buy 1", "cloud_number /cloud-number cloudNumber"])
            p.open()
            tryCompare(p, "opened", true)
            root.Window.window.contentItem.grabToImage(r => r.saveToFile(artifactDir + "/purchase-success-popup.png"))
            wait(50)
        }
    }
}
