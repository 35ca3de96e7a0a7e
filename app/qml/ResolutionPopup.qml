import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FluentUI
import Utils 1.0
import "."

// Chooses a resolution and a density for the devices; the main window makes the change.
FluPopup {
    id: popup
    objectName: "resolutionPopup"
    property var mainWin: null
    property var podIdList: []
    property string selectedResolution: ""
    property string selectedDpi: ""
    property bool resolutionLoaded: false
    property bool dpiLoaded: false
    property var resolutionList: []
    property var dpiList: []
    signal confirm(var podIdList, string resolution, string dpi)
    width: 420
    closePolicy: Popup.CloseOnEscape

    // Entries by dictSort (missing counts as 0), shown as the label or else the value.
    function entriesOf(data) {
        return data.slice().sort((a, b) => (Number(a.dictSort) || 0) - (Number(b.dictSort) || 0))
            .map(d => ({ text: String(d.dictLabel || d.dictValue), value: String(d.dictValue) }))
    }
    function load(key, loadedText, parseText, apply) {
        const callable = callableComponent.createObject(popup)
        callable.error.connect((status, text) => console.log(loadedText, status, text))
        callable.success.connect(body => {
            try {
                const reply = JSON.parse(body)
                if (reply.code === 200 && Array.isArray(reply.data)) apply(entriesOf(reply.data))
                else console.log(loadedText, reply.msg)
            } catch (e) {
                console.log(parseText, e)
            }
        })
        callable.finish.connect(() => callable.destroy())
        Network.get(AppConfig.apiHost + "/configure/getSystemDicts?configKey=" + key).bind(popup).go(callable)
    }
    function loadResolutions() {
        load("sys_display_size", "Failed to load resolution data:", "Failed to parse resolution data:", list => {
            resolutionList = list
            resolutionLoaded = true
        })
    }
    function loadDpis() {
        load("sys_dpi_type", "Failed to load DPI data:", "Failed to parse DPI data:", list => {
            dpiList = list
            dpiLoaded = true
        })
    }
    property Component callableComponent: Component { NetworkCallable {} }
    Component.onCompleted: {
        loadResolutions()
        loadDpis()
    }
    onAboutToShow: {
        selectedResolution = ""
        selectedDpi = ""
        resolutionBox.currentIndex = -1
        dpiBox.currentIndex = -1
        if (!resolutionLoaded) loadResolutions()
        if (!dpiLoaded) loadDpis()
    }

    contentItem: ColumnLayout {
        spacing: 12
        RowLayout {
            Layout.fillWidth: true; Layout.margins: 16
            FluText { text: qsTr("修改分辨率"); font.pixelSize: 16; font.bold: true; Layout.fillWidth: true }
            FluTextButton { text: "✕"; onClicked: popup.close() }
        }
        Rectangle {
            Layout.fillWidth: true; Layout.leftMargin: 16; Layout.rightMargin: 16
            implicitHeight: warn.implicitHeight + 16; color: "#FFF4E6"; radius: 4
            FluText { id: warn; x: 8; y: 8; width: parent.width - 16; wrapMode: Text.Wrap; color: "#FF8C00"
                      font.pixelSize: 13; text: qsTr("高端真机分辨率调整可能触发风控或导致界面适配异常,请谨慎操作。") }
        }
        GridLayout {
            columns: 2; Layout.leftMargin: 16; Layout.rightMargin: 16; Layout.fillWidth: true
            FluText { text: qsTr("分辨率") }
            FluComboBox {
                id: resolutionBox
                objectName: "resolutionBox"
                Layout.fillWidth: true
                enabled: popup.resolutionLoaded
                model: popup.resolutionList
                textRole: "text"
                displayText: currentIndex < 0 ? qsTr("请选择") : currentText
                onActivated: popup.selectedResolution = popup.resolutionList[currentIndex].value
            }
            FluText { text: "DPI" }
            FluComboBox {
                id: dpiBox
                objectName: "dpiBox"
                Layout.fillWidth: true
                enabled: popup.dpiLoaded
                model: popup.dpiList
                textRole: "text"
                displayText: currentIndex < 0 ? qsTr("请选择") : currentText
                onActivated: popup.selectedDpi = popup.dpiList[currentIndex].value
            }
        }
        RowLayout {
            Layout.fillWidth: true; Layout.margins: 16
            Item { Layout.fillWidth: true }
            FluButton { text: qsTr("取消"); onClicked: popup.close() }
            FluFilledButton {
                objectName: "resolutionConfirm"
                text: qsTr("确定")
                enabled: popup.selectedResolution !== "" && popup.selectedDpi !== ""
                onClicked: {
                    popup.confirm(popup.podIdList, popup.selectedResolution, popup.selectedDpi)
                    popup.close()
                }
            }
        }
    }
}
