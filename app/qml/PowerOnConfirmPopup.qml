import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FluentUI
import Utils 1.0
import "."

// Powers metered devices on again; the service may answer that today's spending cap is reached.
FluPopup {
    id: popup
    objectName: "powerOnPopup"
    property var mainWin: null
    property var pads: []
    property bool submitting: false
    signal finished()
    signal dailyCapReached()
    width: 440
    closePolicy: Popup.CloseOnEscape

    function show(padList) {
        pads = padList || []
        submitting = false
        open()
    }
    function toast(text, ok) {
        if (!mainWin) return
        if (ok) mainWin.showSuccess(text)
        else mainWin.showError(text)
    }
    function submit() {
        if (submitting || pads.length === 0) return
        const codes = pads.map(p => p && p.padCode ? String(p.padCode) : "").filter(c => c !== "")
        if (codes.length === 0) return
        submitting = true
        Network.postJson(AppConfig.apiHost + "/order/timingPadOn").addList("padCodes", codes)
            .setRetry(1).bind(popup).go(callable)
    }
    NetworkCallable {
        id: callable
        onError: (status, errorString, result) => {
            popup.submitting = false
            console.log("[PowerOnConfirmPopup] failed:", status, errorString)
            popup.toast(errorString || qsTr("请求失败"), false)
        }
        onSuccess: result => {
            popup.submitting = false
            let reply = {}
            try { reply = JSON.parse(result) || {} } catch (e) { reply = {} }
            if (reply.code !== 200) return popup.toast(reply.msg || qsTr("请求失败"), false)
            popup.close()
            popup.finished()
            if (reply.data === true) popup.dailyCapReached()
            else popup.toast(qsTr("开机中，请稍等……"), true)
        }
    }

    contentItem: ColumnLayout {
        spacing: 0
        RowLayout {
            Layout.fillWidth: true; Layout.preferredHeight: 54; Layout.leftMargin: 20; Layout.rightMargin: 12
            FluText { text: "▶"; color: "#10b981"; font.pixelSize: 16 }
            FluText { text: qsTr("确认开机"); font.pixelSize: 17; font.bold: true; color: "#141619"; Layout.fillWidth: true }
            FluTextButton { text: "✕"; enabled: !popup.submitting; onClicked: popup.close() }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: "#ebeef2" }
        Rectangle {
            Layout.fillWidth: true; Layout.margins: 20; implicitHeight: 88
            radius: 12; color: "#f4fcfa"; border.color: "#9de5d2"
            RowLayout {
                anchors.fill: parent; anchors.margins: 14; spacing: 12
                Rectangle { width: 40; height: 40; radius: 8; color: "#10b981"
                            FluText { anchors.centerIn: parent; text: "▶"; color: "white" } }
                Column {
                    Layout.fillWidth: true; spacing: 4
                    FluText { text: qsTr("已选择 %1 台设备").arg(popup.pads.length); font.pixelSize: 16; font.bold: true }
                    FluText { width: parent.width; wrapMode: Text.Wrap; color: "#68758b"
                              text: qsTr("确认后将还原本机环境并开始计费，请确保余额充足。") }
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true; Layout.preferredHeight: 64; Layout.rightMargin: 20
            Item { Layout.fillWidth: true }
            FluButton { text: qsTr("取消"); implicitWidth: 100; implicitHeight: 34; enabled: !popup.submitting
                        onClicked: popup.close() }
            FluFilledButton { objectName: "powerOnSubmit"; text: qsTr("确认开机"); implicitWidth: 100; implicitHeight: 34
                              enabled: !popup.submitting; onClicked: popup.submit() }
        }
    }
}
