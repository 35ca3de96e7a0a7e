import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FluentUI
import "."

// The selection spans several back-ends: the user starts event sync for one group.
FluPopup {
    id: popup
    property var velkPods: []
    property var bytePods: []
    property var vornPods: []
    property var p2pPods: []
    signal groupRequested(var pods, int streamType)
    signal copySucceeded()

    readonly property var areas: [
        { title: qsTr("T区推流"), pods: velkPods, type: 3 }, { title: qsTr("H区推流"), pods: bytePods, type: 1 },
        { title: qsTr("P区"), pods: vornPods, type: 4 }, { title: "P2P", pods: p2pPods, type: 2 }
    ].filter(a => a.pods.length > 0)

    width: Math.max(700, Math.min(1100, 250 * areas.length + 64))
    height: 480
    closePolicy: Popup.CloseOnEscape

    function show(velk, bytertc, vorn, p2p) {
        velkPods = velk || []
        bytePods = bytertc || []
        vornPods = vorn || []
        p2pPods = p2p || []
        open()
    }

    contentItem: ColumnLayout {
        spacing: 10
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            FluText { text: qsTr("操作校验提示"); color: "#f45b0b"; font.pixelSize: 21; font.bold: true }
            Item { Layout.fillWidth: true }
            FluIconButton { objectName: "eventSyncPopupClose"; iconText: "\u2715"; onClicked: popup.close() }
        }
        FluText {
            Layout.leftMargin: 16
            text: qsTr("所选设备使用不同推流方式，请选择同一组设备同步操作。")
        }
        FluText { Layout.leftMargin: 16; text: qsTr("每组至少选择2台云机"); color: "#f45b0b" }
        // The areas are sized here rather than by a RowLayout: one that widened together with its
        // repeated areas left them all at zero size on top of each other.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 16
            Row {
                id: areaRow
                objectName: "eventSyncAreas"
                readonly property int count: popup.areas.length
                readonly property real areaWidth: count > 0 ? (width - spacing * (count - 1)) / count : 0
                anchors.fill: parent
                spacing: 12
                Repeater {
                    model: popup.areas
                    delegate: EventSyncRtcArea {
                        objectName: "eventSyncArea_" + modelData.type
                        width: areaRow.areaWidth
                        height: areaRow.height
                        title: modelData.title
                        pods: modelData.pods
                        onCopyRequested: {
                            FluTools.clipText(modelData.pods.map(d => String(d.padCode)).join("\n"))
                            popup.copySucceeded()
                        }
                        onStartRequested: {
                            if (modelData.pods.length < 2) return
                            const pods = modelData.pods.slice()
                            popup.close()
                            popup.groupRequested(pods, modelData.type)
                        }
                    }
                }
            }
        }
    }
}
