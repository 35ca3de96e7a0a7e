import QtQuick
import FluentUI
import "."

// The main window's shop and promotion helpers: the purchase-success state and popup,
// the new-user benefits watcher, the check-in and reward popups.
Item {
    id: shop
    visible: false
    property var win
    property int teamId: 0
    property bool cloudNumberVisible: false
    property bool smsVisible: false
    property bool aigcVisible: false
    property bool polling: false
    readonly property alias purchaseState: purchaseState
    readonly property alias purchasePopup: purchasePopup
    readonly property alias benefits: benefits
    readonly property alias checkInPopup: checkInPopup
    readonly property alias rewardLoader: rewardLoader

    function report(eventId, params) { if (typeof ReportHelper !== "undefined") ReportHelper.reportLog(eventId, params) }

    // A purchase came back to the program: watch for the order's notice.
    function beginPurchaseWatch() { purchaseState.begin() }
    function resetPurchase() {
        purchaseState.reset()
        purchasePopup.close()
    }
    function openCheckin(reward) {
        checkInPopup.rewardAmount = reward
        Qt.callLater(() => checkInPopup.open())
    }
    function openReward() { if (rewardLoader.item) rewardLoader.item.open() }

    PurchaseSuccessState {
        id: purchaseState
        objectName: "purchaseSuccessState"
        teamId: shop.teamId
        cloudNumberVisible: shop.cloudNumberVisible
        smsVisible: shop.smsVisible
        aigcVisible: shop.aigcVisible
        onPurchaseReady: if (AppConfig.projectName === "orvocloud") purchasePopup.open()
        onRefreshDevices: shop.win.reqRefreshList(false)
    }
    PurchaseSuccessPopup {
        id: purchasePopup
        parent: shop.win ? shop.win.contentItem : null
        reservedTopHeight: 56
        phoneCount: purchaseState.phoneCount
        phoneInfo: purchaseState.phoneInfo
        initProgress: purchaseState.initProgress
        prices: purchaseState.prices
        aiGiftAvailable: purchaseState.aiGiftAvailable
        aiGiftPoints: purchaseState.aiGiftPoints
        cloudNumberVisible: purchaseState.cloudNumberVisible
        smsVisible: purchaseState.smsVisible
        aigcVisible: purchaseState.aigcVisible
        onOpened: shop.report("pay_success_dialog", { label: "show" })
        onClosed: purchaseState.reset()
        onSelectAndBuy: function (plan) {
            const kind = ["static", "dynamic", "mobile"][plan]
            const path = ["/proxy?buy=true", "/proxy?buy=true&dynamic=true", "/proxy?tab=mobile_proxy"][plan]
            shop.report("pay_success_dialog", { label: "click_proxy_buy", str1: kind })
            shop.win.openPurchaseRecommendation("proxy", path)
        }
        onBindExistingIp: {
            shop.report("pay_success_dialog", { label: "click_proxy_bind" })
            shop.win.openPurchaseRecommendation("proxy", "/proxy")
        }
        onViewPhones: shop.win.showDevicePage()
        onServiceRequested: function (menu, path, service) {
            shop.report("pay_success_dialog", { label: "click_service", str1: service })
            shop.win.openPurchaseRecommendation(menu, path)
        }
    }
    NewUserBenefitsState {
        id: benefits
        objectName: "newUserBenefitsState"
        polling: shop.polling
    }
    CheckInPopup {
        id: checkInPopup
        parent: shop.win ? shop.win.contentItem : null
        onCheckInClicked: {
            Logger.log("用户点击了立即签到")
            shop.report("checkin_popup_click", { label: "confirm" })
            shop.win.leftPage.clearSelection()
            shop.win.openWebPage(AppConfig.webHost + "/check-in")
        }
        onLaterClicked: {
            Logger.log("用户点击了稍后再去")
            shop.report("checkin_popup_click", { label: "later" })
        }
        onCloseClicked: {
            Logger.log("用户点击了关闭")
            shop.report("checkin_popup_click", { label: "close" })
        }
    }
    // The invite reward belongs to the sister edition only.
    Loader {
        id: rewardLoader
        active: AppConfig.projectName === "quillphone"
        sourceComponent: RewardPopup {
            parent: shop.win ? shop.win.contentItem : null
            onClaimClicked: {
                shop.win.leftPage.clearSelection()
                shop.win.openWebPage(AppConfig.webHost + "/share/rank")
            }
        }
    }
}
