import QtQuick
import Utils 1.0

// Envelope handling for the account popups: ok(data) on code 200, else
// the reply's message (or a fallback) as a notice of the hosting window.
QtObject {
    id: requests
    property var host  // the window whose notices are used
    property Component callableComponent: Component { NetworkCallable {} }

    function notify(text) { if (host && text) host.showError(text) }

    // handlers: ok(data), fail(reply) (default: msg), unreadable() (default: nothing),
    // error(status, text) (default: the text)
    function send(builder, handlers) {
        const callable = callableComponent.createObject(requests)
        callable.success.connect(function (result) {
            let reply
            try {
                reply = JSON.parse(result)
            } catch (e) {
                if (handlers.unreadable) handlers.unreadable()
                return
            }
            if (reply && reply.code === 200) { if (handlers.ok) handlers.ok(reply.data) }
            else if (handlers.fail) handlers.fail(reply || {})
            else notify(reply ? reply.msg : "")
        })
        callable.error.connect(function (status, errorString) {
            if (handlers.error) handlers.error(status, errorString)
            else notify(errorString)
        })
        callable.finish.connect(function () { callable.destroy() })
        builder.go(callable)
    }
}
