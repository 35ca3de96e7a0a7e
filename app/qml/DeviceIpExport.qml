import QtQuick
import Qt.labs.platform as Platform
import FluentUI
import Utils 1.0
import "."

// Collects the selected devices' network facts, completes them from the service in
// batches of 500 and writes them to a workbook the user names.
Item {
    id: exporter
    visible: false
    property bool allowed: false
    property int teamId: 0
    readonly property bool busy: pendingRows.length > 0
    property var pendingRows: []
    property var headers: []
    property int nextIndex: 0
    property int generation: 0
    property var request: null
    readonly property int batchSize: 500
    property Component callableComponent: Component { NetworkCallable {} }
    // Replaced in tests: asks for the file (the dialog's accept or reject leads on).
    property var askFile: function (suggested) {
        // the chooser proposes the name in the download folder, or in the home folder without one
        dialog.fileName = String(suggested).split("/").pop()
        dialog.open()
    }
    property var writeWorkbook: function (url, rows, headers) { return Utils.saveDeviceIpWorkbook(url, rows, headers) }
    signal failed(string message)
    // `where` says where the workbook went.
    signal completed(string message, string where)

    onAllowedChanged: if (!allowed) cancel()
    onTeamIdChanged: cancel()
    Component.onDestruction: cancel()

    function text(v) { return v === undefined || v === null ? "" : String(v) }

    function start(rows) {
        if (busy || !allowed) return
        if (!rows || rows.length === 0) return failed(qsTr("Please select a device"))
        const seen = {}
        const kept = []
        for (const r of rows) {
            const code = text(r.padCode)
            if (!code || seen[code]) continue
            seen[code] = true
            kept.push({ padCode: code, padName: text(r.padName), groupName: text(r.groupName), markRemark: text(r.markRemark),
                        proxyIp: text(r.proxyIp), publicIp: text(r.publicIp), ipAddress: text(r.ipAddress),
                        account: "", password: "" })
        }
        if (kept.length === 0) return
        headers = [qsTr("Device ID"), qsTr("Device Name"), qsTr("Group"), qsTr("Remarks"), qsTr("Proxy"),
                   qsTr("IP Address"), qsTr("Region"), qsTr("Account"), qsTr("Password")]
        pendingRows = kept
        generation += 1
        nextIndex = 0
        fetchNext()
    }

    function cancel() {
        generation += 1
        dialog.close()
        if (request) {
            request.destroy()
            request = null
        }
        pendingRows = []
        headers = []
        nextIndex = 0
    }
    function fail() {
        cancel()
        failed(qsTr("Failed to export IP information. Please try again."))
    }

    function suggestedFile() {
        const stamp = new Date().toISOString().replace(/[:.]/g, "-")
        return Platform.StandardPaths.writableLocation(Platform.StandardPaths.DownloadLocation) + "/device-ip-" + stamp + ".xlsx"
    }

    function fetchNext() {
        if (!busy || !allowed) return cancel()
        if (nextIndex >= pendingRows.length) return askFile(suggestedFile())
        const batch = pendingRows.slice(nextIndex, nextIndex + batchSize)
        const gen = generation
        const callable = callableComponent.createObject(exporter)
        request = callable
        const current = () => gen === exporter.generation && exporter.allowed && exporter.request === callable
        callable.success.connect(body => {
            if (!current()) return
            exporter.request = null
            callable.destroy()
            exporter.applyBatch(batch, body)
        })
        callable.error.connect((status, errorString) => {
            if (!current()) return
            exporter.request = null
            callable.destroy()
            exporter.fail()
        })
        Network.postJson(AppConfig.apiHost + "/padManage/exportProxyInfo").addList("padCodes", batch.map(r => r.padCode))
            .setRetry(1).setTimeout(60000).bind(callable).go(callable)
    }

    function applyBatch(batch, body) {
        let reply
        try { reply = JSON.parse(body) } catch (e) { return fail() }
        if (!reply || reply.code !== 200 || !Array.isArray(reply.data)) return fail()
        const byCode = {}
        for (const entry of reply.data) if (entry && entry.padCode !== undefined) byCode[String(entry.padCode)] = entry
        for (const row of batch) {
            const e = byCode[row.padCode]
            if (!e) continue
            row.account = text(e.account)
            row.password = text(e.password)
            const host = text(e.proxyHost)
            if (host) {
                const bracketed = host.indexOf(":") >= 0 && !host.startsWith("[") ? "[" + host + "]" : host
                const port = text(e.proxyPort)
                row.proxyIp = port ? bracketed + ":" + port : bracketed
            }
            if (text(e.publicIp)) row.publicIp = text(e.publicIp)
        }
        nextIndex += batch.length
        fetchNext()
    }

    function accept(url) {
        if (!busy || !allowed) return cancel()
        if (!writeWorkbook(url, pendingRows, headers)) return fail()
        cancel()
        completed(qsTr("Export successful"), qsTr("已保存到 %1").arg(FluTools.toLocalPath(url)))
    }

    FileChooser {
        id: dialog
        objectName: "deviceIpExportChooser"
        title: qsTr("Export IP information")
        saving: true
        nameFilters: ["Excel (*.xlsx)"]
        defaultSuffix: "xlsx"
        onAccepted: files => exporter.accept(files[0])
        onRejected: exporter.cancel()
        onFailed: message => {
            exporter.cancel()
            exporter.failed(message)
        }
    }
}
