import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FluentUI

// "修改语言": saves the chosen language and asks the service to follow it;
// the program restarts once the service answered.
FluPopup {
    id: dialog
    property var win
    property string code: ""
    width: 360
    closePolicy: Popup.NoAutoClose
    onOpened: syncPhones.checked = false

    contentItem: ColumnLayout {
        spacing: 12
        RowLayout {
            Layout.margins: 16
            FluText { text: "\u26A0"; color: "#e6a23c"; font.pixelSize: 18 }
            FluText { text: qsTr("修改语言"); font.pixelSize: 16; font.bold: true }
        }
        FluCheckBox { id: syncPhones; Layout.leftMargin: 16; text: qsTr("同步修改云机内语言") }
        RowLayout {
            Layout.margins: 16
            spacing: 8
            FluButton { Layout.fillWidth: true; text: qsTr("否"); onClicked: dialog.close() }
            FluFilledButton {
                objectName: "languageConfirmButton"
                Layout.fillWidth: true
                text: qsTr("是")
                onClicked: {
                    SettingsHelper.saveLanguage(dialog.code)
                    dialog.win.requests.reqUpdateUserLocale(syncPhones.checked)
                    dialog.close()
                }
            }
        }
    }
}
