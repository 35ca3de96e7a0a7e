import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FluentUI

// The proxy recommendation of the purchase-success popup: price, plans and the buy links.
ColumnLayout {
    id: card
    property var host
    spacing: 10

    FluText { text: qsTr("代理IP能为您做什么？"); font.pixelSize: 15; font.bold: true }
    FluText { text: qsTr("避免平台风控，稳定高效运行"); color: "#9CA3AF"; font.pixelSize: 12 }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: inner.implicitHeight + 28
        radius: 10
        border.color: "#BFDBFE"
        color: "#F8FBFF"
        ColumnLayout {
            id: inner
            anchors.fill: parent
            anchors.margins: 14
            spacing: 8
            RowLayout {
                spacing: 8
                FluText { text: qsTr("代理IP"); font.pixelSize: 15; font.bold: true }
                Rectangle {
                    implicitWidth: badge.implicitWidth + 12
                    implicitHeight: 20
                    radius: 4
                    color: "#FF6B35"
                    FluText { id: badge; anchors.centerIn: parent; text: qsTr("强烈推荐"); color: "white"; font.pixelSize: 11 }
                }
                Item { Layout.fillWidth: true }
                FluText {
                    objectName: "proxyPrice"
                    visible: card.host.prices.proxy !== undefined
                    text: qsTr("低至") + " $" + card.host.prices.proxy + "/" + qsTr("天")
                    color: "#FF6B35"
                    font.bold: true
                }
            }
            FluText {
                Layout.fillWidth: true
                text: qsTr("全球领先的高级质量代理提供商") + "（" + card.host.providerName + "）"
                color: "#6B7280"
                font.pixelSize: 12
                wrapMode: Text.Wrap
            }
            Flow {
                Layout.fillWidth: true
                spacing: 12
                Repeater {
                    model: [qsTr("防关联防切换"), qsTr("避免平台风控"), qsTr("稳定高效运行")]
                    FluText { text: "\u2713 " + modelData; color: "#16A34A"; font.pixelSize: 12 }
                }
            }
            FluText { text: qsTr("选择代理方案:"); font.pixelSize: 13 }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Repeater {
                    model: card.host.proxyPlans
                    delegate: Rectangle {
                        required property var modelData
                        required property int index
                        objectName: "proxyPlan" + index
                        Layout.fillWidth: true
                        implicitHeight: 56
                        radius: 8
                        border.color: card.host.selectedProxy === index ? FluTheme.primaryColor : "#E5E7EB"
                        color: card.host.selectedProxy === index ? "#EFF6FF" : "white"
                        Column {
                            anchors.centerIn: parent
                            spacing: 2
                            FluText { anchors.horizontalCenter: parent.horizontalCenter; text: modelData.title; font.bold: true }
                            FluText { anchors.horizontalCenter: parent.horizontalCenter; text: modelData.detail; font.pixelSize: 11; color: "#6B7280" }
                        }
                        MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: card.host.selectedProxy = index }
                    }
                }
            }
            FluFilledButton {
                objectName: "proxyBuy"
                Layout.fillWidth: true
                text: qsTr("立即购买")
                onClicked: {
                    const plan = card.host.selectedProxy
                    card.host.close()
                    card.host.selectAndBuy(plan)
                }
            }
            RowLayout {
                Layout.fillWidth: true
                FluTextButton {
                    objectName: "proxyBind"
                    text: qsTr("已有IP，自行绑定 >")
                    onClicked: { card.host.close(); card.host.bindExistingIp() }
                }
                Item { Layout.fillWidth: true }
                FluTextButton {
                    objectName: "viewPhones"
                    text: qsTr("暂不配置，直接进入云机")
                    onClicked: { card.host.close(); card.host.viewPhones() }
                }
            }
        }
    }
}
