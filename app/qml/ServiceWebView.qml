import QtQuick
import QtWebEngine
import QtWebChannel

// A web view of the service's pages on the program's shared profile, with
// its page bridge. logTag names it in the new-window log line; plain views
// (the two-factor popup) offer no file chooser and open no windows.
WebEngineView {
    id: view
    property alias bridge: pageBridge
    property string logTag: "[WebEngineView]"
    property bool plain: false

    profile: webEngineProfile
    webChannel: WebChannel { registeredObjects: [pageBridge] }

    WebEngineBridge { id: pageBridge; pageUrl: view.url }

    onContextMenuRequested: function (request) { request.accepted = true }

    onFileDialogRequested: function (request) {
        if (plain) return
        request.accepted = true
        chooser.request = request
        chooser.open()
    }

    onNewWindowRequested: function (request) {
        if (plain) return
        const url = request.requestedUrl.toString()
        Logger.log(logTag + " newWindowRequested:", url)
        if (url.indexOf("download") >= 0 || url.indexOf("export") >= 0 || url.indexOf("file") >= 0)
            downloadHandler.downloadUrl(url, "")
        else if (/^https?:\/\//i.test(url))
            Qt.openUrlExternally(url)
    }

    // Stops the page and leaves it blank before the view goes away.
    function teardown(tag) {
        try {
            stop()
            url = "about:blank"
        } catch (e) {
            console.warn(tag + " teardown failed:", e)
        }
    }

    FileChooser {
        id: chooser
        objectName: "webFileChooser"
        property var request: null
        title: qsTr("选择上传文件")
        startIn: "home"
        onAccepted: files => { if (request) request.dialogAccept(files); request = null }
        onRejected: { if (request) request.dialogReject(); request = null }
        onFailed: message => {
            if (request) request.dialogReject()
            request = null
            const shown = view.Window.window
            if (shown && typeof shown.showError === "function") shown.showError(message)
        }
    }
}
