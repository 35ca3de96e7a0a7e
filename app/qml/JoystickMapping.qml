import QtQuick

// The direction joystick of the key-mapping overlay: a circle with its four
// keys around the centre. The wheel resizes it about its centre.
Item {
    id: joystick

    readonly property int itemType: 1
    property int radius: 50
    readonly property int minRadius: 50
    readonly property int maxRadius: 80
    readonly property bool hovering: mouse.containsMouse || deleteMouse.containsMouse
    property bool dragEnabled: true
    property Item area: parent
    readonly property bool dragging: mouse.drag.active
    readonly property alias keyW: keyW
    readonly property alias keyS: keyS
    readonly property alias keyA: keyA
    readonly property alias keyD: keyD
    signal deleteRequested()

    width: radius * 2
    height: radius * 2

    // Wheel steps of 5 pixels; the item moves by the change so its centre stays put.
    function resizeBy(step) {
        const next = Math.max(minRadius, Math.min(maxRadius, radius + step))
        const change = next - radius
        if (change === 0) return
        x -= change
        y -= change
        radius = next
    }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "#661B1F27"
        border.color: "#99FFFFFF"
        border.width: 2
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        drag.target: joystick.dragEnabled ? joystick : null
        drag.minimumX: 0
        drag.minimumY: 0
        drag.maximumX: joystick.area ? joystick.area.width - joystick.width : 0
        drag.maximumY: joystick.area ? joystick.area.height - joystick.height : 0
        onWheel: wheel => joystick.resizeBy(wheel.angleDelta.y > 0 ? 5 : wheel.angleDelta.y < 0 ? -5 : 0)
    }

    readonly property real offset: 0.6 * minRadius
    KeyMappingButton {
        id: keyW
        keyText: "W"; dragEnabled: false; deleteEnabled: false
        x: joystick.radius - width / 2; y: joystick.radius - joystick.offset - height / 2
    }
    KeyMappingButton {
        id: keyS
        keyText: "S"; dragEnabled: false; deleteEnabled: false
        x: joystick.radius - width / 2; y: joystick.radius + joystick.offset - height / 2
    }
    KeyMappingButton {
        id: keyA
        keyText: "A"; dragEnabled: false; deleteEnabled: false
        x: joystick.radius - joystick.offset - width / 2; y: joystick.radius - height / 2
    }
    KeyMappingButton {
        id: keyD
        keyText: "D"; dragEnabled: false; deleteEnabled: false
        x: joystick.radius + joystick.offset - width / 2; y: joystick.radius - height / 2
    }

    Rectangle {
        objectName: "joystickDeleteMark"
        visible: joystick.hovering
        anchors { right: parent.right; top: parent.top }
        width: 14
        height: 14
        radius: 7
        color: "#FF4D4D"
        Text { anchors.centerIn: parent; text: "\u00D7"; color: "white"; font.pixelSize: 11 }
        MouseArea {
            id: deleteMouse
            anchors.fill: parent
            hoverEnabled: true
            onClicked: joystick.deleteRequested()
        }
    }
}
