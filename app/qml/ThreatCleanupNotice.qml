import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The cleanup's state as a badge, a title, a message and one action.
Pane {
    id: notice
    readonly property bool shouldShow: ThreatCleanup.state !== "idle" && !dismissed
    property bool dismissed: false
    readonly property bool finished: ThreatCleanup.state === "clean"
    readonly property bool running: ThreatCleanup.busy
    padding: 24
    width: Math.min(440, parent ? parent.width : 440)
    background: Item {}

    Connections {
        target: ThreatCleanup
        function onStateChanged() { notice.dismissed = false }
    }

    function titleText() {
        if (finished) return qsTr("Cleanup complete")
        if (ThreatCleanup.state === "verifying") return qsTr("Checking cleanup results…")
        if (running) return qsTr("Cleaning…")
        if (ThreatCleanup.state === "needs_admin") return qsTr("Cleanup recommended")
        return qsTr("Cleanup not completed")
    }
    function messageText() {
        switch (ThreatCleanup.state) {
        case "busy": return qsTr("Waiting for administrator approval or cleaning. You can keep using the app.")
        case "verifying": return qsTr("Cleanup finished. Checking the results…")
        case "cancelled": return qsTr("Administrator approval was cancelled. Cleanup is not yet confirmed.")
        case "error": return qsTr("Administrator cleanup could not finish. Please retry.")
        case "residual": return qsTr("Cleanup is not complete. Close other client instances and retry.")
        case "unknown": return qsTr("Cleanup ran, but some checks could not finish. Removal is not yet confirmed.")
        case "clean": return qsTr("Cleanup and follow-up checks passed.")
        }
        return qsTr("Unexpected files may affect normal operation. Cleanup is recommended.") + "\n"
               + qsTr("Click Clean now. If Windows asks for permission, choose Yes.")
    }
    function actionText() {
        if (finished) return qsTr("Done")
        if (running) return qsTr("Please wait…")
        if (ThreatCleanup.state === "needs_admin") return qsTr("Clean now")
        return qsTr("Try again")
    }

    contentItem: ColumnLayout {
        spacing: 16
        Rectangle {
            objectName: "cleanupBadge"
            Layout.alignment: Qt.AlignHCenter
            width: 48
            height: 48
            radius: 24
            color: notice.finished ? "#e7f6ee" : notice.running ? "#eaf2ff" : "#fff3dd"
            Text {
                anchors.centerIn: parent
                text: notice.finished ? "✓" : notice.running ? "…" : "!"
                font.pixelSize: 28
                font.bold: true
                color: notice.finished ? "#20824b" : notice.running ? "#2469e8" : "#aa6d00"
            }
        }
        Text {
            objectName: "cleanupTitle"
            Layout.fillWidth: true
            text: notice.titleText()
            font.pixelSize: 20
            font.bold: true
            color: "#1d2738"
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "cleanupMessage"
            Layout.fillWidth: true
            text: notice.messageText()
            color: "#657184"
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Button {
            id: action
            objectName: "cleanupAction"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(46, label.implicitHeight + 20)
            enabled: !notice.running
            text: notice.actionText()
            contentItem: Text {
                id: label
                text: action.text
                color: "white"
                font.pixelSize: 16
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.Wrap
            }
            background: Rectangle {
                radius: 7
                color: !action.enabled ? "#92b4ed" : action.down ? "#1751bb" : "#2469e8"
                border.width: action.visualFocus ? 2 : 0
                border.color: "#142c60"
            }
            onClicked: {
                if (notice.finished) {
                    ThreatCleanup.noticeDismissed("done")
                    notice.dismissed = true
                } else {
                    ThreatCleanup.clean()
                }
            }
        }
    }
}
