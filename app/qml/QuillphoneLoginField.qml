import QtQuick

// The sign-in field of the sister edition: the one field in its style.
IconTextField {
    implicitWidth: 360
    implicitHeight: 48
    fieldRadius: 12
    fieldFontSize: 14
    inputTextColor: "#1f1f1f"
    fieldBorderColor: "#e4ddd0"
    hoverBorderColor: "#e4ddd0"
    flatFrameOnAnyFocus: true
    horizontalPadding: 14
    passwordCharacter: "\u2022"
    passwordMaskDelay: 0
    clearButtonSize: 36
    clearForPassword: false
    visibilityButtonSize: 44
    visibilityWhenEmpty: true
}
