import QtQuick
import FluentUI

// Blocks the window while work runs; optionally offers to cancel.
Rectangle {
    id: overlay
    property string text
    property bool cancellable: false
    signal cancelRequested()
    visible: false
    z: 999
    color: "#80000000"

    function open(text, cancel) {
        overlay.text = text === undefined ? "" : String(text)
        cancellable = cancel === true
        visible = true
    }
    function close() { visible = false }

    MouseArea { anchors.fill: parent; hoverEnabled: true; onWheel: function (w) { w.accepted = true } }
    Column {
        anchors.centerIn: parent
        spacing: 12
        FluProgressRing { anchors.horizontalCenter: parent.horizontalCenter }
        FluText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: overlay.text
            color: "white"
            visible: text !== ""
        }
        FluTextButton {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: overlay.cancellable
            text: qsTr("取消")
            textColor: "white"
            onClicked: { overlay.close(); overlay.cancelRequested() }
        }
    }
}
