import QtQuick
import QtQuick.Controls
import FluentUI
import "."

// The batch-task cards of the main window's bottom-left corner, newest at the bottom.
Column {
    id: root
    objectName: "taskProgressCards"
    width: 200
    spacing: 8
    visible: TaskProgress.cards.count > 0

    function accent(state) {
        return { running: "#0079f2", done: "#52c41a", partial: "#e6a23c", fail: "#f56c6c" }[state] || "#0079f2"
    }
    function tint(state) {
        return { running: "#eaf2ff", done: "#e7f9ee", partial: "#fdf6ec", fail: "#fdecec" }[state] || "#eaf2ff"
    }

    FluButton {
        objectName: "clearAllTasks"
        visible: TaskProgress.cards.count >= 5
        width: root.width
        height: 38
        text: qsTr("一键清空")
        onClicked: TaskProgress.dismissAll()
    }
    ListView {
        id: list
        width: root.width
        height: contentHeight
        interactive: false
        spacing: 8
        verticalLayoutDirection: ListView.BottomToTop
        model: TaskProgress.cards
        add: Transition {
            ParallelAnimation {
                NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 250; easing.type: Easing.OutCubic }
                NumberAnimation { property: "x"; from: -14; to: 0; duration: 250; easing.type: Easing.OutCubic }
            }
        }
        remove: Transition {
            ParallelAnimation {
                NumberAnimation { property: "opacity"; to: 0; duration: 200 }
                NumberAnimation { property: "x"; to: -14; duration: 200 }
            }
        }
        displaced: Transition { NumberAnimation { property: "y"; duration: 200 } }
        delegate: Rectangle {
            objectName: "taskCard_" + model.batchId
            width: list.width
            height: 62
            radius: 10
            color: FluTheme.dark ? Qt.rgba(43 / 255, 43 / 255, 43 / 255, 1) : "white"
            border.color: "#1a000000"
            readonly property color accentColor: root.accent(model.state)
            MouseArea { anchors.fill: parent; onClicked: TaskProgress.openDetail(model.batchId) }
            Rectangle {
                id: circle
                x: 11; anchors.verticalCenter: parent.verticalCenter
                width: 30; height: 30; radius: 15
                color: root.tint(model.state)
                FluProgressRing {
                    anchors.centerIn: parent
                    visible: model.state === "running"
                    width: 20; height: 20; strokeWidth: 3; color: "#0079f2"
                }
                FluText {
                    anchors.centerIn: parent
                    visible: model.state !== "running"
                    text: model.state === "done" ? "✓" : (model.state === "partial" ? "!" : "✕")
                    color: parent.parent.accentColor
                    font.pixelSize: 16
                }
            }
            Column {
                anchors.left: circle.right; anchors.leftMargin: 8
                anchors.right: buttons.left; anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                // a long name in another language takes a second line rather than being cut
                FluText { width: parent.width; text: model.title; font.pixelSize: 13; font.bold: true
                          wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight; lineHeight: 0.9 }
                Row {
                    spacing: 6
                    ProgressBar {
                        objectName: "taskBar"
                        width: 70; height: 4; from: 0; to: 1; value: model.percent / 100
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    FluText { objectName: "taskCount"; text: model.done + "/" + model.total; font.pixelSize: 12
                              font.bold: true; color: accentColor }
                }
            }
            Row {
                id: buttons
                anchors.right: parent.right; anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                FluTextButton { text: "›"; width: 22; onClicked: TaskProgress.openDetail(model.batchId)
                                ToolTip.text: qsTr("查看详情"); ToolTip.visible: hovered }
                FluTextButton { text: "✕"; width: 22; onClicked: TaskProgress.dismiss(model.batchId)
                                ToolTip.text: qsTr("关闭"); ToolTip.visible: hovered }
            }
        }
    }
}
