import QtQuick
import QtQuick.Controls
import FluentUI
import "EmailSuggestions.js" as EmailSuggestions

// The single-line field of the sign-in and account pages: clear and eye
// buttons, optional address completion. The editions differ only in the style
// properties (QuillphoneLoginField sets the sister edition's).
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
    property color hoverBorderColor: "#999999"
    property bool flatFrame: false
    // With flatFrame: the border shows on any focus, not only on Tab and Backtab.
    property bool flatFrameOnAnyFocus: false
    property int horizontalPadding: 12
    property string passwordCharacter: ""
    property int passwordMaskDelay: -1
    property int clearButtonSize: 24
    property bool clearEnabled: true
    property bool clearForPassword: true
    property int visibilityButtonSize: 24
    // The eye button also shows while the password field is empty.
    property bool visibilityWhenEmpty: false
    // Room kept free on the right for a button placed over the field.
    property int trailingPadding: 0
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
        leftPadding: root.horizontalPadding
        rightPadding: root.horizontalPadding + root.trailingPadding + (clear.visible ? root.clearButtonSize + 4 : 0)
                      + (eye.visible ? root.visibilityButtonSize + 4 : 0)
        background: Rectangle {
            radius: root.fieldRadius
            color: root.fieldColor
            border.width: !root.flatFrame ? 1
                        : input.activeFocus && (root.flatFrameOnAnyFocus || input.focusReason === Qt.TabFocusReason
                                                || input.focusReason === Qt.BacktabFocusReason) ? 1 : 0
            border.color: root.readonly ? root.fieldBorderColor
                        : input.activeFocus ? ThemeUI.primaryColor
                        : input.hovered ? root.hoverBorderColor : root.fieldBorderColor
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
        anchors { right: parent.right; rightMargin: 8 + root.trailingPadding; verticalCenter: parent.verticalCenter }
        spacing: 4
        FluIconButton {
            id: eye
            objectName: "visibilityButton"
            visible: root.password && !root.readonly && (root.visibilityWhenEmpty || input.text !== "")
            width: root.visibilityButtonSize; height: root.visibilityButtonSize
            iconSource: root.passwordVisible ? root.eyeIconSource : root.eyeOffIconSource
            iconText: root.passwordVisible ? "\u25C9" : "\u25CE"
            focusPolicy: Qt.NoFocus
            onReleased: root.passwordVisible = !root.passwordVisible
        }
        FluIconButton {
            id: clear
            objectName: "clearButton"
            visible: root.clearEnabled && (root.clearForPassword || !root.password) && !root.readonly && input.text !== ""
            width: root.clearButtonSize; height: root.clearButtonSize
            iconSource: root.clearIconSource
            iconText: "\u2715"
            iconSize: 10
            focusPolicy: Qt.NoFocus
            onReleased: input.clear()
        }
    }
    // The platform's password character and mask delay unless a style sets its own.
    Binding { target: input; property: "passwordCharacter"; value: root.passwordCharacter; when: root.passwordCharacter !== "" }
    Binding { target: input; property: "passwordMaskDelay"; value: root.passwordMaskDelay; when: root.passwordMaskDelay >= 0 }
    EmailSuggestionList {
        id: suggestions
        objectName: "emailSuggestions"
        field: root
        domains: root.emailDomains
        onTaken: function (address) {
            input.text = address
            input.cursorPosition = address.length
            input.forceActiveFocus()
        }
    }
}
