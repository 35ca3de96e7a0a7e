import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FluentUI
import Utils 1.0
import "."

// Hands the control of the device to a mobile phone through a QR code of a relay link.
FluPopup {
    id: popup
    objectName: "relayPopup"
    property var device: null
    property string relayUrl: ""
    property string errorText: ""
    readonly property bool generating: holder.busy
    signal generated(string padCode)
    width: 300
    closePolicy: Popup.CloseOnEscape

    function padCode() { return device && device.padCode ? String(device.padCode) : "" }
    function generate() {
        relayUrl = ""
        errorText = ""
        const code = padCode()
        if (!code) {
            errorText = qsTr("生成接力链接失败")
            return
        }
        const id = device.equipmentId === undefined ? "" : String(device.equipmentId)
        const url = AppConfig.apiHost + "/padManage/relayGenerate?equipmentId=" + encodeURIComponent(id)
                    + "&padCode=" + encodeURIComponent(code)
        holder.send(Network.postJson(url), function (json, error) {
            if (code !== popup.padCode()) return
            if (!json) {
                popup.errorText = error || qsTr("生成接力链接失败")
                return
            }
            const token = json.token || (json.data && json.data.token) || ""
            if (json.code !== 200 || !token) {
                popup.errorText = error || (json.code !== 200 && json.msg) || qsTr("生成接力链接失败")
                return
            }
            popup.relayUrl = AppConfig.webHost + "/screen/relay/" + encodeURIComponent(token)
            popup.generated(code)
        })
    }
    onAboutToShow: generate()
    onClosed: {
        holder.reset()
        relayUrl = ""
    }
    readonly property alias requests: holder
    DeviceLinkRequest { id: holder }

    contentItem: ColumnLayout {
        spacing: 12
        RowLayout {
            Layout.fillWidth: true; Layout.margins: 16; Layout.bottomMargin: 0
            FluText { text: qsTr("接力"); font.pixelSize: 16; font.bold: true; Layout.fillWidth: true }
            FluTextButton { text: "✕"; onClicked: popup.close() }
        }
        FluText { Layout.fillWidth: true; Layout.leftMargin: 16; Layout.rightMargin: 16; wrapMode: Text.Wrap
                  text: qsTr("用手机扫描下方二维码，即可在手机上接力操控本云机") }
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            width: 200; height: 200; radius: 6; color: "white"
            FluQRCode { objectName: "relayQr"; anchors.centerIn: parent; visible: popup.relayUrl !== ""; size: 180
                        text: popup.relayUrl; color: "black"; bgColor: "white" }
            FluText { anchors.centerIn: parent; visible: popup.relayUrl === "" && popup.generating
                      text: qsTr("正在生成接力二维码…"); color: "#999999" }
        }
        FluText { visible: popup.errorText !== ""; Layout.alignment: Qt.AlignHCenter; text: popup.errorText
                  color: "#f56c6c" }
        FluButton { visible: popup.errorText !== ""; Layout.alignment: Qt.AlignHCenter; text: qsTr("Retry")
                    onClicked: popup.generate() }
        FluText { Layout.fillWidth: true; Layout.margins: 16; Layout.topMargin: 0; wrapMode: Text.Wrap
                  font.pixelSize: 12; color: "#999999"; text: qsTr("链接有效时长2小时，超过后会自动关闭接力。") }
    }
}
