import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FluentUI

// The account menu of the main window's title bar.
Item {
    id: root
    signal switchAccount(var model)
    signal deleteAccount(string account)
    signal menuItemClicked(string name)
    property string currentAccount: ""
    readonly property bool sister: AppConfig.projectName === "quillphone"
    implicitWidth: 40
    implicitHeight: 40

    readonly property var entries: [
        { name: "signin", text: qsTr("签到中心"), shown: sister },
        { name: "add", text: qsTr("添加账号"), shown: true },
        { name: "setting", text: qsTr("设置"), shown: true },
        { name: "coupon", text: qsTr("我的优惠券"), shown: sister },
        { name: "help", text: qsTr("帮助中心"), shown: true },
        { name: "task", text: qsTr("任务中心"), shown: true },
        { name: "operationLogs", text: qsTr("操作日志"), shown: true },
        { name: "logout", text: qsTr("退出登录"), shown: true, danger: true }
    ]

    FluIconButton { anchors.fill: parent; iconText: "\u22EF"; onClicked: menu.open() }

    Popup {
        id: menu
        objectName: "accountMenu"
        width: 220
        x: (root.width - width) / 2
        y: root.height + 8
        padding: 4
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onAboutToShow: root.currentAccount = String(SettingsHelper.get("mobilePhone", ""))
        background: Rectangle { radius: 6; color: "white"; border.color: "#e0e0e0" }
        contentItem: ColumnLayout {
            spacing: 0
            ListView {
                objectName: "accountList"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(count, 10) * 48
                clip: true
                model: accountModel
                delegate: Rectangle {
                    id: row
                    required property var model
                    readonly property bool current: model.account === root.currentAccount
                    width: ListView.view.width
                    height: 48
                    color: hover.hovered && !current ? "#f0f0f0" : "transparent"
                    HoverHandler { id: hover }
                    TapHandler {
                        onTapped: {
                            if (row.current) return
                            root.switchAccount({ account: row.model.account, name: row.model.name,
                                                 token: row.model.token, userId: row.model.userId })
                            menu.close()
                        }
                    }
                    Column {
                        anchors { left: parent.left; leftMargin: 10; verticalCenter: parent.verticalCenter }
                        FluText { text: row.model.name; color: "black" }
                        FluText { text: row.model.account; color: "#999999"; font.pixelSize: 12 }
                    }
                    FluText {
                        visible: row.current
                        anchors { right: parent.right; rightMargin: 10; verticalCenter: parent.verticalCenter }
                        text: "\u2713"
                        color: ThemeUI.primaryColor
                    }
                    FluIconButton {
                        objectName: "deleteAccountButton"
                        visible: !row.current
                        anchors { right: parent.right; rightMargin: 4; verticalCenter: parent.verticalCenter }
                        iconText: "\u2715"
                        iconColor: "#ff4c4c"
                        onClicked: root.deleteAccount(row.model.account)
                    }
                }
            }
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: "#e5e5e5" }
            Repeater {
                model: root.entries.filter(e => e.shown)
                delegate: Rectangle {
                    required property var modelData
                    Layout.fillWidth: true
                    implicitHeight: 32
                    color: itemHover.hovered ? "#f0f0f0" : "transparent"
                    HoverHandler { id: itemHover }
                    FluText {
                        anchors { left: parent.left; leftMargin: 10; verticalCenter: parent.verticalCenter }
                        text: modelData.text
                        color: modelData.danger ? "#ff4c4c" : "black"
                    }
                    TapHandler { onTapped: { root.menuItemClicked(modelData.name); menu.close() } }
                }
            }
        }
    }
}
