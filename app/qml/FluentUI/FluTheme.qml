pragma Singleton
import QtQuick

// One palette and one type scale, light and dark.
QtObject {
    property bool dark: false
    property color primaryColor: "#007aff"
    readonly property color accentHover: Qt.lighter(primaryColor, 1.15)
    readonly property color accentPressed: Qt.darker(primaryColor, 1.15)
    readonly property color windowBackground: dark ? "#202020" : "#f3f3f3"
    readonly property color surface: dark ? "#2b2b2b" : "#ffffff"
    readonly property color surfaceAlt: dark ? "#323232" : "#f9f9f9"
    readonly property color border: dark ? "#3d3d3d" : "#e0e0e0"
    readonly property color textPrimary: dark ? "#ffffff" : "#1a1a1a"
    readonly property color textSecondary: dark ? "#c5c5c5" : "#5f5f5f"
    readonly property color textDisabled: dark ? "#787878" : "#a0a0a0"
    readonly property color controlHover: dark ? "#3a3a3a" : "#f0f0f0"
    readonly property color controlPressed: dark ? "#454545" : "#e5e5e5"
    readonly property color errorColor: "#c42b1c"
    readonly property color successColor: "#0f7b0f"
    readonly property color infoColor: "#005fb8"

    readonly property int radius: 4
    readonly property int fontCaption: 12
    readonly property int fontBody: 13
    readonly property int fontSubtitle: 16
    readonly property int fontTitle: 20
    readonly property string fontFamily: Qt.application.font.family
}
