import QtQuick
import QtQuick.Controls
import QtQuick.Window

// The cleanup notice: a small frameless dialog that stays on top whatever other window is open.
// Closing it only dismisses the notice until the next state, so it never holds up quitting.
Window {
    id: window
    objectName: "threatCleanupWindow"
    readonly property int titleBarHeight: 40
    readonly property int contentHeight: Math.max(280, Math.ceil(notice.implicitHeight))
    property alias notice: notice
    title: AppConfig.projectTitle
    transientParent: null
    flags: Qt.Dialog | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    modality: Qt.NonModal
    color: "transparent"
    width: 440
    minimumWidth: 440
    maximumWidth: 440
    height: titleBarHeight + contentHeight + 2

    Binding {
        target: window
        property: "visible"
        value: notice.shouldShow
        restoreMode: Binding.RestoreNone
    }

    onVisibleChanged: {
        ThreatCleanup.noticeVisible(visible)
        if (!visible) return
        Qt.callLater(function () {
            if (!window || !window.visible) return
            window.x = Math.round(Screen.virtualX + (Screen.width - window.width) / 2)
            window.y = Math.round(Screen.virtualY + (Screen.height - window.height) / 2)
            window.raise()
            window.requestActivate()
        })
    }
    onClosing: function (close) {
        ThreatCleanup.noticeClosed()
        notice.dismissed = true
        close.accepted = true
    }

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: "white"
        border.color: "#dce2ea"

        Item {
            objectName: "cleanupTitleBar"
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 1 }
            height: window.titleBarHeight
            MouseArea {
                objectName: "cleanupTitleDrag"
                anchors { left: parent.left; top: parent.top; bottom: parent.bottom; right: closeButton.left }
                acceptedButtons: Qt.LeftButton
                onPressed: window.startSystemMove()
            }
            Text {
                anchors { left: parent.left; right: closeButton.left; leftMargin: 16; rightMargin: 12
                          verticalCenter: parent.verticalCenter }
                text: AppConfig.projectTitle
                font.pixelSize: 14
                color: "#26304d"
                elide: Text.ElideRight
            }
            Button {
                id: closeButton
                objectName: "cleanupClose"
                anchors { right: parent.right; rightMargin: 6; verticalCenter: parent.verticalCenter }
                width: 32
                height: 30
                hoverEnabled: true
                text: "×"
                Accessible.name: qsTr("Close")
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: qsTr("Close")
                contentItem: Text {
                    text: closeButton.text
                    font.pixelSize: 24
                    color: closeButton.hovered ? "white" : "#657184"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    radius: 5
                    color: closeButton.down ? "#b91c1c" : closeButton.hovered ? "#dc3545" : "transparent"
                    border.width: closeButton.visualFocus ? 1 : 0
                    border.color: "#2469e8"
                }
                onClicked: {
                    ThreatCleanup.noticeDismissed("close_button")
                    window.close()
                }
            }
        }
        Rectangle {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 1
                      top: parent.top; topMargin: window.titleBarHeight + 1 }
            radius: 9
            color: "white"
            ThreatCleanupNotice {
                id: notice
                objectName: "cleanupNotice"
                width: Math.min(440, parent.width)
            }
        }
    }
}
