import QtQuick
import Utils 1.0

// One pending request per device and action: a new send or a reset detaches the
// previous reply, so its callback never runs, also when it is already queued.
QtObject {
    id: holder
    property var active: null
    readonly property bool busy: active !== null
    // Starts a request builder; replaced in tests.
    property var start: function (params, reply) {
        params.setRetry(1).setTimeout(10000).openLog(false).bind(holder).go(reply)
    }

    function reset() {
        const reply = active
        active = null
        if (reply) {
            reply.cancel()
            reply.destroy()
        }
    }

    function send(params, callback) {
        reset()
        const reply = replyComponent.createObject(holder, { callback: callback })
        active = reply
        start(params, reply)
    }

    function finished(reply) {
        if (active === reply) {
            active = null
            reply.callback(reply.json, reply.errorText)
        }
        reply.destroy()
    }

    property Component replyComponent: Component {
        NetworkCallable {
            id: reply
            property var callback: null
            property var json: null
            property string errorText: ""
            onError: (status, errorString, result) => errorText = errorString
            onSuccess: result => {
                try {
                    json = JSON.parse(result)
                } catch (e) {
                    json = null
                }
            }
            onFinish: holder.finished(reply)
        }
    }
}
