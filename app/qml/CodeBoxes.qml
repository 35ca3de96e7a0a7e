import QtQuick
import QtQuick.Controls

// Six one-digit boxes: a digit moves on, Backspace in an empty box goes back.
Row {
    id: boxes
    property int boxSize: 44
    property color accent: ThemeUI.primaryColor
    readonly property string code: {
        let s = ""
        for (let i = 0; i < 6; ++i) s += repeater.itemAt(i) ? repeater.itemAt(i).text : ""
        return s
    }
    signal completed(string code)
    spacing: 8

    function clear() { for (let i = 0; i < 6; ++i) if (repeater.itemAt(i)) repeater.itemAt(i).text = "" }
    function focusFirst() { if (repeater.itemAt(0)) repeater.itemAt(0).forceActiveFocus() }

    Repeater {
        id: repeater
        model: 6
        TextField {
            required property int index
            objectName: "digit" + index
            width: boxes.boxSize
            height: boxes.boxSize + 4
            horizontalAlignment: TextInput.AlignHCenter
            font.pixelSize: 20
            maximumLength: 1
            validator: RegularExpressionValidator { regularExpression: /[0-9]?/ }
            background: Rectangle { radius: 8; color: "white"; border.color: parent.activeFocus ? boxes.accent : "#dcdcdc" }
            onTextEdited: {
                if (text.length !== 1) return
                if (index < 5) repeater.itemAt(index + 1).forceActiveFocus()
                if (boxes.code.length === 6) boxes.completed(boxes.code)
            }
            Keys.onPressed: function (event) {
                if (event.key === Qt.Key_Backspace && text === "" && index > 0) {
                    const previous = repeater.itemAt(index - 1)
                    previous.text = ""
                    previous.forceActiveFocus()
                    event.accepted = true
                }
            }
        }
    }
}
