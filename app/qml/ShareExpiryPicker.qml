import QtQuick
import QtQuick.Controls
import FluentUI
import "."

// A date and time field in "yyyy-MM-dd HH:mm"; a finished edit or the calendar hands over the value.
FluTextBox {
    id: field
    property real timestamp: 0
    property real minimum: 0
    property real maximum: 0
    readonly property string format: "yyyy-MM-dd HH:mm"
    readonly property alias calendar: calendar
    signal selected(real value)
    placeholderText: format
    cleanEnabled: false
    rightPadding: 32

    function shown() { return timestamp > 0 ? Qt.formatDateTime(new Date(timestamp), format) : "" }
    text: shown()
    onEditingFinished: {
        const value = Date.fromLocaleString(Qt.locale("C"), text, format)
        const ms = value instanceof Date ? value.getTime() : NaN
        if (!isNaN(ms) && ms !== Math.floor(timestamp / 60000) * 60000) selected(ms)
        text = Qt.binding(shown)
    }
    function openCalendar() { calendar.openAt(timestamp > 0 ? timestamp : minimum) }

    FluIconButton {
        objectName: "calendarButton"
        anchors { right: parent.right; verticalCenter: parent.verticalCenter; rightMargin: 2 }
        width: 28
        height: 28
        iconText: "▦"
        iconSize: 13
        focusPolicy: Qt.NoFocus
        enabled: field.enabled
        onClicked: field.openCalendar()
    }
    ShareCalendarPopup {
        id: calendar
        minimum: field.minimum
        maximum: field.maximum
        onPicked: value => field.selected(value)
    }
}
