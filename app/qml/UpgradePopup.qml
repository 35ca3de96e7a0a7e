import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt.labs.platform as Platform
import FluentUI
import Utils 1.0
import "."
import "UpgradeRules.js" as Rules

// Offers a newer version: downloads the installer with progress, can stop and resume,
// fetches its detached signature from beside it, installs only a package whose signature
// is accepted, then quits.
FluPopup {
    id: popup
    objectName: "upgradePopup"
    // Above the common dialog (z 100), where the service's notices may open after it: its buttons stay in reach.
    z: 101
    property var upgradeInfo: ({})
    property int state: 0
    property string downloadPath: ""
    property string packageUrl: ""
    property int progressPercent: 0
    property real receivedBytes: 0
    property real totalBytes: 0
    property string failureMessage: ""
    property int retryCount: 0
    property bool stopRequested: false
    property real updateStartedAt: 0
    property real attemptStartedAt: 0
    property real verifyStartedAt: 0
    property real openedAt: 0
    property real downloadElapsedMs: 0
    property int nextProgressMilestone: 25
    readonly property bool forced: !!upgradeInfo && !!upgradeInfo.forceUpdate
    readonly property bool busy: Rules.busy(state)
    // Replaced in tests.
    property var startTransfer: function (url, path, resume, callable) {
        Network.get(url).toDownload(path, resume).bind(popup).go(callable)
    }
    property var verify: function (path) { return Utils.verifyUpdateSignature(path) }
    property var launch: function (path) {
        Utils.openApp(path)
        FluRouter.exit(0)
    }
    property var quit: function () { FluRouter.exit(0) }
    property var removePackage: function (path) { return Utils.removeFile(path) }
    property var createFolder: function (path) { return Utils.createDirectory(path) }
    property var clock: function () { return Utils.milliseconds() }
    width: 460
    height: 430
    closePolicy: Popup.NoAutoClose

    function ms() { return clock() }
    function report(label, duration, s1, s2, s3, s4, s5) {
        if (typeof ReportHelper === "undefined") return
        const t = v => v === undefined || v === null ? "" : String(v)
        ReportHelper.reportLog("pc_update", { label: label, duration: duration || 0, str1: t(s1), str2: t(s2),
                                              str3: t(s3), str4: t(s4), str5: t(s5) })
    }
    onAboutToShow: {
        state = 0
        downloadPath = ""
        packageUrl = ""
        progressPercent = 0
        receivedBytes = 0
        totalBytes = 0
        failureMessage = ""
        retryCount = 0
        stopRequested = false
        downloadElapsedMs = 0
        nextProgressMilestone = 25
        openedAt = ms()
        report("popup_show", 0, forced ? 1 : 0)
    }

    function downloadFailed(status, text) {
        downloadElapsedMs += ms() - attemptStartedAt
        failureMessage = text || qsTr("更新包下载失败，请检查网络后重试")
        state = 3
        report("download_failed", ms() - attemptStartedAt, status, failureMessage, progressPercent, retryCount)
    }
    function startDownload(isRetry) {
        if (busy) return
        const url = upgradeInfo ? String(upgradeInfo.downloadUrl || "") : ""
        const name = url ? Rules.fileName(url, AppConfig.projectName) : ""
        if (!name) {
            attemptStartedAt = ms()
            return downloadFailed(-1, qsTr("未获取到有效的更新地址"))
        }
        const from = state
        if (isRetry) {
            retryCount += 1
            report("retry_click", ms() - updateStartedAt, retryCount, Rules.stateName(from))
        } else {
            updateStartedAt = ms()
            report("start_update", 0, forced ? 1 : 0)
        }
        packageUrl = url
        const folder = Platform.StandardPaths.writableLocation(Platform.StandardPaths.DownloadLocation).toString()
                       .replace(/^file:\/\//, "")
        // A home without a download folder yet still gets its update.
        createFolder(folder)
        downloadPath = folder + "/" + name
        state = 1
        progressPercent = 0
        receivedBytes = 0
        totalBytes = 0
        failureMessage = ""
        stopRequested = false
        attemptStartedAt = ms()
        if (!(isRetry && (from === 3 || from === 6))) nextProgressMilestone = 25
        startTransfer(url, downloadPath, true, transfer)
    }
    function progress(received, total) {
        receivedBytes = received
        totalBytes = total > 0 ? total : 0
        progressPercent = Rules.percent(received, total)
        while (totalBytes > 0 && nextProgressMilestone <= 100 && progressPercent >= nextProgressMilestone) {
            report("download_progress", downloadElapsedMs + ms() - attemptStartedAt, nextProgressMilestone,
                   receivedBytes, totalBytes, retryCount)
            nextProgressMilestone += 25
        }
    }
    function finishStop() {
        downloadElapsedMs += ms() - attemptStartedAt
        if (forced) return quit()
        stopRequested = false
        state = 6
    }
    function stopDownload() {
        if (state !== 1 || stopRequested) return
        stopRequested = true
        report("download_stop_click", downloadElapsedMs + ms() - attemptStartedAt, forced ? 1 : 0, progressPercent,
               receivedBytes, totalBytes, retryCount)
        transfer.cancel()
    }
    function downloaded() {
        if (stopRequested) return finishStop()
        if (totalBytes > 0) receivedBytes = totalBytes
        progressPercent = 100
        downloadElapsedMs += ms() - attemptStartedAt
        report("download_success", downloadElapsedMs, receivedBytes, retryCount)
        state = 2
        verifyStartedAt = ms()
        report("verify_start", 0, retryCount)
        // Never resumed: a signature left from an earlier package must not be reused.
        startTransfer(Rules.signatureUrl(packageUrl), downloadPath + ".sig", false, signatureTransfer)
    }
    // A package without a good signature is deleted, so nothing unchecked stays to be opened.
    function rejectPackage() {
        removePackage(downloadPath)
        removePackage(downloadPath + ".sig")
        failureMessage = qsTr("更新包未通过安全验证，已阻止安装，请重新下载")
        state = 4
        report("verify_failed", ms() - verifyStartedAt, "signature_rejected", retryCount)
    }
    function verifyPackage() {
        if (state !== 2) return
        if (!verify(downloadPath)) return rejectPackage()
        removePackage(downloadPath + ".sig")
        report("verify_success", ms() - verifyStartedAt, retryCount)
        state = 5
        report("installer_launch", ms() - updateStartedAt, retryCount)
        Qt.callLater(() => popup.launch(popup.downloadPath))
    }
    function later() {
        report("later_click", ms() - openedAt, Rules.stateName(state), retryCount)
        close()
    }

    NetworkCallable {
        id: transfer
        onDownloadProgress: (recv, total) => popup.progress(recv, total)
        onSuccess: result => popup.downloaded()
        onError: (status, errorString, result) => {
            if (popup.stopRequested) return popup.finishStop()
            popup.downloadFailed(status, errorString)
        }
        onCancelled: if (popup.stopRequested) popup.finishStop()
    }
    NetworkCallable {
        id: signatureTransfer
        onSuccess: result => Qt.callLater(popup.verifyPackage)
        onError: (status, errorString, result) => { if (popup.state === 2) popup.rejectPackage() }
    }

    readonly property color accent: state === 3 || state === 4 ? "#E5484D" : (state === 6 ? "#D97706"
                                    : (state === 5 ? "#18A058" : FluTheme.primaryColor))
    readonly property var titles: ({ 0: qsTr("更新已准备就绪"), 1: qsTr("正在下载更新"), 2: qsTr("正在验证更新包"),
                                     3: qsTr("下载失败"), 4: qsTr("更新包验证失败"), 5: qsTr("下载完成，正在启动安装程序"),
                                     6: qsTr("下载已停止") })
    function detail() {
        switch (state) {
        case 0: return forced ? qsTr("这是一个重要更新，需要安装后才能继续使用") : qsTr("建议升级到最新版本，以获得更好的使用体验")
        case 1: return totalBytes > 0 ? qsTr("已下载 %1 / %2").arg(Rules.bytes(receivedBytes)).arg(Rules.bytes(totalBytes))
                                      : qsTr("已下载 %1").arg(Rules.bytes(receivedBytes))
        case 2: return qsTr("正在检查更新包的完整性与安全性，请稍候")
        case 3: case 4: return failureMessage
        case 5: return qsTr("安装程序启动后，当前应用将自动退出")
        case 6: return qsTr("已保留下载进度，可点击继续下载")
        }
        return ""
    }

    contentItem: ColumnLayout {
        spacing: 12
        RowLayout {
            Layout.fillWidth: true; Layout.margins: 20; Layout.bottomMargin: 0
            FluText { text: "⬇"; font.pixelSize: 22; color: FluTheme.primaryColor }
            Column {
                Layout.fillWidth: true
                FluText { text: qsTr("发现新版本"); font.pixelSize: 17; font.bold: true }
                FluText { objectName: "upgradeVersion"; text: qsTr("版本 %1").arg(popup.upgradeInfo ? popup.upgradeInfo.versionName || "" : "")
                          color: "#667085" }
            }
            Rectangle { visible: popup.forced; radius: 4; color: "#E5484D"; implicitWidth: badge.implicitWidth + 12; implicitHeight: 22
                        FluText { id: badge; anchors.centerIn: parent; text: qsTr("必须更新"); color: "white"; font.pixelSize: 12 } }
        }
        FluText { Layout.leftMargin: 20; text: qsTr("更新内容"); font.bold: true }
        ScrollView {
            Layout.fillWidth: true; Layout.fillHeight: true; Layout.leftMargin: 20; Layout.rightMargin: 20
            TextArea { readOnly: true; wrapMode: TextEdit.Wrap
                       text: popup.upgradeInfo && popup.upgradeInfo.updateContent ? popup.upgradeInfo.updateContent
                                                                                 : qsTr("本次更新包含体验优化与问题修复") }
        }
        Rectangle {
            Layout.fillWidth: true; Layout.leftMargin: 20; Layout.rightMargin: 20; implicitHeight: statusColumn.implicitHeight + 20
            radius: 8; color: Qt.rgba(popup.accent.r, popup.accent.g, popup.accent.b, 0.08); border.color: popup.accent
            Column {
                id: statusColumn
                x: 10; y: 10; width: parent.width - 20; spacing: 6
                RowLayout {
                    width: parent.width
                    FluProgressRing { visible: popup.state === 2; width: 16; height: 16; strokeWidth: 2; color: popup.accent }
                    FluText { objectName: "upgradeStateTitle"; Layout.fillWidth: true; text: popup.titles[popup.state]
                              color: popup.accent; font.bold: true }
                    FluText { visible: popup.state === 1 && popup.totalBytes > 0; text: popup.progressPercent + "%"; color: popup.accent }
                }
                ProgressBar { visible: popup.state === 1; width: parent.width; from: 0; to: 100; value: popup.progressPercent
                              indeterminate: popup.totalBytes <= 0 }
                FluText { width: parent.width; wrapMode: Text.Wrap; text: popup.detail(); color: "#667085"; font.pixelSize: 12 }
            }
        }
        RowLayout {
            Layout.fillWidth: true; Layout.margins: 20; Layout.topMargin: 0
            Item { Layout.fillWidth: true }
            FluButton { objectName: "upgradeLater"; text: qsTr("下次再说")
                        visible: !popup.forced && (popup.state === 0 || Rules.retryAllowed(popup.state))
                        onClicked: popup.later() }
            FluButton { objectName: "upgradeStop"; visible: popup.state === 1; enabled: !popup.stopRequested
                        text: popup.stopRequested ? qsTr("正在停止…") : (popup.forced ? qsTr("停止并退出") : qsTr("停止下载"))
                        onClicked: popup.stopDownload() }
            FluFilledButton {
                objectName: "upgradeStart"
                visible: popup.state === 0 || Rules.retryAllowed(popup.state)
                text: popup.state === 6 ? qsTr("继续下载") : (popup.state === 3 || popup.state === 4 ? qsTr("重试下载") : qsTr("立即下载"))
                onClicked: popup.startDownload(Rules.retryAllowed(popup.state))
            }
        }
    }
}
