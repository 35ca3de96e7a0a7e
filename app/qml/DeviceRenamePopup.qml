import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FluentUI
import "."
import "DeviceOperationRules.js" as Ops

// Name, colour and remark of one device, or numbered names for several.
FluPopup {
    id: popup
    objectName: "deviceRenamePopup"
    property var mainWin: null
    property var podIdList: []
    property string deviceName: ""
    property string remark: ""
    property string color: ""
    property int colorIndex: 0
    property bool nameChecked: false
    property bool colorChecked: false
    property bool remarkChecked: false
    property string prefix: ""
    property int connectorIndex: 0
    property int startNumber: 1
    property int digits: 1
    readonly property bool several: podIdList.length > 1
    readonly property string preview: Ops.renamePreview(podIdList.length, several ? nameChecked : true,
                                                         several ? prefix : deviceName, several ? connectorIndex : -2,
                                                         startNumber, digits)
    // name: a string (one device), an array (one per device) or null; remark and color: a string or null.
    signal save(var podIdList, var name, var remark, var color)
    width: 440
    closePolicy: Popup.CloseOnEscape

    onAboutToShow: {
        const colors = AppConfig.deviceColorList
        const at = color ? colors.indexOf(color) : 0
        colorIndex = at >= 0 ? at : 0
        nameChecked = false
        colorChecked = false
        remarkChecked = false
        if (several) {
            prefix = deviceName
            connectorIndex = 0
            startNumber = 1
            digits = 1
        }
    }
    function chosenColor() { return AppConfig.deviceColorList[colorIndex] || "" }
    function submit() {
        if (!several) {
            save(podIdList, deviceName, remark, chosenColor())
        } else {
            save(podIdList, nameChecked ? Ops.numberedNames(prefix, connectorIndex, startNumber, digits, podIdList.length) : null,
                 remarkChecked ? remark : null, colorChecked ? chosenColor() : null)
        }
        close()
    }

    contentItem: ColumnLayout {
        spacing: 10
        RowLayout {
            Layout.fillWidth: true; Layout.margins: 16
            FluText { text: qsTr("名称/备注"); font.pixelSize: 16; font.bold: true; Layout.fillWidth: true }
            FluTextButton { text: "✕"; onClicked: popup.close() }
        }
        ColumnLayout {
            Layout.leftMargin: 16; Layout.rightMargin: 16; Layout.fillWidth: true
            FluCheckBox { visible: popup.several; text: qsTr("设备名称"); checked: popup.nameChecked
                          onClicked: popup.nameChecked = checked }
            FluText { visible: !popup.several; text: qsTr("设备名称") }
            FluTextBox { visible: !popup.several; Layout.fillWidth: true; placeholderText: qsTr("请输入设备名称")
                         text: popup.deviceName; onTextChanged: popup.deviceName = text }
            Rectangle {
                visible: popup.several && popup.nameChecked
                Layout.fillWidth: true; implicitHeight: form.implicitHeight + 16; radius: 6
                color: FluTheme.dark ? Qt.rgba(40 / 255, 40 / 255, 40 / 255, 1) : "#fafafa"
                border.color: FluTheme.dark ? Qt.rgba(80 / 255, 80 / 255, 80 / 255, 1) : "#dcdcdc"
                GridLayout {
                    id: form
                    x: 8; y: 8; width: parent.width - 16; columns: 4
                    FluText { text: qsTr("前缀名称"); Layout.preferredWidth: 80; horizontalAlignment: Text.AlignRight }
                    FluTextBox { Layout.columnSpan: 3; Layout.fillWidth: true; placeholderText: qsTr("请输入前缀")
                                 text: popup.prefix; onTextChanged: popup.prefix = text }
                    FluText { text: qsTr("连接符号"); Layout.preferredWidth: 80; horizontalAlignment: Text.AlignRight }
                    FluComboBox { Layout.columnSpan: 3; Layout.fillWidth: true; model: Ops.CONNECTORS.map(c => qsTr(c[0]))
                                  currentIndex: popup.connectorIndex; onActivated: popup.connectorIndex = currentIndex }
                    FluText { text: qsTr("后缀起始数字"); Layout.preferredWidth: 80; horizontalAlignment: Text.AlignRight }
                    SpinBox { from: 0; to: 999999; value: popup.startNumber; editable: true
                              onValueModified: popup.startNumber = value }
                    FluText { text: qsTr("后缀位数"); Layout.preferredWidth: 56 }
                    SpinBox { from: 1; to: 8; value: popup.digits; editable: true; onValueModified: popup.digits = value }
                    FluText { text: qsTr("命名预览:"); Layout.preferredWidth: 80; horizontalAlignment: Text.AlignRight }
                    FluText { objectName: "renamePreview"; Layout.columnSpan: 3; text: popup.preview }
                }
            }
            FluCheckBox { visible: popup.several; text: qsTr("标记名称的颜色"); checked: popup.colorChecked
                          onClicked: popup.colorChecked = checked }
            FluText { visible: !popup.several; text: qsTr("标记名称的颜色") }
            Row {
                visible: !popup.several || popup.colorChecked
                spacing: 8
                Repeater {
                    model: AppConfig.deviceColorList
                    Rectangle {
                        width: 28; height: 28; radius: 14
                        color: modelData === "" ? "#f0f0f0" : modelData
                        border.width: index === popup.colorIndex ? 2 : 1
                        border.color: index === popup.colorIndex ? "#007AFF" : "#dcdcdc"
                        FluText { visible: modelData === ""; anchors.centerIn: parent; text: "⊘"; color: "#999" }
                        MouseArea { anchors.fill: parent; onClicked: popup.colorIndex = index }
                    }
                }
            }
            FluCheckBox { visible: popup.several; text: qsTr("备注"); checked: popup.remarkChecked
                          onClicked: popup.remarkChecked = checked }
            FluText { visible: !popup.several; text: qsTr("备注") }
            TextArea {
                visible: !popup.several || popup.remarkChecked
                Layout.fillWidth: true; Layout.preferredHeight: 80; wrapMode: TextEdit.Wrap
                placeholderText: qsTr("可添加设备备注，便于管理")
                text: popup.remark; onTextChanged: popup.remark = text
            }
        }
        RowLayout {
            Layout.fillWidth: true; Layout.margins: 16
            Item { Layout.fillWidth: true }
            FluButton { text: qsTr("取消"); onClicked: popup.close() }
            FluFilledButton { objectName: "renameSave"; text: qsTr("保存"); onClicked: popup.submit() }
        }
    }
}
