import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FluentUI
import "."
import "PurchaseSuccessRules.js" as Rules

// Confirms a payment, follows the new phones' initialisation and recommends services.
Popup {
    id: popup
    objectName: "purchaseSuccessPopup"
    property int phoneCount: 0
    property string phoneInfo: ""
    property int initProgress: -1
    property var prices: ({})
    property bool aiGiftAvailable: false
    property int aiGiftPoints: 0
    property bool cloudNumberVisible: false
    property bool smsVisible: false
    property bool aigcVisible: false
    property int reservedTopHeight: 0
    property int selectedProxy: 0
    property string providerName: "OrvoProxy"
    readonly property var proxyPlans: [
        { title: qsTr("静态ISP住宅"), detail: qsTr("独享固定 IP · 最稳") },
        { title: qsTr("动态住宅IP"), detail: qsTr("按流量轮换 · 更省") },
        { title: qsTr("移动IP"), detail: qsTr("运营商原生 · 更真") }
    ]
    // The rows of "更多业务，按需前往", in order, with what a click hands over.
    readonly property var services: [
        { key: "cloudNumber", shown: cloudNumberVisible, menu: "cloud_number", path: "/cloud-number", name: qsTr("云号码"),
          desc: qsTr("真实手机号注册/绑定各平台账号"), badge: "", suffix: qsTr("个"), lowFrom: true },
        { key: "smsCode", shown: smsVisible, menu: "code_sms", path: "/code-sms", name: qsTr("短信接码"),
          desc: qsTr("主流平台验证码秒级接收，按条计费"), badge: qsTr("热门"), suffix: qsTr("条起"), lowFrom: false },
        { key: "aigc", shown: aigcVisible, menu: "aigc", path: "/aigc/home", name: qsTr("AIGC 套件"),
          desc: qsTr("AI 文案、图像、视频批量生成，内容一站式产出"),
          badge: aiGiftAvailable ? qsTr("新用户赠%1积分").arg(aiGiftPoints) : "",
          suffix: String(prices.points === undefined ? "" : prices.points) + qsTr("积分"), lowFrom: false },
        { key: "socialAccount", shown: true, menu: "social_account", path: "/social-account", name: qsTr("社媒账号"),
          desc: qsTr("TikTok / WhatsApp / Instagram 成品号，开箱即用"), badge: "", suffix: qsTr("个"), lowFrom: true }
    ].filter(s => s.shown)
    signal selectAndBuy(int plan)
    signal bindExistingIp()
    signal viewPhones()
    signal serviceRequested(string menu, string path, string service)

    parent: Overlay.overlay
    modal: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    width: parent ? Math.min(520, parent.width - 32) : 520
    height: parent ? Math.min(710, parent.height - reservedTopHeight - 48) : 710
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? reservedTopHeight + Math.round((parent.height - reservedTopHeight - height) / 2) : 0
    background: Rectangle { radius: 12; color: "white" }
    Overlay.modal: Rectangle { color: "#66000000" }

    onAboutToShow: {
        selectedProxy = 0
        scroller.contentY = 0
    }
    function priceOf(key, suffix, lowFrom) { return Rules.priceText(prices[key], suffix, lowFrom, qsTr("低至")) }
    function progressText() {
        if (initProgress >= 100) return qsTr("初始化完成")
        return qsTr("初始化中") + (initProgress >= 0 ? " " + initProgress + "%" : "")
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        anchors.margins: 24
        contentHeight: body.implicitHeight
        clip: true
        ColumnLayout {
            id: body
            width: scroller.width
            spacing: 14
            FluText {
                Layout.alignment: Qt.AlignHCenter
                text: "\u2714"
                font.pixelSize: 36
                color: "#22C55E"
            }
            FluText {
                objectName: "purchaseTitle"
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("支付成功")
                font.pixelSize: 20
                font.bold: true
            }
            FluText {
                objectName: "purchasePhones"
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("云机: %1台 (%2)").arg(popup.phoneCount).arg(popup.phoneInfo)
                color: "#6B7280"
            }
            FluText {
                objectName: "purchaseProgressText"
                text: popup.progressText()
                color: popup.initProgress >= 100 ? "#22C55E" : "#374151"
            }
            PurchaseProgressBar {
                objectName: "purchaseProgressBar"
                Layout.fillWidth: true
                progress: popup.initProgress
            }
            PurchaseProxyCard {
                Layout.fillWidth: true
                host: popup
            }
            FluText { text: qsTr("更多业务，按需前往"); font.pixelSize: 15; font.bold: true }
            FluText { text: qsTr("点击跳转对应业务"); color: "#9CA3AF"; font.pixelSize: 12 }
            Repeater {
                objectName: "purchaseServices"
                model: popup.services
                delegate: PurchaseServiceRow {
                    Layout.fillWidth: true
                    service: modelData
                    priceText: popup.priceOf(modelData.key, modelData.suffix, modelData.lowFrom)
                    badgeBlue: modelData.key === "aigc"
                    onClicked: {
                        popup.close()
                        popup.serviceRequested(modelData.menu, modelData.path, modelData.key)
                    }
                }
            }
        }
    }
    FluIconButton {
        objectName: "purchaseClose"
        Accessible.name: qsTr("关闭")
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 8
        iconText: "\u2715"
        onClicked: popup.close()
    }
}
