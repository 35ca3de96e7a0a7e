import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FluentUI

// The one confirmation dialog: callers set title, message, texts, flags and
// optional listeners before each opening. A button with a listener leaves
// closing to the listener.
FluPopup {
    id: dialog
    property string title
    property string message
    property string neutralText: qsTr("Close")
    property string negativeText: qsTr("Cancel")
    property string positiveText: qsTr("OK")
    property int messageTextFormat: Text.AutoText
    property int buttonFlags: FluContentDialogType.NegativeButton | FluContentDialogType.PositiveButton
    property Component contentDelegate: null
    property var onNeutralClickListener: null
    property var onNegativeClickListener: null
    property var onPositiveClickListener: null
    signal neutralClicked()
    signal negativeClicked()
    signal positiveClicked()

    width: 340
    closePolicy: Popup.NoAutoClose

    function press(listener, emitter) {
        if (typeof listener === "function") {
            listener()
            return
        }
        emitter()
        close()
    }

    contentItem: ColumnLayout {
        spacing: 0
        ScrollView {
            Layout.fillWidth: true
            Layout.margins: 20
            Layout.preferredHeight: Math.min(texts.implicitHeight, 300)
            visible: dialog.title !== "" || dialog.message !== ""
            clip: true
            ColumnLayout {
                id: texts
                width: dialog.width - 40
                spacing: 10
                FluText {
                    Layout.fillWidth: true
                    visible: dialog.title !== ""
                    text: dialog.title
                    font.pixelSize: FluTheme.fontSubtitle
                    font.bold: true
                    wrapMode: Text.Wrap
                }
                FluText {
                    Layout.fillWidth: true
                    visible: dialog.message !== ""
                    text: dialog.message
                    textFormat: dialog.messageTextFormat
                    wrapMode: Text.Wrap
                    color: FluTheme.textSecondary
                }
            }
        }
        Loader {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            sourceComponent: dialog.contentDelegate
            visible: dialog.contentDelegate !== null
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.topMargin: 12
            implicitHeight: 60
            radius: 8
            color: FluTheme.dark ? "#323232" : "#f3f3f3"
            RowLayout {
                anchors { fill: parent; margins: 12 }
                spacing: 8
                FluButton {
                    objectName: "neutralButton"
                    Layout.fillWidth: true
                    visible: dialog.buttonFlags & FluContentDialogType.NeutralButton
                    text: dialog.neutralText
                    onClicked: dialog.press(dialog.onNeutralClickListener, dialog.neutralClicked)
                }
                FluButton {
                    objectName: "negativeButton"
                    Layout.fillWidth: true
                    visible: dialog.buttonFlags & FluContentDialogType.NegativeButton
                    text: dialog.negativeText
                    onClicked: dialog.press(dialog.onNegativeClickListener, dialog.negativeClicked)
                }
                FluFilledButton {
                    objectName: "positiveButton"
                    Layout.fillWidth: true
                    visible: dialog.buttonFlags & FluContentDialogType.PositiveButton
                    text: dialog.positiveText
                    normalColor: ThemeUI.primaryColor
                    onClicked: dialog.press(dialog.onPositiveClickListener, dialog.positiveClicked)
                }
            }
        }
    }
}
