import QtQuick
import QtQuick.Layouts
import FluentUI
import "."

// Confirms a device swap; the language and time-zone choice starts checked every time.
GenericDialog {
    id: dialog
    property var equipmentId: null
    property bool keepLangTimezone: true
    signal confirmed(var equipmentId, bool keepLangTimezone)

    title: qsTr("系统提示")
    message: qsTr("当前云机换机后，将会清空云机全部数据，无法恢复，确定进行换机？")
    negativeText: qsTr("取消")
    positiveText: qsTr("确定")
    onPositiveClicked: confirmed(equipmentId, keepLangTimezone)

    function openForEquipment(id) {
        equipmentId = id
        keepLangTimezone = true
        open()
    }

    contentDelegate: Component {
        RowLayout {
            spacing: 6
            FluCheckBox {
                objectName: "keepLangTimezone"
                implicitWidth: 20
                implicitHeight: 20
                checkable: false
                checked: dialog.keepLangTimezone
                onClicked: dialog.keepLangTimezone = !dialog.keepLangTimezone
            }
            FluText {
                text: qsTr("保留语言/时区设置")
                MouseArea { anchors.fill: parent; onClicked: dialog.keepLangTimezone = !dialog.keepLangTimezone }
            }
        }
    }
}
