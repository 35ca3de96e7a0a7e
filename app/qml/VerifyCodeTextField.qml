import QtQuick
import QtQuick.Controls
import FluentUI

// A code field with its send button and the 60-second resend countdown.
Item {
    id: root
    property alias text: input.text
    property alias placeholderText: input.placeholderText
    property int countdown: 60
    property color textColor: ThemeUI.primaryColor
    property bool counting: false
    signal sendSms()
    implicitWidth: 300
    implicitHeight: 40

    TextField {
        id: input
        objectName: "input"
        anchors.fill: parent
        font.pixelSize: 16
        validator: IntValidator { bottom: 0; top: 999999 }
        rightPadding: send.width + 16
        background: Rectangle { radius: 4; color: "white"; border.color: input.activeFocus ? ThemeUI.primaryColor : "#cccccc" }
    }
    FluTextButton {
        id: send
        objectName: "send"
        anchors { right: parent.right; rightMargin: 4; verticalCenter: parent.verticalCenter }
        enabled: !root.counting
        textColor: enabled ? root.textColor : FluTheme.textDisabled
        text: root.counting ? root.countdown + qsTr("秒后重发") : qsTr("发送验证码")
        onClicked: {
            root.counting = true
            root.countdown = 60
            tick.start()
            root.sendSms()
        }
    }
    Timer {
        id: tick
        interval: 1000
        repeat: true
        onTriggered: {
            if (root.countdown <= 0) {
                stop()
                root.counting = false
                return
            }
            root.countdown -= 1
        }
    }
}
