import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FluentUI

// Offers to apply the level just chosen in this window to the other open phone windows.
Popup {
    id: popup

    property int levelIndex: -1
    property string levelName: ""
    property var targetWindows: []
    signal syncRequested()

    readonly property string message: qsTr("当前窗口已切换为“%1”。是否将相同清晰度应用到其他已打开的云机窗口？\n本次调整不会更改设置中的默认清晰度。").arg(levelName)
    readonly property int lineBreak: message.indexOf("\n")

    modal: true
    focus: true
    padding: 20
    width: parent ? Math.min(400, parent.width - 24) : 400
    anchors.centerIn: parent
    onClosed: targetWindows = []

    background: Rectangle {
        radius: 12
        color: FluTheme.dark ? "#2B2B2B" : "#FFFFFF"
        border.color: FluTheme.dark ? "#3D3D3D" : "#E5E5E5"
    }

    contentItem: ColumnLayout {
        spacing: 10
        FluText {
            Layout.fillWidth: true
            text: qsTr("同步清晰度")
            font.pixelSize: 18
            font.weight: Font.DemiBold
        }
        FluText {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            font.pixelSize: 13
            text: popup.lineBreak >= 0 ? popup.message.substring(0, popup.lineBreak) : popup.message
        }
        FluText {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: FluTheme.textSecondary
            text: popup.lineBreak >= 0 ? popup.message.substring(popup.lineBreak + 1) : ""
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: FluTheme.border }
        GridLayout {
            id: buttons
            Layout.fillWidth: true
            // Side by side when both fit, else stacked.
            columns: onlyThis.implicitWidth + syncOthers.implicitWidth + 12 <= popup.availableWidth ? 2 : 1
            columnSpacing: 12
            FluButton {
                id: onlyThis
                objectName: "padLevelSyncOnlyThis"
                Layout.fillWidth: true
                text: qsTr("仅当前窗口")
                onClicked: popup.close()
            }
            FluFilledButton {
                id: syncOthers
                objectName: "padLevelSyncOthers"
                Layout.fillWidth: true
                text: qsTr("同步其他窗口")
                onClicked: popup.syncRequested()
            }
        }
    }
}
