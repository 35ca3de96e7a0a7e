import QtQuick

// The key-mapping editor over the phone picture: one button or joystick per
// row of `model`, each centred at its row's fractions of this layer. While it
// shows it takes all mouse input, so nothing reaches the phone.
Rectangle {
    id: overlay

    property var model: null

    color: "#A0000000"

    readonly property int keyRole: 257
    readonly property int pxRole: 258
    readonly property int pyRole: 259
    readonly property int cxRole: 260
    readonly property int cyRole: 261

    function write(row, value, role) {
        if (model) model.setData(model.index(row, 0), value, role)
    }

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onWheel: wheel => wheel.accepted = true
    }

    Repeater {
        model: overlay.model
        delegate: Item {
            id: cell
            required property int index
            required property string key
            required property real px
            required property real py
            required property int cx
            required property int cy
            required property int type
            readonly property Item editor: loader.item
            objectName: "keyMapCell_" + index
            width: overlay.width
            height: overlay.height

            function placeEditor() {
                const item = loader.item
                if (!item) return
                item.x = Qt.binding(() => cell.px * cell.width - item.width / 2)
                item.y = Qt.binding(() => cell.py * cell.height - item.height / 2)
            }
            function storeCentre() {
                const item = loader.item
                if (!item || cell.width <= 0 || cell.height <= 0) return
                overlay.write(cell.index, (item.x + item.width / 2) / cell.width, overlay.pxRole)
                overlay.write(cell.index, (item.y + item.height / 2) / cell.height, overlay.pyRole)
            }
            function storeJoystickKeys() {
                const j = loader.item
                if (!j || !j.keysShown) return
                overlay.write(cell.index, [j.keyW.keyText, j.keyS.keyText, j.keyA.keyText, j.keyD.keyText].join("|"),
                              overlay.keyRole)
            }

            Loader {
                id: loader
                sourceComponent: cell.type === 1 ? joystickComponent : buttonComponent
                onLoaded: cell.placeEditor()
            }

            Component {
                id: buttonComponent
                KeyMappingButton {
                    area: cell
                    width: cell.cx
                    height: cell.cy
                    keyText: cell.key
                    onKeyTextChanged: if (keyText !== cell.key) overlay.write(cell.index, keyText, overlay.keyRole)
                    onDraggingChanged: { cell.storeCentre(); if (!dragging) cell.placeEditor() }
                    onDeleteRequested: overlay.model.deleteItem(cell.key)
                }
            }

            Component {
                id: joystickComponent
                JoystickMapping {
                    id: joystick
                    property bool keysShown: false
                    area: cell
                    radius: cell.cx / 2
                    Component.onCompleted: {
                        const parts = cell.key.split("|")
                        if (parts.length === 4) {
                            keyW.keyText = parts[0]
                            keyS.keyText = parts[1]
                            keyA.keyText = parts[2]
                            keyD.keyText = parts[3]
                        }
                        keysShown = true
                    }
                    onRadiusChanged: {
                        if (radius * 2 === cell.cx) return
                        overlay.write(cell.index, radius * 2, overlay.cxRole)
                        overlay.write(cell.index, radius * 2, overlay.cyRole)
                        cell.placeEditor()
                    }
                    onDraggingChanged: { cell.storeCentre(); if (!dragging) cell.placeEditor() }
                    onDeleteRequested: overlay.model.deleteItem(cell.key)
                    Connections {
                        target: joystick.keyW
                        function onKeyTextChanged() { cell.storeJoystickKeys() }
                    }
                    Connections {
                        target: joystick.keyS
                        function onKeyTextChanged() { cell.storeJoystickKeys() }
                    }
                    Connections {
                        target: joystick.keyA
                        function onKeyTextChanged() { cell.storeJoystickKeys() }
                    }
                    Connections {
                        target: joystick.keyD
                        function onKeyTextChanged() { cell.storeJoystickKeys() }
                    }
                }
            }
        }
    }
}
