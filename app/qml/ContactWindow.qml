import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FluentUI
import "."
import "ContactEntries.js" as Contacts

// Route "/contact": the edition's support contacts.
FluWindow {
    id: window
    objectName: "contactWindow"
    width: 320
    height: 540
    minimumWidth: 320; maximumWidth: 320
    minimumHeight: 540; maximumHeight: 540
    appBarVisible: false
    infoBarBelow: [titleBar]
    showMinimize: false
    launchMode: FluWindowType.Standard
    title: qsTr("联系客服")
    property var entries: Contacts.forEdition(AppConfig.projectName)
    // Replaced in tests.
    property var openExternally: function (url) { Qt.openUrlExternally(url) }
    property var navigate: function (route, arg) { return FluRouter.navigate(route, arg) }

    function copy(text) {
        FluTools.clipText(text)
        showSuccess(qsTr("已复制到剪贴板"))
    }
    function choose(entry) {
        if (entry.type === 1) {
            navigate("/webview", { url: AppConfig.webHost + "/chat", title: qsTr("在线客服"), width: 405, height: 700 })
            return window.close()
        }
        if (entry.type === 2) return copy(entry.detail)
        openExternally(entry.url)
        window.close()
    }

    Rectangle {
        id: titleBar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 40
        color: "white"
        DragHandler { target: null; onActiveChanged: if (active) window.startSystemMove() }
        FluText {
            anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
            text: qsTr("联系客服")
            font.pixelSize: 14
        }
        FluTextButton {
            objectName: "contactClose"
            anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
            text: "✕"
            onClicked: window.close()
        }
    }
    Rectangle {
        anchors { left: parent.left; right: parent.right; top: titleBar.bottom }
        height: 1
        color: "#EEEEEE"
    }
    Column {
        objectName: "contactRows"
        anchors { top: titleBar.bottom; topMargin: 16; horizontalCenter: parent.horizontalCenter }
        spacing: 8
        Repeater {
            model: window.entries
            delegate: Rectangle {
                required property var modelData
                objectName: "contact_" + modelData.title
                width: 280
                height: 48
                radius: 8
                color: rowMouse.containsMouse ? "#F3F4F6" : "#F9FAFB"
                MouseArea {
                    id: rowMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: window.choose(modelData)
                }
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    spacing: 10
                    Rectangle {
                        width: 28
                        height: 28
                        radius: 14
                        color: FluTheme.primaryColor
                        FluText { anchors.centerIn: parent; visible: !modelData.image; text: modelData.icon; color: "white"; font.bold: true }
                        Image {
                            objectName: "contactImage"
                            anchors.centerIn: parent
                            visible: !!modelData.image
                            width: 16
                            height: 16
                            sourceSize: Qt.size(32, 32)
                            source: modelData.image || ""
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        FluText { text: modelData.title; font.pixelSize: 14 }
                        FluText {
                            visible: !!modelData.detail
                            text: modelData.detail || ""
                            color: "#6B7280"
                            font.pixelSize: 12
                        }
                    }
                    FluTextButton {
                        objectName: "copy_" + modelData.title
                        visible: !!modelData.detail
                        text: "⧉"
                        onClicked: window.copy(modelData.detail)
                    }
                }
            }
        }
    }
}
