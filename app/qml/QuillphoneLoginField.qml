import QtQuick
import QtQuick.Controls
import FluentUI
import "EmailSuggestions.js" as EmailSuggestions

// The sign-in field of the sister edition.
Item {
    id: root
    property alias text: input.text
    property alias placeholderText: input.placeholderText
    property bool password: false
    property bool passwordVisible: false
    property bool readonly: false
    property bool flatFrame: false
    property bool emailSuggestionEnabled: false
    property var emailDomains: EmailSuggestions.domains
    property bool clearEnabled: true
    property int visibilityButtonSize: 44
    property int trailingPadding: 0
    property alias maximumLength: input.maximumLength
    property alias validator: input.validator
    property alias inputMethodHints: input.inputMethodHints
    readonly property bool fieldFocus: input.activeFocus
    signal enterPressed(string text)

    implicitWidth: 360
    implicitHeight: 48

    function focusInput() { input.forceActiveFocus() }

    TextField {
        id: input
        objectName: "input"
        maximumLength: root.emailSuggestionEnabled ? EmailSuggestions.addressLength : 32767
        anchors.fill: parent
        readOnly: root.readonly
        echoMode: root.password && !root.passwordVisible ? TextInput.Password : TextInput.Normal
        passwordCharacter: "\u2022"
        passwordMaskDelay: 0
        font.pixelSize: 14
        color: root.readonly ? "#999999" : "#1f1f1f"
        selectByMouse: true
        leftPadding: 14
        rightPadding: 14 + root.trailingPadding + (eye.visible ? root.visibilityButtonSize : 0) + (clear.visible ? 36 : 0)
        background: Rectangle {
            radius: 12
            color: "white"
            border.width: root.flatFrame && !input.activeFocus ? 0 : 1
            border.color: input.activeFocus ? ThemeUI.primaryColor : "#e4ddd0"
        }
        onTextChanged: if (root.emailSuggestionEnabled) suggestions.update(text, activeFocus)
        onActiveFocusChanged: if (activeFocus && root.emailSuggestionEnabled) suggestions.update(text, true)
        Keys.onPressed: function (event) {
            if (root.emailSuggestionEnabled && suggestions.handleKey(event)) {
                event.accepted = true
                return
            }
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                event.accepted = true
                root.enterPressed(text)
            }
        }
    }
    Row {
        anchors { right: parent.right; rightMargin: root.trailingPadding; verticalCenter: parent.verticalCenter }
        FluIconButton {
            id: clear
            visible: root.clearEnabled && !root.password && !root.readonly && input.text !== ""
            width: 36; height: 36
            iconText: "\u2715"
            iconSize: 10
            focusPolicy: Qt.NoFocus
            onReleased: input.clear()
        }
        FluIconButton {
            id: eye
            visible: root.password && !root.readonly
            width: root.visibilityButtonSize; height: root.visibilityButtonSize
            iconText: root.passwordVisible ? "\u25C9" : "\u25CE"
            focusPolicy: Qt.NoFocus
            onReleased: root.passwordVisible = !root.passwordVisible
        }
    }
    EmailSuggestionList {
        id: suggestions
        field: root
        domains: root.emailDomains
        onTaken: function (address) {
            input.text = address
            input.cursorPosition = address.length
            input.forceActiveFocus()
        }
    }
}
