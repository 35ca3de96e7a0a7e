import QtQuick

// The key-mapping editor over the phone picture: one button or joystick per
// row of `model`, each centred at its row's fractions of this layer. While it
// shows it takes all mouse input, so nothing reaches the phone; a left click on
// the picture adds a key there.
Rectangle {
    id: overlay

    property var model: null

    color: "#A0000000"

    readonly property int keyRole: 257
    readonly property int pxRole: 258
    readonly property int pyRole: 259
    readonly property int cxRole: 260
    readonly property int cyRole: 261

    readonly property int newKeySize: 30

    function write(row, value, role) {
        if (model) model.setData(model.index(row, 0), value, role)
    }

    // Adds a key centred at (x, y) of this layer, kept whole inside it; with `edit` it
    // takes the next key typed, as a clicked key does.
    function addKeyAt(x, y, edit) {
        if (!model || width <= 0 || height <= 0) return
        const half = newKeySize / 2
        const cx = Math.min(Math.max(x, half), Math.max(half, width - half))
        const cy = Math.min(Math.max(y, half), Math.max(half, height - half))
        model.addItem(2, "J")
        write(0, cx / width, pxRole)
        write(0, cy / height, pyRole)
        if (!edit) return
        const added = cells.itemAt(0) ? cells.itemAt(0).editor : null
        if (added) {
            added.inEditMode = true
            added.forceActiveFocus()
        }
    }

    // Where a new key covers none of the keys and joysticks there are: the middle when
    // it is free, else the free place nearest to it on a grid of key-sized steps.
    function freePlace() {
        const size = newKeySize
        const gap = 6
        const taken = []
        for (let i = 0; model && i < model.rowCount(); ++i) {
            const r = model.get(i)
            taken.push({ x: r.px * width - r.cx / 2, y: r.py * height - r.cy / 2, w: r.cx, h: r.cy })
        }
        const free = (cx, cy) => {
            const x = cx - size / 2, y = cy - size / 2
            if (x < 0 || y < 0 || x + size > width || y + size > height) return false
            return taken.every(t => x + size + gap <= t.x || t.x + t.w + gap <= x
                                    || y + size + gap <= t.y || t.y + t.h + gap <= y)
        }
        const step = size + gap
        const places = []
        const reach = Math.ceil(Math.max(width, height) / step)
        for (let i = -reach; i <= reach; ++i)
            for (let j = -reach; j <= reach; ++j)
                places.push({ x: width / 2 + i * step, y: height / 2 + j * step })
        places.sort((a, b) => Math.hypot(a.x - width / 2, a.y - height / 2) - Math.hypot(b.x - width / 2, b.y - height / 2))
        return places.find(p => free(p.x, p.y)) || { x: width / 2, y: height / 2 }
    }
    function addKey() {
        const place = freePlace()
        addKeyAt(place.x, place.y, false)
    }

    MouseArea {
        objectName: "keyMapPicture"
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onWheel: wheel => wheel.accepted = true
        onClicked: mouse => { if (mouse.button === Qt.LeftButton) overlay.addKeyAt(mouse.x, mouse.y, true) }
    }

    Repeater {
        id: cells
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
