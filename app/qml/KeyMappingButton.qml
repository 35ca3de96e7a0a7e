import QtQuick

// A key button of the key-mapping overlay: a round button with its key text.
// Clicking it takes the next key typed; dragging moves it inside `area`.
Rectangle {
    id: button

    readonly property int itemType: 2
    property string keyText: "A"
    property bool inEditMode: false
    readonly property bool hovering: mouse.containsMouse || deleteMouse.containsMouse
    property bool dragEnabled: true
    property bool deleteEnabled: true
    // The item whose bounds a drag stays inside.
    property Item area: parent
    readonly property bool dragging: mouse.drag.active
    signal deleteRequested()

    width: 30
    height: 30
    radius: Math.min(width, height) / 2
    color: "#E61B1F27"
    border.color: inEditMode ? "cyan" : "#99FFFFFF"
    border.width: inEditMode ? 3 : 1

    Text {
        anchors.centerIn: parent
        visible: !button.inEditMode
        text: button.keyText
        color: "white"
        font.pixelSize: Math.max(1, button.height * 0.45)
        font.bold: true
    }

    // The cursor shown in place of the text while the next key is awaited.
    Rectangle {
        id: cursor
        anchors.centerIn: parent
        visible: button.inEditMode
        width: 2
        height: button.height * 0.5
        color: "white"
        SequentialAnimation on opacity {
            running: button.inEditMode
            loops: Animation.Infinite
            NumberAnimation { from: 0; to: 1; duration: 500 }
            NumberAnimation { from: 1; to: 0; duration: 500 }
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        drag.target: button.dragEnabled ? button : null
        drag.minimumX: 0
        drag.minimumY: 0
        drag.maximumX: button.area ? button.area.width - button.width : 0
        drag.maximumY: button.area ? button.area.height - button.height : 0
        onClicked: {
            button.inEditMode = true
            button.forceActiveFocus()
        }
    }

    Keys.onPressed: event => {
        if (!inEditMode) return
        if (event.text !== "") keyText = event.text.toUpperCase()
        inEditMode = false
        event.accepted = true
    }
    onActiveFocusChanged: if (!activeFocus) inEditMode = false

    Rectangle {
        objectName: "keyDeleteMark"
        visible: (button.hovering || button.inEditMode) && button.deleteEnabled
        anchors { right: parent.right; top: parent.top; rightMargin: -4; topMargin: -4 }
        width: 12
        height: 12
        radius: 6
        color: "#FF4D4D"
        Text { anchors.centerIn: parent; text: "\u00D7"; color: "white"; font.pixelSize: 10 }
        MouseArea {
            id: deleteMouse
            anchors.fill: parent
            hoverEnabled: true
            onClicked: button.deleteRequested()
        }
    }
}
