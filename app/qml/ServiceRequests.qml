import QtQuick
import Utils 1.0

// Envelope handling of the pages' requests: ok(data, reply) on code 200, else
// the reply's message as a notice of the hosting window.
QtObject {
    id: requests
    property var host  // the window whose notices are used
    property string logTag: ""  // when set, unreadable replies and failures are logged under it
    property Component callableComponent: Component { NetworkCallable {} }

    function notify(text) { if (host && text) host.showError(text) }

    // handlers: ok(data, reply), fail(reply) (default: msg), unreadable() (default: nothing),
    // error(status, text) (default: the text), done(). With an invitation code the
    // request is started through AppConfig.sendLoginRequest. The callable goes with the request.
    function send(builder, handlers, invitation) {
        const callable = callableComponent.createObject(requests)
        callable.success.connect(function (result) {
            let reply
            try {
                reply = JSON.parse(result)
            } catch (e) {
                if (logTag !== "") Logger.warn(logTag, "reply is not JSON:", e)
                if (handlers.unreadable) handlers.unreadable()
                return
            }
            if (reply && reply.code === 200) { if (handlers.ok) handlers.ok(reply.data, reply) }
            else if (handlers.fail) handlers.fail(reply || {})
            else notify(reply ? reply.msg : "")
        })
        callable.error.connect(function (status, errorString, result) {
            if (logTag !== "") Logger.debug(logTag, "request failed", status, errorString, result)
            if (handlers.error) handlers.error(status, errorString)
            else notify(errorString)
        })
        callable.finish.connect(function () {
            if (handlers.done) handlers.done()
            callable.destroy()
        })
        if (invitation !== undefined) AppConfig.sendLoginRequest(builder, callable, invitation)
        else builder.go(callable)
    }
}
