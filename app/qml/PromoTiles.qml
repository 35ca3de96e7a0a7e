import QtQuick
import QtQuick.Layouts
import FluentUI

// Four feature tiles (scenes) or four steps (quick start) below the promotion video.
RowLayout {
    id: tiles
    property bool quickStart: false
    readonly property var features: [qsTr("多账号在线"), qsTr("自动化托管"), qsTr("超高清流畅"), qsTr("全球低延迟")]
    readonly property var steps: [[qsTr("步骤 1"), qsTr("按需选购")], [qsTr("步骤 2"), qsTr("开箱即用")],
                                  [qsTr("步骤 3"), qsTr("群控技巧")], [qsTr("步骤 4"), qsTr("批量管理")]]
    spacing: 12
    Repeater {
        model: 4
        Rectangle {
            required property int index
            Layout.fillWidth: true
            Layout.preferredHeight: 72
            radius: 10
            color: "#F8FAFC"
            border.color: "#E5E7EB"
            Column {
                anchors.centerIn: parent
                spacing: 4
                FluText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: tiles.quickStart
                    text: tiles.steps[index][0]
                    color: FluTheme.primaryColor
                    font.pixelSize: 12
                }
                FluText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: tiles.quickStart ? tiles.steps[index][1] : tiles.features[index]
                    font.pixelSize: 15
                    font.bold: true
                }
            }
        }
    }
}
