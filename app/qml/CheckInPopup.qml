import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FluentUI

// The daily check-in invitation.
Popup {
    id: popup
    objectName: "checkInPopup"
    property int rewardAmount: 0
    property string rewardTitle: qsTr("签到有礼")
    property string rewardSubtitle: qsTr("今日签到可领取")
    signal checkInClicked()
    signal laterClicked()
    signal closeClicked()

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 340
    height: 360
    modal: true
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    Overlay.modal: Rectangle { color: "#66000000" }
    background: Rectangle {
        radius: 16
        gradient: Gradient {
            GradientStop { position: 0; color: "#FFF4D6" }
            GradientStop { position: 0.45; color: "#FFFFFF" }
        }
    }

    Rectangle {
        objectName: "checkInClose"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
        width: 26
        height: 26
        radius: 13
        color: "#33000000"
        FluText { anchors.centerIn: parent; text: "✕"; color: "white" }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: { popup.closeClicked(); popup.close() }
        }
    }
    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        anchors.topMargin: 30
        spacing: 10
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 14
            FluText { text: "✦"; color: "#F5B700"; font.pixelSize: 20 }
            // A calendar page.
            Rectangle {
                width: 64
                height: 64
                radius: 10
                color: "white"
                border.color: "#F5B700"
                border.width: 2
                Rectangle { width: parent.width; height: 18; radius: 8; color: "#F5B700" }
                FluText {
                    anchors.centerIn: parent
                    anchors.verticalCenterOffset: 8
                    text: String(new Date().getDate())
                    font.pixelSize: 22
                    font.bold: true
                    color: "#B7791F"
                }
            }
            FluText { text: "✦"; color: "#F5B700"; font.pixelSize: 20 }
        }
        FluText { Layout.alignment: Qt.AlignHCenter; text: popup.rewardTitle; font.pixelSize: 20; font.bold: true }
        FluText { Layout.alignment: Qt.AlignHCenter; text: popup.rewardSubtitle; color: "#6B7280" }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 6
            // A diamond.
            Rectangle { width: 16; height: 16; rotation: 45; color: "#3B82F6"; radius: 2 }
            FluText {
                objectName: "checkInReward"
                text: String(popup.rewardAmount)
                font.pixelSize: 26
                font.bold: true
                color: "#2563EB"
            }
        }
        Item { Layout.fillHeight: true }
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            FluButton {
                objectName: "checkInLater"
                Layout.fillWidth: true
                text: qsTr("稍后再去")
                onClicked: { popup.laterClicked(); popup.close() }
            }
            FluFilledButton {
                objectName: "checkInNow"
                Layout.fillWidth: true
                text: qsTr("立即签到")
                onClicked: { popup.checkInClicked(); popup.close() }
            }
        }
    }
}
