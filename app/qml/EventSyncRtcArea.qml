import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FluentUI

// One back-end group of the selection: its devices and the start of event sync for them.
Rectangle {
    id: area
    property string title: ""
    property var pods: []
    signal startRequested()
    signal copyRequested()

    radius: 6
    color: "#f7f8fa"
    border.color: FluTheme.border

    ColumnLayout {
        anchors { fill: parent; margins: 10 }
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            // A title longer than a quarter of the popup (other languages) takes a second line.
            FluText {
                objectName: "eventSyncTitle"
                Layout.fillWidth: true
                text: area.title
                wrapMode: Text.Wrap
                font.pixelSize: 17
                font.bold: true
            }
            FluText {
                objectName: "eventSyncCount"
                Layout.minimumWidth: implicitWidth
                text: qsTr("共%1台").arg(area.pods.length)
                color: FluTheme.textSecondary
            }
            FluButton {
                Layout.minimumWidth: implicitWidth
                objectName: "eventSyncCopy"
                text: qsTr("一键复制")
                enabled: area.pods.length > 0
                onClicked: area.copyRequested()
            }
        }
        ListView {
            objectName: "eventSyncPadList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: area.pods
            delegate: FluText {
                height: 28
                width: ListView.view ? ListView.view.width : 0
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideMiddle
                text: String(modelData.padCode)
            }
            ScrollBar.vertical: ScrollBar {}
        }
        FluFilledButton {
            objectName: "eventSyncStart"
            Layout.fillWidth: true
            text: qsTr("开始群控")
            enabled: area.pods.length >= 2
            onClicked: area.startRequested()
        }
    }
}
