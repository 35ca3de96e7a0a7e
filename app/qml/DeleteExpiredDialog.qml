import QtQuick
import QtQuick.Layouts
import FluentUI
import "."

// Confirms deleting an expired device with its history. The choice to delete every expired
// device starts ticked each time; it takes the devices the current filter hides too.
GenericDialog {
    id: dialog
    objectName: "deleteExpiredDialog"
    property var equipmentId: null
    property var expiredIds: []
    property bool deleteAll: true
    // The ids a confirmation deletes.
    readonly property var chosenIds: deleteAll ? expiredIds : [equipmentId]
    signal confirmed(var equipmentIds)

    title: qsTr("确认删除设备")
    message: qsTr("当前设备存在历史数据，删除后历史数据将全部清空无法恢复，确认删除吗？")
    negativeText: qsTr("取消")
    positiveText: qsTr("确认删除")
    onPositiveClicked: confirmed(chosenIds)

    function openFor(id, allExpiredIds) {
        equipmentId = id
        expiredIds = allExpiredIds || []
        deleteAll = true
        open()
    }

    contentDelegate: Component {
        RowLayout {
            spacing: 6
            FluCheckBox {
                objectName: "deleteAllExpired"
                implicitWidth: 20
                implicitHeight: 20
                checkable: false
                checked: dialog.deleteAll
                onClicked: dialog.deleteAll = !dialog.deleteAll
            }
            FluText {
                objectName: "deleteAllExpiredText"
                text: qsTr("一键删除所有已过期设备 (%1台)").arg(dialog.expiredIds.length)
                MouseArea { anchors.fill: parent; onClicked: dialog.deleteAll = !dialog.deleteAll }
            }
        }
    }
}
