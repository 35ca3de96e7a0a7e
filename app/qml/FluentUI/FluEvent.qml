import QtQuick

// A subscriber of the event bus; lives as long as its parent.
QtObject {
    id: event
    property string name
    signal triggered(var data)
    Component.onCompleted: FluEventBus.register(event)
    Component.onDestruction: FluEventBus.unregister(event)
}
