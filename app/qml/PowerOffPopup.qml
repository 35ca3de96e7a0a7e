import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FluentUI
import Utils 1.0
import "."

// Powers off metered devices, keeping their environment (billed after 7 days) or releasing it.
FluPopup {
    id: popup
    objectName: "powerOffPopup"
    property var mainWin: null
    property var pads: []
    property bool retainEnvironment: true
    property bool submitting: false
    signal finished()
    width: 480
    closePolicy: Popup.CloseOnEscape

    function show(padList) {
        pads = padList || []
        retainEnvironment = true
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
        const builder = retainEnvironment
            ? Network.postJson(AppConfig.apiHost + "/order/timingPadOff").addList("padCodes", codes).add("retainEnvironment", true)
            : Network.postJson(AppConfig.apiHost + "/order/timingPadDel").addList("padCodes", codes)
        builder.setRetry(1).bind(popup).go(callable)
    }
    NetworkCallable {
        id: callable
        onError: (status, errorString, result) => {
            popup.submitting = false
            console.log("[PowerOffPopup] failed:", status, errorString)
            popup.toast(errorString || qsTr("请求失败"), false)
        }
        onSuccess: result => {
            popup.submitting = false
            let reply = {}
            try { reply = JSON.parse(result) || {} } catch (e) { reply = {} }
            if (reply.code !== 200) return popup.toast(reply.msg || qsTr("请求失败"), false)
            popup.toast(popup.retainEnvironment ? qsTr("关机成功，已停止计费。7天内未再次使用，设备将自动删除。")
                                                : qsTr("操作成功"), true)
            popup.close()
            popup.finished()
        }
    }

    contentItem: ColumnLayout {
        spacing: 0
        RowLayout {
            Layout.fillWidth: true; Layout.preferredHeight: 54; Layout.leftMargin: 20; Layout.rightMargin: 12
            FluText { text: "⏻"; color: "#f59e0b"; font.pixelSize: 18 }
            FluText { text: qsTr("关机确认"); font.pixelSize: 17; font.bold: true; color: "#141619"; Layout.fillWidth: true }
            FluTextButton { text: "✕"; enabled: !popup.submitting; onClicked: popup.close() }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: "#ebeef2" }
        RowLayout {
            Layout.margins: 20
            FluText { text: qsTr("请选择关机后环境处理方式："); font.pixelSize: 14; color: "#3f4d63"; Layout.fillWidth: true }
            Rectangle {
                radius: 10; color: "#f2f4f7"; implicitWidth: pill.implicitWidth + 16; implicitHeight: 22
                FluText { id: pill; anchors.centerIn: parent; text: qsTr("已选择 %1 台设备").arg(popup.pads.length)
                          font.pixelSize: 12; color: "#667085" }
            }
        }
        Repeater {
            model: [
                { keep: true, title: qsTr("保留环境（免费7天）"), accent: "#10b981", border: "#9de5d2", bg: "#f4fcfa",
                  text: qsTr("环境完整保存，7天后按0.2美元/周计费；余额不足时自动释放，数据无法恢复。") },
                { keep: false, title: qsTr("无需保留，立即释放"), accent: "#f04444", border: "#ffb2b2", bg: "#fff7f7",
                  text: qsTr("关机将销毁全部环境数据，不可找回。") }
            ]
            Rectangle {
                objectName: modelData.keep ? "keepOption" : "releaseOption"
                readonly property bool chosen: popup.retainEnvironment === modelData.keep
                Layout.fillWidth: true; Layout.leftMargin: 20; Layout.rightMargin: 20; Layout.bottomMargin: 10
                implicitHeight: optionText.implicitHeight + 28
                radius: 12; color: modelData.bg
                border.color: chosen ? modelData.accent : modelData.border
                opacity: popup.submitting ? 0.65 : 1
                Column {
                    id: optionText
                    x: 14; y: 14; width: parent.width - 56; spacing: 4
                    FluText { text: modelData.title; font.pixelSize: 15; font.bold: true }
                    FluText { width: parent.width; text: modelData.text; font.pixelSize: 13; color: "#68758b"
                              wrapMode: Text.Wrap; lineHeight: 20; lineHeightMode: Text.FixedHeight }
                }
                Rectangle { x: parent.width - 30; y: 14; width: 16; height: 16; radius: 8
                            border.color: modelData.accent; color: parent.chosen ? modelData.accent : "transparent" }
                MouseArea { anchors.fill: parent; enabled: !popup.submitting
                            onClicked: popup.retainEnvironment = modelData.keep }
            }
        }
        Rectangle {
            visible: !popup.retainEnvironment
            Layout.fillWidth: true; Layout.leftMargin: 20; Layout.rightMargin: 20; Layout.preferredHeight: 42
            radius: 8; color: "#fffbed"; border.color: "#ffd76b"
            FluText { x: 12; anchors.verticalCenter: parent.verticalCenter; color: "#b85a00"
                      text: "⚠ " + qsTr("环境释放后，所有文件与配置将永久清除！") }
        }
        RowLayout {
            Layout.fillWidth: true; Layout.preferredHeight: 64; Layout.rightMargin: 20
            Item { Layout.fillWidth: true }
            FluButton { text: qsTr("取消"); implicitWidth: 100; implicitHeight: 34; enabled: !popup.submitting
                        onClicked: popup.close() }
            FluFilledButton {
                objectName: "powerOffSubmit"
                text: popup.retainEnvironment ? qsTr("保留环境") : qsTr("无需保留")
                implicitWidth: 100; implicitHeight: 34; enabled: !popup.submitting
                onClicked: popup.submit()
            }
        }
    }
}
