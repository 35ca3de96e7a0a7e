import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FluentUI

// A name entry; with number set the text must be an integer 1..500.
FluPopup {
    id: dialog
    property string title: qsTr("重命名")
    property bool number: false
    property string inputName: ""
    property var onConfirm: null
    width: 340
    closePolicy: Popup.NoAutoClose

    onOpened: { field.text = inputName; field.forceActiveFocus() }

    contentItem: ColumnLayout {
        spacing: 12
        FluText { Layout.margins: 16; text: dialog.title; font.pixelSize: 16; font.bold: true }
        TextField {
            id: field
            Layout.leftMargin: 16; Layout.rightMargin: 16; Layout.fillWidth: true
            placeholderText: qsTr("请输入名称")
            validator: dialog.number ? numberValidator : null
            background: Rectangle { radius: 4; border.color: "#dcdcdc"; color: "white" }
            onTextChanged: dialog.inputName = text
        }
        IntValidator { id: numberValidator; bottom: 1; top: 500 }
        RowLayout {
            Layout.margins: 16
            spacing: 8
            FluButton { Layout.fillWidth: true; text: qsTr("取消"); onClicked: dialog.close() }
            FluFilledButton {
                Layout.fillWidth: true
                text: qsTr("确定")
                onClicked: {
                    const name = dialog.inputName.trim()
                    if (typeof dialog.onConfirm === "function") dialog.onConfirm(name)
                    else dialog.close()
                }
            }
        }
    }
}
