import QtQuick
import QtQuick.Controls
import FluentUI

// An integer field with up and down chevrons; every value is clamped to the
// bounds, whichever order from and to are given in.
Item {
    id: spin
    property int from: 0
    property int to: 999999
    property int value: 0
    property bool editable: true
    property bool disabled: false
    readonly property int lower: Math.min(from, to)
    readonly property int upper: Math.max(from, to)

    implicitWidth: 120
    implicitHeight: 32
    opacity: disabled ? 0.5 : 1

    function clamp(v) { return Math.max(lower, Math.min(upper, v)) }
    function setValue(v) {
        if (disabled) return
        value = clamp(v)
        if (!field.activeFocus) field.text = String(value)
    }
    // Takes the typed text as the value; unreadable text keeps the old one.
    function commitInput() {
        const typed = field.text.trim()
        if (/^[+-]?\d+$/.test(typed) && !disabled) value = clamp(parseInt(typed, 10))
        field.text = String(value)
    }

    onValueChanged: if (!field.activeFocus) field.text = String(value)
    Component.onCompleted: { value = clamp(value); field.text = String(value) }

    Rectangle {
        anchors.fill: parent
        radius: FluTheme.radius
        color: FluTheme.surface
        border.color: field.activeFocus ? FluTheme.primaryColor : FluTheme.border
    }
    TextInput {
        id: field
        objectName: "field"
        anchors { left: parent.left; right: chevrons.left; top: parent.top; bottom: parent.bottom }
        horizontalAlignment: TextInput.AlignHCenter
        verticalAlignment: TextInput.AlignVCenter
        readOnly: !spin.editable || spin.disabled
        selectByMouse: true
        color: FluTheme.textPrimary
        font.pixelSize: FluTheme.fontBody
        Keys.onUpPressed: spin.setValue(spin.value + 1)
        Keys.onDownPressed: spin.setValue(spin.value - 1)
        onEditingFinished: spin.commitInput()
        onActiveFocusChanged: if (!activeFocus) spin.commitInput()
    }
    Column {
        id: chevrons
        width: 30
        anchors { right: parent.right; top: parent.top; bottom: parent.bottom }
        FluIconButton {
            objectName: "up"
            width: 30; height: parent.height / 2
            iconText: "\u25B4"; iconSize: 10
            enabled: !spin.disabled && spin.value < spin.upper
            onClicked: spin.setValue(spin.value + 1)
        }
        FluIconButton {
            objectName: "down"
            width: 30; height: parent.height / 2
            iconText: "\u25BE"; iconSize: 10
            enabled: !spin.disabled && spin.value > spin.lower
            onClicked: spin.setValue(spin.value - 1)
        }
    }
}
