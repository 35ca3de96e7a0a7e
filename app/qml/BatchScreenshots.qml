import QtQuick
import Qt.labs.platform as Platform
import FluentUI
import Utils 1.0
import "."

// A batch screenshot of the ticked devices: the service's addresses are asked for,
// and 1.5 s later every picture is downloaded into the user's pictures folder,
// in a folder named after the edition.
Item {
    id: shots
    visible: false

    property var screenshotArr: []
    property string apiHost: AppConfig.apiHost
    property string folder: FluTools.toLocalPath(Platform.StandardPaths.writableLocation(Platform.StandardPaths.PicturesLocation))
                            + "/" + AppConfig.projectName
    property var now: function () { return new Date() }
    // True while the service is asked for the addresses.
    property bool asking: false
    // One attempt: a retried batch would take new pictures of every phone; a failure is logged.
    property var sendJson: function (url, padCodes, callable) {
        Network.postJson(url).addList("padCodes", padCodes).setRetry(1).bind(shots).go(callable)
    }
    property var download: function (url, path, callable) {
        Network.get(url).toDownload(path).bind(shots).go(callable)
    }
    property var createDirectory: function (path) { return typeof Utils !== "undefined" && Utils.createDirectory(path) }
    // The file's path, or "" when the name would leave the folder.
    property var fileInside: function (dir, name) { return Utils.fileInside(dir, name) }
    readonly property alias screenshotDelayTimer: delay
    // Who asked for the pictures (a phone's code; the last request's), told where they went.
    property string requester: ""
    property Component downloadCallableComponent: Component { NetworkCallable {} }
    signal saved(string folder, int count, string requester)

    function log() { if (typeof Logger !== "undefined") Logger.log.apply(Logger, arguments) }

    function reqBatchScreenshot(padCodes, from) {
        if (!padCodes || padCodes.length === 0) return
        requester = from ? String(from) : ""
        asking = true
        sendJson(apiHost + "/padManage/padScreenshotsNew", padCodes, callable)
    }

    function onReply(text) {
        let reply
        try {
            reply = JSON.parse(text)
        } catch (e) {
            return log("batch screenshot reply unreadable:", e)
        }
        log("batch screenshot reply:", reply ? reply.code : "", reply && Array.isArray(reply.data) ? reply.data.length : 0)
        if (!reply || reply.code !== 200 || !Array.isArray(reply.data)) return
        screenshotArr = reply.data
        delay.restart()
    }

    // The `format` query value of an address, or "".
    function getFormatFromUrl(url) {
        const m = String(url).match(/(?:\?|&)format=([^&]+)/)
        return m ? m[1] : ""
    }
    // Only a plain short name from the service becomes the file's extension.
    function fileFormat(url) {
        const format = getFormatFromUrl(url)
        return /^[A-Za-z0-9]{1,8}$/.test(format) ? format : "png"
    }
    // Entries of one run share the time; the index keeps their names apart.
    function fileName(stamp, index, url) { return stamp + index + "." + fileFormat(url) }

    function downloadAll() {
        const stamp = Qt.formatDateTime(now(), "yyyyMMddHHmmsszzz")
        // One level at a time: a new account's home may have no pictures folder yet.
        createDirectory(folder.substring(0, folder.lastIndexOf("/")))
        createDirectory(folder)
        const entries = screenshotArr || []
        const run = { folder: folder, requester: requester, left: 0, saved: 0 }
        const jobs = []
        for (let i = 0; i < entries.length; ++i) {
            const url = entries[i] && entries[i].accessUrl ? String(entries[i].accessUrl) : ""
            if (url === "") continue
            const path = fileInside(folder, fileName(stamp, i, url))
            if (path === "") {
                log("batch screenshot: no file for entry", i)
                continue
            }
            jobs.push({ url: url, path: path })
        }
        run.left = jobs.length
        for (const job of jobs) download(job.url, job.path, downloadCallable(run))
    }

    // One callable a picture: the run says where its pictures went once the last one has ended.
    function downloadCallable(run) {
        const callable = downloadCallableComponent.createObject(shots)
        let ok = false
        callable.success.connect(() => { ok = true })
        callable.error.connect((status, errorString) => shots.log("screenshot download failed:", status, errorString))
        callable.finish.connect(() => {
            if (ok) run.saved += 1
            run.left -= 1
            callable.destroy()
            if (run.left === 0 && run.saved > 0) shots.saved(run.folder, run.saved, run.requester)
        })
        return callable
    }

    Timer { id: delay; interval: 1500; repeat: false; onTriggered: shots.downloadAll() }

    NetworkCallable {
        id: callable
        onError: (status, errorString, result) => {
            shots.asking = false
            shots.log("batch screenshot failed:", status, errorString)
        }
        onSuccess: result => {
            shots.asking = false
            shots.onReply(result)
        }
    }
}
