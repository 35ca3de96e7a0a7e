import QtQuick
import FluentUI
import "."

// One device in the side panel's lists and trees. The tree form has a check box and
// highlights when selected; the list form only opens the context menu.
Rectangle {
    id: card
    // The delegate's model object (device roles).
    property var device: ({})
    property bool treeForm: false
    property bool eventSync: false
    property int timeTick: 0
    signal toggleSelected()
    signal checkToggled(bool checked)
    signal contextMenuRequested()
    // Renew pages: route of the web page and its query, in order.
    signal renewRequested(string path, var query)

    height: 58
    radius: 8
    border.color: "#e0e0e0"
    color: treeForm && device.selected ? "#e0e0e0" : FluTheme.surface

    readonly property string supplierType: String(device.supplierType === undefined ? "" : device.supplierType)
    readonly property bool monthly: AppUtils.isMonthlyDevice(device.supplierType)
    readonly property bool showRenew: AppConfig.channel !== "tarncloud" && monthly
        && AppUtils.isLessThan3Days(device.signExpirationTimeTamp)
    readonly property var timeInfo: {
        timeTick
        if (Number(device.status) === 2) return { color: "red", text: qsTr("已关机") }
        if (supplierType === "6") {
            if (!device.startupTime) {
                console.warn("startupTime missing", device.padCode)
                return { color: "blue", text: qsTr("初始化中") }
            }
            return { color: "blue", text: AppUtils.formatStartupTime(device.startupTime) }
        }
        const expiry = device.signExpirationTimeTamp
        if (!expiry) return { color: "green", text: qsTr("初始化中") }
        return { color: AppUtils.isLessThan3Days(expiry) ? "red" : "green", text: AppUtils.formatRemainingTime(expiry) }
    }

    function renew() {
        if (eventSync) return
        if (supplierType === "5") {
            renewRequested("/buy", [["tab", 2], ["equipmentId", device.equipmentId], ["configId", device.configId],
                                    ["goodsId", device.goodId], ["parameter", ""]])
        } else if (supplierType === "9") {
            renewRequested("/box/renew-slot", [["padCode", device.padCode]])
        }
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: mouse => {
            if (mouse.button === Qt.RightButton) card.contextMenuRequested()
            else if (card.treeForm) card.toggleSelected()
        }
    }

    Row {
        anchors { fill: parent; leftMargin: 8; rightMargin: 8 }
        spacing: 6
        // Made only where it shows: the lists build a card for every row coming into sight.
        Loader {
            active: card.treeForm
            width: active ? 20 : 0
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: FluCheckBox {
                // Not self-toggling, so the binding to the model stays.
                checkable: false
                checked: !!card.device.checked
                onClicked: card.checkToggled(!checked)
            }
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - (card.treeForm ? 26 : 0)
            spacing: 6
            Row {
                spacing: 4
                width: parent.width
                DeviceModelBadge {
                    anchors.verticalCenter: parent.verticalCenter
                    displayName: card.device.displayName
                    configName: card.device.configName
                    availableWidth: card.treeForm ? 90 : 100
                    badgeHeight: 18
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(20, parent.width - 90 - (authPill.visible ? 48 : 0) - (renew.active ? 56 : 0) - 12)
                    objectName: "cardName_" + (card.device.padCode || "")
                    text: card.device.padName || ""
                    font.pixelSize: 12
                    elide: Text.ElideRight
                    color: card.device.color ? card.device.color : FluTheme.textPrimary
                }
                Rectangle {
                    id: authPill
                    visible: Number(card.device.authorizedUserId || 0) !== 0
                    anchors.verticalCenter: parent.verticalCenter
                    width: pillText.implicitWidth + 10; height: 18; radius: 12
                    color: "transparent"; border.color: FluTheme.primaryColor
                    Text { id: pillText; anchors.centerIn: parent; text: qsTr("授权中"); font.pixelSize: 10
                           color: FluTheme.primaryColor }
                }
                Loader {
                    id: renew
                    active: card.showRenew
                    anchors.verticalCenter: parent.verticalCenter
                    sourceComponent: TextButton {
                        width: 52; height: 24; borderRadius: 12
                        text: qsTr("续费")
                        backgroundColor: FluTheme.primaryColor
                        borderColor: FluTheme.primaryColor
                        onClicked: card.renew()
                    }
                }
            }
            Row {
                spacing: 6
                Text { text: card.device.padCode || ""; font.pixelSize: 12; color: "#888" }
                Rectangle { width: 8; height: 8; radius: 4; color: card.timeInfo.color
                            anchors.verticalCenter: parent.verticalCenter }
                Text {
                    width: card.treeForm ? 70 : 100
                    text: card.timeInfo.text
                    font.pixelSize: 12
                    color: card.timeInfo.color
                    elide: Text.ElideRight
                }
            }
        }
    }
}
