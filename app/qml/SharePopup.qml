import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FluentUI
import Utils 1.0
import "."

// Shares the live device through a token link (editions other than the main one).
FluPopup {
    id: popup
    objectName: "sharePopup"
    property var device: null
    property string shareToken: ""
    width: 280
    modal: true
    closePolicy: Popup.CloseOnEscape

    readonly property string linkText: shareToken ? AppConfig.webHost + "/screen/share/" + shareToken
                                                  : qsTr("点击开启生成分享链接")
    function equipmentId() { return device && device.equipmentId !== undefined ? String(device.equipmentId) : "" }
    function padCode() { return device && device.padCode ? String(device.padCode) : "" }
    function toast(text) {
        const w = popup.parent ? popup.parent.Window.window : null
        if (w && w.showError) w.showError(text)
    }
    // onOk(reply) for code 200; other codes show msg and the code; a reply that is not JSON changes nothing.
    function request(url, onOk) {
        holder.send(Network.get(url), function (json, error) {
            if (error) return popup.toast(error)
            if (!json) return
            if (json.code !== 200) return popup.toast(String(json.msg || "") + json.code)
            onOk(json)
        })
    }
    function loadShare() {
        request(AppConfig.apiHost + "/padManage/getShareByEquipmentId?equipmentId=" + encodeURIComponent(equipmentId()),
                json => popup.shareToken = json.data && json.data.shareToken ? String(json.data.shareToken) : "")
    }
    function enableShare() {
        request(AppConfig.apiHost + "/padManage/getShareUUID?equipmentId=" + encodeURIComponent(equipmentId())
                + "&padCode=" + encodeURIComponent(padCode()), json => popup.shareToken = json.token ? String(json.token) : "")
    }
    function disableShare() {
        request(AppConfig.apiHost + "/padManage/getDestroyShareUUID?equipmentId=" + encodeURIComponent(equipmentId()),
                json => popup.shareToken = "")
    }
    onAboutToShow: loadShare()
    readonly property alias requests: holder
    DeviceLinkRequest { id: holder }

    contentItem: ColumnLayout {
        spacing: 10
        FluText { Layout.margins: 16; Layout.bottomMargin: 0; text: qsTr("云机分享"); font.pixelSize: 16; font.bold: true }
        Rectangle {
            Layout.fillWidth: true; Layout.leftMargin: 16; Layout.rightMargin: 16; implicitHeight: 38; radius: 4
            color: Qt.lighter(FluTheme.primaryColor, 1.9)
            RowLayout {
                anchors.fill: parent; anchors.leftMargin: 8; anchors.rightMargin: 4
                FluText { objectName: "shareLink"; Layout.fillWidth: true; elide: Text.ElideMiddle
                          text: popup.linkText; color: FluTheme.primaryColor }
                FluTextButton { text: "⧉"; onClicked: {
                    FluTools.clipText(popup.linkText)
                    const w = popup.parent ? popup.parent.Window.window : null
                    if (w && w.showSuccess) w.showSuccess(qsTr("已复制到剪贴板"))
                } }
            }
        }
        Column {
            Layout.leftMargin: 16; Layout.rightMargin: 16; spacing: 2
            FluText { text: qsTr("规则：") }
            FluText { width: 240; wrapMode: Text.Wrap; font.pixelSize: 12
                      text: qsTr("1.开启状态下只要不关闭云机窗囗，可通过链接一直操控云手机。") }
            FluText { width: 240; wrapMode: Text.Wrap; font.pixelSize: 12
                      text: qsTr("2.链接有效时长72小时，超过后会自动关闭分享") }
        }
        RowLayout {
            Layout.margins: 16; Layout.topMargin: 0
            FluText { text: qsTr("分享状态"); Layout.fillWidth: true }
            FluButton { objectName: "shareOff"; text: qsTr("关闭"); highlighted: popup.shareToken === ""
                        onClicked: popup.disableShare() }
            FluButton { objectName: "shareOn"; text: qsTr("开启"); highlighted: popup.shareToken !== ""
                        onClicked: popup.enableShare() }
        }
    }
}
