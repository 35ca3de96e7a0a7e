import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FluentUI
import Utils 1.0
import "."

// The invite reward of the sister edition: how many hours are left to claim it.
Popup {
    id: popup
    objectName: "rewardPopup"
    property real remainingHours: 2
    signal claimClicked()
    // Replaced in tests.
    property var transport: function (callable) {
        Network.get(AppConfig.apiHost + "/configure/getSystemConfig")
            .addQuery("configKey", "agent_invite_reward_duration").bind(popup).go(callable)
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 320
    height: 480
    modal: true
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    Overlay.modal: Rectangle { color: "#99000000" }
    background: Rectangle { radius: 16; color: "#14161F" }

    Component.onCompleted: transport(callable)

    // "1.5", "2": whole hours without decimals, otherwise one.
    function hoursText(hours) { return Math.round(hours) === hours ? String(hours) : hours.toFixed(1) }
    function applyReply(body) {
        let minutes = NaN
        try {
            const reply = JSON.parse(body)
            const text = reply && reply.code === 200 && reply.data ? String(reply.data.configValue).trim() : ""
            if (/^-?\d+$/.test(text)) minutes = Number(text)
        } catch (e) {
            minutes = NaN
        }
        if (isNaN(minutes)) return Logger.log("[RewardPopup] rewardDuration unreadable:", body)
        remainingHours = minutes / 60
        Logger.log("[RewardPopup] rewardDuration loaded:", minutes)
    }

    NetworkCallable {
        id: callable
        onSuccess: result => popup.applyReply(result)
        onError: (status, errorString) => Logger.log("[RewardPopup] rewardDuration failed:", status, errorString)
    }

    FluText {
        objectName: "rewardClose"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 14
        text: "✕"
        color: "#9CA3AF"
        font.pixelSize: 16
        MouseArea { anchors.fill: parent; anchors.margins: -6; cursorShape: Qt.PointingHandCursor; onClicked: popup.close() }
    }
    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        anchors.topMargin: 44
        spacing: 16
        // A phone over light waves.
        Item {
            Layout.alignment: Qt.AlignHCenter
            width: 180
            height: 200
            Repeater {
                model: 3
                Rectangle {
                    anchors.centerIn: parent
                    width: 110 + index * 35
                    height: width
                    radius: width / 2
                    color: "transparent"
                    border.color: Qt.rgba(0.4, 0.6, 1, 0.35 - index * 0.1)
                    border.width: 2
                }
            }
            Rectangle {
                anchors.centerIn: parent
                width: 76
                height: 140
                radius: 12
                color: "#1F2937"
                border.color: "#60A5FA"
                border.width: 2
                Rectangle { anchors.fill: parent; anchors.margins: 6; radius: 8; color: "#2563EB"; opacity: 0.6 }
            }
        }
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: pill.implicitWidth + 28
            implicitHeight: 28
            radius: 14
            color: "#1F2937"
            RowLayout {
                id: pill
                anchors.centerIn: parent
                spacing: 6
                Rectangle { width: 8; height: 8; radius: 4; color: "#22C55E" }
                FluText { text: qsTr("正在初始化..."); color: "#D1D5DB"; font.pixelSize: 12 }
            }
        }
        FluText {
            objectName: "rewardHours"
            Layout.alignment: Qt.AlignHCenter
            textFormat: Text.RichText
            color: "white"
            font.pixelSize: 15
            text: qsTr("你还有") + " <span style=\"color:#F5C542; font-size:22px; font-weight:bold\">"
                  + popup.hoursText(popup.remainingHours) + "</span> " + qsTr("小时") + " " + qsTr("可领取")
        }
        Item { Layout.fillHeight: true }
        FluFilledButton {
            objectName: "rewardClaim"
            Layout.fillWidth: true
            text: qsTr("立即领取") + " ▶"
            onClicked: { popup.claimClicked(); popup.close() }
        }
    }
}
