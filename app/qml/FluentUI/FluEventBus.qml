pragma Singleton
import QtQuick

// Named events between windows and pages: FluEvent objects subscribe by name;
// post(name, data) calls every subscriber of that name in registration order.
QtObject {
    property var subscribers: []

    function register(event) {
        if (subscribers.indexOf(event) < 0) subscribers.push(event)
    }
    function unregister(event) {
        const i = subscribers.indexOf(event)
        if (i >= 0) subscribers.splice(i, 1)
    }
    function post(name, data) {
        const targets = subscribers.filter(e => e.name === name)
        for (const e of targets) {
            try {
                e.triggered(data === undefined ? ({}) : data)
            } catch (err) {
                console.warn("FluEventBus", name, err)
            }
        }
        return targets.length
    }
}
