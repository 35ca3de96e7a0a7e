import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FluentUI

// A confirmation dialog: title, message or custom content, and up to three
// buttons chosen with buttonFlags (FluContentDialogType).
FluPopup {
    id: dialog
    property string title
    property string message
    property int messageTextFormat: Text.AutoText
    property string neutralText: qsTr("关闭")
    property string negativeText: qsTr("取消")
    property string positiveText: qsTr("确定")
    property int buttonFlags: FluContentDialogType.NegativeButton | FluContentDialogType.PositiveButton
    property Component contentDelegate: null
    property bool closeOnButton: true
    signal neutralClicked()
    signal negativeClicked()
    signal positiveClicked()

    width: 400
    closePolicy: Popup.NoAutoClose

    function clicked(kind) {
        if (closeOnButton) close()
        if (kind === FluContentDialogType.PositiveButton) positiveClicked()
        else if (kind === FluContentDialogType.NegativeButton) negativeClicked()
        else neutralClicked()
    }

    contentItem: ColumnLayout {
        spacing: 0
        ColumnLayout {
            Layout.margins: 20
            spacing: 12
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
                onLinkActivated: link => Qt.openUrlExternally(link)
            }
            Loader {
                Layout.fillWidth: true
                sourceComponent: dialog.contentDelegate
                visible: dialog.contentDelegate !== null
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 64
            color: FluTheme.surfaceAlt
            radius: 8
            RowLayout {
                anchors { fill: parent; margins: 16 }
                spacing: 8
                FluButton {
                    objectName: "neutralButton"
                    Layout.fillWidth: true
                    visible: dialog.buttonFlags & FluContentDialogType.NeutralButton
                    text: dialog.neutralText
                    onClicked: dialog.clicked(FluContentDialogType.NeutralButton)
                }
                FluButton {
                    objectName: "negativeButton"
                    Layout.fillWidth: true
                    visible: dialog.buttonFlags & FluContentDialogType.NegativeButton
                    text: dialog.negativeText
                    onClicked: dialog.clicked(FluContentDialogType.NegativeButton)
                }
                FluFilledButton {
                    objectName: "positiveButton"
                    Layout.fillWidth: true
                    visible: dialog.buttonFlags & FluContentDialogType.PositiveButton
                    text: dialog.positiveText
                    onClicked: dialog.clicked(FluContentDialogType.PositiveButton)
                }
            }
        }
    }
}
