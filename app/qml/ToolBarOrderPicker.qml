import QtQuick
import "ToolBarRules.js" as Rules

// Tool tiles in a wrapping grid; a pressed tile's face follows the pointer and
// the model moves the tile to the place under the face's centre.
Rectangle {
    id: picker

    property var model: null
    property int tileSize: 56
    property int tileSpacing: 6
    property int contentMargin: 8
    property color backgroundColor: "#FF0B2F52"
    property color borderColor: "#133b66"
    signal dragFinished()

    radius: 8
    color: backgroundColor
    border.color: borderColor
    implicitWidth: 600
    implicitHeight: grid.implicitHeight + 2 * contentMargin

    function indexAt(centreX, centreY) {
        return Rules.pickerIndex(centreX, centreY, grid.width, model ? model.count : 0, tileSize, tileSpacing)
    }

    function moveTile(from, to) {
        if (from >= 0 && to >= 0 && from !== to) model.move(from, to, 1)
    }

    Flow {
        id: grid
        objectName: "pickerGrid"
        x: picker.contentMargin
        y: picker.contentMargin
        width: picker.width - 2 * picker.contentMargin
        spacing: picker.tileSpacing
        move: Transition { NumberAnimation { properties: "x,y"; duration: 160 } }

        Repeater {
            model: picker.model
            delegate: Item {
                id: tile
                required property int index
                required property string name
                required property string icon
                required property string title
                objectName: "pickerTile_" + name
                width: picker.tileSize
                height: picker.tileSize

                DropArea {
                    anchors.fill: parent
                    keys: ["toolTile"]
                    onEntered: drag => picker.moveTile(drag.source.tileIndex, tile.index)
                }

                Item {
                    id: face
                    readonly property int tileIndex: tile.index
                    width: picker.tileSize
                    height: picker.tileSize
                    Drag.active: mouse.drag.active
                    Drag.keys: ["toolTile"]
                    Drag.hotSpot.x: width / 2
                    Drag.hotSpot.y: height / 2
                    scale: mouse.pressed ? 1.08 : 1
                    opacity: mouse.pressed ? 0.92 : 1
                    Behavior on scale { NumberAnimation { duration: 120 } }
                    Behavior on opacity { NumberAnimation { duration: 120 } }

                    states: State {
                        when: mouse.pressed
                        ParentChange { target: face; parent: dragLayer }
                    }

                    Image {
                        id: tileIcon
                        objectName: "pickerTileIcon"
                        anchors { horizontalCenter: parent.horizontalCenter; top: parent.top; topMargin: 4 }
                        width: 20
                        height: 20
                        source: tile.icon
                        sourceSize: Qt.size(48, 48)
                    }
                    // Below the icon, never over it: long titles take two tight lines.
                    Text {
                        objectName: "pickerTileTitle"
                        anchors { left: parent.left; right: parent.right; top: tileIcon.bottom; bottom: parent.bottom
                                  leftMargin: 1; rightMargin: 1; topMargin: 2 }
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        lineHeightMode: Text.FixedHeight
                        lineHeight: 12
                        text: tile.title
                        color: "white"
                        font.pixelSize: 10
                    }
                    MouseArea {
                        id: mouse
                        anchors.fill: parent
                        cursorShape: Qt.SizeAllCursor
                        drag.target: face
                        drag.threshold: 0
                        drag.minimumX: 0
                        drag.minimumY: 0
                        drag.maximumX: dragLayer.width - face.width
                        drag.maximumY: dragLayer.height - face.height
                        onPositionChanged: {
                            if (!drag.active) return
                            picker.moveTile(tile.index, picker.indexAt(face.x + face.width / 2, face.y + face.height / 2))
                        }
                        onReleased: finish(true)
                        // A drag whose grab is taken away (another window, a busy machine) still ends.
                        onCanceled: finish(false)
                        function finish(dropped) {
                            if (dropped) face.Drag.drop()
                            face.x = 0
                            face.y = 0
                            picker.dragFinished()
                        }
                    }
                }
            }
        }
    }

    // The lifted face moves here, above every tile.
    Item {
        id: dragLayer
        x: grid.x
        y: grid.y
        width: grid.width
        height: grid.height
        z: 1
    }
}
