import QtQuick
import FluentUI

// Short notices stacked at the top centre of a window; each hides by itself.
Item {
    id: bar
    property int topOffset: 12
    z: 1000

    ListModel { id: notices }

    function show(kind, text, duration, moreInfo) {
        notices.append({ kind: kind, text: String(text === undefined ? "" : text),
                         moreInfo: moreInfo === undefined ? "" : String(moreInfo),
                         duration: duration === undefined ? 1500 : duration })
    }

    Column {
        anchors { horizontalCenter: parent.horizontalCenter; top: parent.top; topMargin: bar.topOffset }
        spacing: 6
        Repeater {
            model: notices
            delegate: Rectangle {
                id: notice
                required property int index
                required property string kind
                required property string text
                required property string moreInfo
                required property int duration
                objectName: "notice_" + kind
                width: Math.min(bar.width - 40, label.implicitWidth + 32)
                height: label.implicitHeight + 16
                radius: FluTheme.radius
                color: kind === "error" ? "#fde7e9" : kind === "success" ? "#dff6dd"
                     : kind === "warning" ? "#fff4ce" : "#e5f1fb"
                border.color: FluTheme.border
                FluText {
                    id: label
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, bar.width - 72)
                    wrapMode: Text.Wrap
                    color: "#1a1a1a"
                    text: notice.moreInfo === "" ? notice.text : notice.text + "\n" + notice.moreInfo
                }
                Timer {
                    running: notice.duration > 0
                    interval: notice.duration
                    onTriggered: notices.remove(notice.index)
                }
            }
        }
    }
}
