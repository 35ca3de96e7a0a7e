import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FluentUI
import "SettingsRules.js" as Rules

// The settings page's card of the phone window: quality, standby, size,
// toolbar order and the proxy-language choice.
Rectangle {
    id: card
    property var view
    property string key
    Layout.fillWidth: true
    implicitHeight: body.implicitHeight + 56
    radius: 8
    color: FluTheme.dark ? "#2b2b2b" : "white"
    Component.onCompleted: {
        const m = Object.assign({}, view.sectionItems)
        m[key] = card
        view.sectionItems = m
    }
    onYChanged: Qt.callLater(view.updateHighlight)

    function store(key, value) { SettingsHelper.save(key, value) }

    ListModel { id: toolModel }
    function loadToolbar(stored) {
        toolModel.clear()
        for (const e of Rules.toolbarOrder(stored, ToolBarDefs.defaultToolModel)) toolModel.append({ name: e.name, icon: e.icon, title: e.title })
    }
    function saveToolbar() {
        const names = []
        for (let i = 0; i < toolModel.count; ++i) names.push(toolModel.get(i).name)
        store("toolbarOrder", JSON.stringify(names))
    }

    component Choice: FluRadioButton {
        property string key
        property var value
        property var fallback
        checked: SettingsHelper.get(key, fallback) == value
        onClicked: card.store(key, value)
    }
    component Line: RowLayout {
        property string label
        default property alias cells: cellsRow.data
        Layout.fillWidth: true
        spacing: 12
        SettingsLabel { text: parent.label }
        Flow { id: cellsRow; Layout.fillWidth: true; spacing: 12 }
    }

    FluText { x: 20; y: 16; text: qsTr("云机界面"); font.pixelSize: 16; font.bold: true }
    ColumnLayout {
        id: body
        x: 20; y: 48; width: parent.width - 40
        spacing: 12
        Line {
            label: qsTr("云机画质:")
            Repeater {
                model: [qsTr("超清"), qsTr("高清"), qsTr("普通"), qsTr("流畅")]
                Choice { required property string modelData; required property int index
                         text: modelData; key: "videoLevel"; value: index; fallback: AppConfig.getDefaultVideoLevel() }
            }
        }
        Line {
            label: qsTr("云机待机时长:")
            Repeater {
                model: [qsTr("5分钟"), qsTr("10分钟"), qsTr("20分钟"), qsTr("30分钟"), qsTr("1小时"), qsTr("2小时"), qsTr("1天")]
                Choice { required property string modelData; required property int index
                         text: modelData; key: "standbyDuration"; value: index; fallback: 5 }
            }
        }
        Line {
            label: qsTr("云机窗口大小:")
            Repeater {
                model: [qsTr("大窗口"), qsTr("中窗口"), qsTr("小窗口"), qsTr("自定义")]
                Choice { required property string modelData; required property int index
                         text: modelData; key: "windowSize"; value: index; fallback: 1 }
            }
            FluText { text: qsTr("宽") }
            FluTextBox {
                id: widthField
                objectName: "customWidth"
                width: 80
                cleanEnabled: false
                validator: IntValidator { bottom: 0; top: 9999 }
                text: String(SettingsHelper.get("customWidth", 160))
                onTextEdited: {
                    if (!activeFocus || text === "") return
                    const w = Math.min(9999, Math.max(160, Number(text)))
                    const h = Math.min(9999, Math.max(284, Rules.heightForWidth(w)))
                    heightField.text = String(h)
                    card.store("customWidth", w)
                    card.store("customHeight", h)
                }
            }
            FluText { text: qsTr("高") }
            FluTextBox {
                id: heightField
                objectName: "customHeight"
                width: 80
                cleanEnabled: false
                validator: IntValidator { bottom: 0; top: 9999 }
                text: String(SettingsHelper.get("customHeight", 284))
                onTextEdited: {
                    if (!activeFocus || text === "") return
                    const h = Math.min(9999, Math.max(284, Number(text)))
                    const w = Math.min(9999, Math.max(160, Rules.widthForHeight(h)))
                    widthField.text = String(w)
                    card.store("customWidth", w)
                    card.store("customHeight", h)
                }
            }
        }
        Line {
            label: qsTr("云机窗口修改大小设置:")
            Choice { text: qsTr("记录上次"); key: "windowModify"; value: 0; fallback: 1 }
            Choice { text: qsTr("保持不变"); key: "windowModify"; value: 1; fallback: 1 }
        }
        Line {
            label: qsTr("工具栏设置:")
            ToolBarOrderPicker {
                objectName: "toolOrderPicker"
                // Never wider than the card leaves.
                width: Math.min(600, parent ? parent.width : 600)
                height: implicitHeight
                model: toolModel
                Component.onCompleted: card.loadToolbar(String(SettingsHelper.get("toolbarOrder", "[]")))
                onDragFinished: card.saveToolbar()
            }
            FluText { text: qsTr("注：拖动可修改排序"); color: FluTheme.textSecondary; font.pixelSize: 12 }
            FluTextButton {
                text: qsTr("恢复默认排序")
                onClicked: {
                    card.store("toolbarOrder", "[]")
                    card.loadToolbar("[]")
                    if (card.view.host()) card.view.host().showSuccess(qsTr("已恢复默认工具栏排序"))
                }
            }
        }
        Line {
            label: qsTr("修改云机代理时:")
            // Unset shows "prompt": the web pages' own default lives in their local storage.
            Repeater {
                model: [{ text: qsTr("每次提醒是否修改"), value: "prompt" }, { text: qsTr("同步修改云机语言"), value: "sync" },
                        { text: qsTr("不修改云机语言"), value: "ignore" }]
                FluRadioButton {
                    required property var modelData
                    text: modelData.text
                    checked: String(SettingsHelper.get("proxyLangSetting", "prompt")) === modelData.value
                    onClicked: {
                        card.store("proxyLangSetting", modelData.value)
                        card.view.runJavaScript("localStorage.setItem('proxyLangSetting', " + JSON.stringify(modelData.value) + ")")
                    }
                }
            }
        }
    }
}
