import QtQuick
import FluentUI

// The main window's common dialog: callers reset it, set texts and
// listeners, then open it. showPrompt adds "下次不再提示" (value in checked).
GenericDialog {
    id: dialog
    property bool showPrompt: false
    property bool checked: false

    function reset(title, message, prompt) {
        dialog.title = title
        dialog.message = message
        showPrompt = prompt
        checked = false
        buttonFlags = FluContentDialogType.NegativeButton | FluContentDialogType.PositiveButton
        onNeutralClickListener = null
        onNegativeClickListener = null
        onPositiveClickListener = null
    }

    contentDelegate: showPrompt ? promptRow : null
    Component {
        id: promptRow
        FluCheckBox {
            objectName: "promptCheck"
            text: qsTr("下次不再提示")
            checked: dialog.checked
            onClicked: dialog.checked = checked
        }
    }
}
