import QtQuick
import FluentUI

// Short notices stacked at the top centre of a window; each hides by itself.
Item {
    id: bar
    property int topOffset: 12
    z: 1000

    ListModel { id: notices }

    // An error or a warning stays until it can be read: 2 s and 60 ms a character, 4 to 10 s.
    // Other notices only confirm what the user just did.
    function defaultDuration(kind, text) {
        if (kind !== "error" && kind !== "warning") return 1500
        return Math.max(4000, Math.min(10000, 2000 + 60 * text.length))
    }

    function show(kind, text, duration, moreInfo) {
        const shown = String(text === undefined ? "" : text)
        const more = moreInfo === undefined ? "" : String(moreInfo)
        notices.append({ kind: kind, text: shown, moreInfo: more,
                         duration: duration === undefined ? defaultDuration(kind, shown + more) : duration })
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
                // narrow windows (a phone's) keep most of their width for the text
                width: Math.min(bar.width - 16, label.implicitWidth + 24)
                height: label.implicitHeight + 16
                radius: FluTheme.radius
                color: kind === "error" ? "#fde7e9" : kind === "success" ? "#dff6dd"
                     : kind === "warning" ? "#fff4ce" : "#e5f1fb"
                border.color: FluTheme.border
                FluText {
                    id: label
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, bar.width - 40)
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
