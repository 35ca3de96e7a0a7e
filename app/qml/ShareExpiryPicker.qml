import QtQuick
import QtQuick.Controls
import FluentUI

// A date and time field in "yyyy-MM-dd HH:mm"; a finished edit hands over the parsed value.
FluTextBox {
    id: field
    property real timestamp: 0
    property real minimum: 0
    property real maximum: 0
    readonly property string format: "yyyy-MM-dd HH:mm"
    signal selected(real value)
    placeholderText: format

    function shown() { return timestamp > 0 ? Qt.formatDateTime(new Date(timestamp), format) : "" }
    text: shown()
    onEditingFinished: {
        const value = Date.fromLocaleString(Qt.locale("C"), text, format)
        const ms = value instanceof Date ? value.getTime() : NaN
        if (!isNaN(ms) && ms !== Math.floor(timestamp / 60000) * 60000) selected(ms)
        text = Qt.binding(shown)
    }
}
