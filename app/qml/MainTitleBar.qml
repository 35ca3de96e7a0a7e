import QtQuick
import QtQuick.Controls
import QtQuick.Window
import FluentUI
import "ActivityModel.js" as ActivityModel
import "MainWindowRules.js" as Rules

// The main window's own title bar: team selector, security banner, banners,
// language, messages, account menu and the window buttons.
Rectangle {
    id: bar
    property var win
    property alias teamManager: team
    property alias accountMenu: account
    property alias languageMenu: language
    readonly property bool themed: ThemeConfig.isThemeActive
    readonly property color textColor: themed && ThemeConfig.topHeaderTextColor !== "" ? ThemeConfig.topHeaderTextColor
                                                                                     : FluTheme.dark ? "white" : "black"
    readonly property bool bannerVisible: Rules.securityBannerVisible(AppConfig.projectName, win.twoFactorAuthEnabled,
                                                                      win.twoFactorAuthBound, win.twoFactorAuthReminder)
    signal closeClicked()

    height: 56
    color: themed ? "transparent" : (FluTheme.dark ? "#202020" : "white")

    Image {
        anchors.fill: parent
        visible: bar.themed && ThemeConfig.topHeaderBgImg !== ""
        source: visible ? ThemeConfig.topHeaderBgImg : ""
        fillMode: Image.PreserveAspectCrop
        onStatusChanged: {
            if (status === Image.Ready) Logger.log("[MainWindow] 顶部背景已加载", source)
            else if (status === Image.Error) Logger.log("[MainWindow] 顶部背景加载失败", source)
        }
    }
    DragHandler {
        target: null
        onActiveChanged: if (active) bar.win.startSystemMove()
    }
    TapHandler {
        onDoubleTapped: bar.win.visibility === Window.Maximized ? bar.win.showNormal() : bar.win.showMaximized()
    }

    TeamManager {
        id: team
        objectName: "teamManager"
        visible: AppConfig.projectName === "orvocloud" || AppConfig.projectName === "quillphone"
        width: 160; height: 30
        anchors { left: parent.left; leftMargin: 10; verticalCenter: parent.verticalCenter }
        textColor: bar.textColor
    }

    Rectangle {
        id: securityBanner
        objectName: "securityBanner"
        visible: bar.bannerVisible
        x: AppConfig.projectName === "orvocloud" ? 180 : 20
        anchors.verticalCenter: parent.verticalCenter
        // As wide as the whole message needs, as far as the room before the right-hand row allows.
        width: Math.max(0, Math.min(message.implicitWidth + bind.implicitWidth + dismiss.implicitWidth + 24 + 32,
                                    right.x - x - 40))
        // A message longer than the room (other languages) takes a second line rather than an ellipsis.
        height: Math.max(32, message.implicitHeight + 8)
        radius: 16
        color: Qt.rgba(0, 0, 0, 0.6)
        Row {
            anchors { fill: parent; leftMargin: 16; rightMargin: 16 }
            spacing: 12
            FluText {
                id: message
                width: parent.width - bind.width - dismiss.width - 24
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("为保障账号安全，建议在【设置】中开启身份验证器，异常登录可进行身份验证。")
                color: "#FF8C00"
                font.pixelSize: 13
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 2
                lineHeight: 0.9
            }
            FluText {
                id: bind
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("去绑定"); color: "#4A9EFF"; font.pixelSize: 13
                TapHandler { onTapped: bar.win.openSettingsPage() }
            }
            FluText {
                id: dismiss
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("不再提醒"); color: "#4A9EFF"; font.pixelSize: 13
                TapHandler { onTapped: bar.win.setTwoFactorReminder(false) }
            }
        }
    }

    Row {
        id: right
        anchors { right: parent.right; rightMargin: 20; verticalCenter: parent.verticalCenter }
        spacing: 12

        FluCarousel {
            id: banners
            // Banners without a picture would only leave a blank 300 px that the security banner needs.
            readonly property var shown: ActivityModel.bannerItems(bar.win.activeBannerList)
                                         .filter(b => Rules.bannerImage(b, String(SettingsHelper.getLanguage())) !== "")
            visible: shown.length > 0
            width: 300; height: 40
            showIndicator: false
            loopTime: 4000
            model: shown
            delegate: Component {
                Image {
                    readonly property var banner: parent ? parent.modelData : null
                    fillMode: Image.PreserveAspectCrop
                    source: banner ? Rules.bannerImage(banner, TranslateHelper.current) : ""
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: {
                            Logger.log("banner click", parent.banner.targetUrl)
                            FluEventBus.post("activityEvent", parent.banner)
                            ReportHelper.reportLog("banner_nav_click", { label: parent.banner.bannerName })
                        }
                    }
                }
            }
        }
        MultiLanguage {
            id: language
            width: 100; height: 24
            anchors.verticalCenter: parent.verticalCenter
            languageId: TranslateHelper.current
            themeTextColor: bar.textColor
            onMenuSelected: function (code) { bar.win.askLanguage(code) }
        }
        FluIconButton {
            anchors.verticalCenter: parent.verticalCenter
            iconText: "\u2709"
            iconColor: bar.textColor
            onClicked: bar.win.openMessages()
        }
        SwitchAccountPopup {
            id: account
            anchors.verticalCenter: parent.verticalCenter
            onSwitchAccount: function (model) { bar.win.accountActions.askSwitchAccount(model) }
            onDeleteAccount: function (address) { bar.win.accountActions.askDeleteAccount(address) }
            onMenuItemClicked: function (name) { bar.win.accountActions.accountMenuItem(name) }
        }
        Rectangle { width: 1; height: 20; color: ThemeUI.primaryColor; anchors.verticalCenter: parent.verticalCenter }
        FluIconButton {
            objectName: "minimizeButton"
            width: 24; height: 24
            anchors.verticalCenter: parent.verticalCenter
            iconText: "\u2013"; iconColor: bar.textColor
            onClicked: bar.win.showMinimized()
        }
        FluIconButton {
            objectName: "maximizeButton"
            width: 24; height: 24
            anchors.verticalCenter: parent.verticalCenter
            iconText: bar.win.visibility === Window.Maximized ? "\u2750" : "\u25A1"
            iconColor: bar.textColor
            onClicked: bar.win.visibility === Window.Maximized ? bar.win.showNormal() : bar.win.showMaximized()
        }
        FluIconButton {
            objectName: "closeButton"
            width: 24; height: 24
            anchors.verticalCenter: parent.verticalCenter
            iconText: "\u2715"; iconColor: bar.textColor
            onClicked: bar.closeClicked()
        }
    }
}
