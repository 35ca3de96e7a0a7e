import QtQuick

// The invisible root object of the application; App.qml derives from it.
Item {
    id: launcher
    visible: false
}
