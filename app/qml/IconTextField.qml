import QtQuick
import QtQuick.Controls
import FluentUI
import "EmailSuggestions.js" as EmailSuggestions

// The single-line field of the sign-in and account pages: clear and eye
// buttons, optional address completion.
Item {
    id: root
    property alias text: input.text
    property alias placeholderText: input.placeholderText
    property url clearIconSource
    property url eyeIconSource
    property url eyeOffIconSource
    property bool password: false
    property bool passwordVisible: false
    property bool readonly: false
    property int fieldRadius: 4
    property int fieldFontSize: 16
    property string fieldFontFamily: ""
    property color fieldColor: "white"
    property color fieldBorderColor: "#cccccc"
    property color inputTextColor: "black"
    property bool flatFrame: false
    property int clearButtonSize: 24
    property bool emailSuggestionEnabled: false
    property var emailDomains: EmailSuggestions.domains
    property alias maximumLength: input.maximumLength
    property alias validator: input.validator
    property alias inputMethodHints: input.inputMethodHints
    readonly property bool fieldFocus: input.activeFocus
    signal enterPressed(string text)

    implicitWidth: 300
    implicitHeight: 44

    function focusInput() { input.forceActiveFocus() }

    TextField {
        id: input
        objectName: "input"
        maximumLength: root.emailSuggestionEnabled ? EmailSuggestions.addressLength : 32767
        anchors.fill: parent
        readOnly: root.readonly
        echoMode: root.password && !root.passwordVisible ? TextInput.Password : TextInput.Normal
        font.pixelSize: root.fieldFontSize
        font.family: root.fieldFontFamily !== "" ? root.fieldFontFamily : Qt.application.font.family
        color: root.readonly ? "#999999" : root.inputTextColor
        hoverEnabled: !root.readonly
        selectByMouse: true
        leftPadding: 12
        rightPadding: 12 + (clear.visible ? root.clearButtonSize + 4 : 0) + (eye.visible ? 28 : 0)
        background: Rectangle {
            radius: root.fieldRadius
            color: root.fieldColor
            border.width: root.flatFrame ? (input.activeFocus && (input.focusReason === Qt.TabFocusReason
                                                                  || input.focusReason === Qt.BacktabFocusReason) ? 1 : 0) : 1
            border.color: root.readonly ? root.fieldBorderColor
                        : input.activeFocus ? ThemeUI.primaryColor
                        : input.hovered ? "#999999" : root.fieldBorderColor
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
        anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
        spacing: 4
        FluIconButton {
            id: eye
            visible: root.password && !root.readonly && input.text !== ""
            width: 24; height: 24
            iconSource: root.passwordVisible ? root.eyeIconSource : root.eyeOffIconSource
            iconText: root.passwordVisible ? "\u25C9" : "\u25CE"
            focusPolicy: Qt.NoFocus
            onReleased: root.passwordVisible = !root.passwordVisible
        }
        FluIconButton {
            id: clear
            visible: !root.readonly && input.text !== ""
            width: root.clearButtonSize; height: root.clearButtonSize
            iconSource: root.clearIconSource
            iconText: "\u2715"
            iconSize: 10
            focusPolicy: Qt.NoFocus
            onReleased: input.clear()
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
