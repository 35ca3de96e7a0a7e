import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtMultimedia
import FluentUI
import Utils 1.0
import "."

// Shown instead of the device list while the account has no phone: two looping videos
// (scenes, quick start) and the way to the shop.
Item {
    id: view
    objectName: "promoVideoView"
    property bool deviceListEmpty: false
    property int guideTabIndex: 0
    property string sceneVideoUrl: ""
    property string quickStartVideoUrl: AppConfig.wwwHost + "/static/video/quick-start.mp4"
    property bool videoUrlRequested: false
    property var focusedPlayer: scenePlayer
    readonly property var players: [scenePlayer, quickStartPlayer]
    readonly property alias scenePlayer: scenePlayer
    readonly property alias quickStartPlayer: quickStartPlayer
    signal purchaseClicked()
    // Replaced in tests.
    property var transport: function (callable) {
        Network.get(AppConfig.apiHost + "/newUserGuide/getNewUserGuideConfig_V2").bind(view).go(callable)
    }

    function urlOf(index) { return index === 0 ? sceneVideoUrl : quickStartVideoUrl }
    function stopAll() { scenePlayer.stop(); quickStartPlayer.stop() }
    // Stops both, focuses the current tab's player and starts it on the next turn if still wanted.
    function synchronise() {
        stopAll()
        focusedPlayer = players[guideTabIndex]
        startCurrentLater()
    }
    function startCurrentLater() {
        const tab = guideTabIndex
        if (!deviceListEmpty || urlOf(tab) === "") return
        Qt.callLater(function () {
            if (view.deviceListEmpty && view.guideTabIndex === tab && view.urlOf(tab) !== "") view.players[tab].play()
        })
    }
    function applyReply(body) {
        let reply = null
        try { reply = JSON.parse(body) } catch (e) { reply = null }
        if (!reply || reply.code !== 200 || !reply.data) return Logger.log("[PromoVideoView] guide config unreadable:", body)
        const d = reply.data
        const first = list => Array.isArray(list) && list.length > 0 ? String(list[0]) : ""
        sceneVideoUrl = d.videoUrl ? String(d.videoUrl) : first(d.videoUrls)
        const quick = d.quickStartVideoUrl ? String(d.quickStartVideoUrl) : first(d.quickStartVideoUrls)
        if (quick !== "") quickStartVideoUrl = quick
        Qt.callLater(synchronise)
    }
    function requestUrls() {
        videoUrlRequested = true
        transport(callable)
    }

    onDeviceListEmptyChanged: {
        if (!deviceListEmpty) return stopAll()
        if (!videoUrlRequested) requestUrls()
        else synchronise()
        Qt.callLater(synchronise)
    }
    onSceneVideoUrlChanged: if (deviceListEmpty) synchronise()
    onQuickStartVideoUrlChanged: if (deviceListEmpty) synchronise()
    onGuideTabIndexChanged: tabDelay.restart()

    NetworkCallable {
        id: callable
        onSuccess: result => view.applyReply(result)
        onError: (status, errorString) => Logger.log("[PromoVideoView] guide config failed:", status, errorString)
    }
    Timer {
        id: tabDelay
        interval: 60
        onTriggered: {
            view.players[1 - view.guideTabIndex].pause()
            view.focusedPlayer = view.players[view.guideTabIndex]
            view.startCurrentLater()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16
        PromoTabs {
            Layout.alignment: Qt.AlignHCenter
            currentIndex: view.guideTabIndex
            onTabChosen: function (index) { view.guideTabIndex = index }
        }
        FluText {
            objectName: "promoHeading"
            Layout.alignment: Qt.AlignHCenter
            text: view.guideTabIndex === 0 ? qsTr("超高游戏挂机体验") : qsTr("随时随地远程操控你的云手机")
            font.pixelSize: 22
            font.bold: true
        }
        Rectangle {
            id: videoArea
            Layout.fillWidth: true
            Layout.preferredHeight: 400
            radius: 12
            color: "black"
            clip: true
            PromoPlayer {
                id: scenePlayer
                anchors.fill: parent
                objectName: "scenePlayer"
                source: view.sceneVideoUrl
                current: view.guideTabIndex === 0
                listEmpty: view.deviceListEmpty
            }
            PromoPlayer {
                id: quickStartPlayer
                anchors.fill: parent
                objectName: "quickStartPlayer"
                source: view.quickStartVideoUrl
                current: view.guideTabIndex === 1
                listEmpty: view.deviceListEmpty
            }
            PromoVideoControls {
                anchors.fill: parent
                player: view.focusedPlayer
            }
        }
        PromoTiles {
            Layout.fillWidth: true
            quickStart: view.guideTabIndex === 1
        }
        Item { Layout.fillHeight: true }
        FluFilledButton {
            objectName: "promoPurchase"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 240
            text: qsTr("立即购买云机")
            onClicked: view.purchaseClicked()
        }
    }
}
