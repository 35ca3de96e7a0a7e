import QtQuick
import QtWebEngine.ControlsDelegates
import Qt.labs.platform as Platform
import FluentUI

// The root of the user interface: finishes start-up on this side and opens
// the sign-in window.
FluLauncher {
    id: app

    // The common headers of every request. The sign-in identity goes only to
    // the service's own API and automation hosts, never to a host a reply named.
    function origin(url) {
        const m = /^([a-z][a-z0-9+.-]*:\/\/[^\/?#]+)/i.exec(url)
        return m ? m[1].toLowerCase() : ""
    }
    function interceptor(params) {
        const url = params.url()
        const path = url.split("?")[0]
        params.addHeader("pcVersion", String(AppConfig.versionCode))
        params.addHeader("clientType", path === AppConfig.apiHost + "/order/selectOrderShow" ? "web" : "pc")
        const invitation = AppConfig.registerChannel
        AppConfig.registerChannel = ""
        params.addHeader("channel", invitation !== "" ? invitation : AppConfig.channel)
        params.addHeader("supplierType", "0")
        params.addHeader("terminalType", "win")
        params.addHeader("Accept-Language", SettingsHelper.getLanguage())
        const target = origin(url)
        if (target !== "" && (target === origin(AppConfig.apiHost) || target === origin(AppConfig.automationHost))) {
            params.addHeader("userId", String(SettingsHelper.get("userId", "")))
            params.addHeader("token", String(SettingsHelper.get("token", "")))
        }
    }

    function signInWindow() {
        if (AppConfig.channel === "a001" || AppConfig.channel === "tarncloud") return "LoginWindowNew"
        if (AppConfig.projectName === "quillphone") return "LoginWindowQuillphone"
        if (AppConfig.projectName === "orvocloud") return "LoginWindowOrvocloud"
        return "LoginWindowNew"
    }

    Connections {
        target: webEngineProfile
        function onDownloadRequested(request) { downloadHandler.handleDownload(request) }
    }

    Connections {
        target: AppConfig
        function onCrashDumpAutoUploadChanged() { CrashReporter.setCrashDumpAutoUpload(AppConfig.crashDumpAutoUpload) }
    }

    Component.onCompleted: {
        CrashReporter.setCrashDumpAutoUpload(AppConfig.crashDumpAutoUpload)
        const pictures = FluTools.toLocalPath(Platform.StandardPaths.writableLocation(Platform.StandardPaths.PicturesLocation))
                         + "/" + AppConfig.projectName
        Utils.createDirectory(pictures)
        Logger.log("本地截图目录", pictures)
        const logDir = FluTools.toLocalPath(Platform.StandardPaths.writableLocation(Platform.StandardPaths.AppDataLocation)) + "/logs"
        Logger.log("log path", logDir)
        ReportHelper.init(AppConfig.reportHost, AppConfig.projectName, AppConfig.channel,
                          AppConfig.versionName, AppConfig.versionCode)
        CorvaneEngine.init("a9b2f0c7e5d8b1a3f6c9e2d4", logDir, false, false)
        Utils.cleanupOldLogs(logDir, 7)
        CorvaneEngine.setTrafficEventReportMeta(AppConfig.versionName, AppConfig.versionCode)
        CorvaneEngine.setPublicStreamReportEnabled(true)
        Network.openLog = false
        Network.setInterceptor(interceptor)
        FluApp.init(app, AppConfig.projectIcon, false)
        FluTools.setQuitOnLastWindowClosed(false)
        FluTheme.dark = false
        FluRouter.routes = {
            "/": "qrc:/qml/" + signInWindow() + ".qml",
            "/main": "qrc:/qml/MainWindow.qml",
            "/pad": "qrc:/qml/PadWindow.qml",
            "/webview": "qrc:/qml/WebviewWindow.qml",
            "/test": "qrc:/qml/TestWindow.qml",
            "/clipboard": "qrc:/qml/ClipboardWindow.qml",
            "/contact": "qrc:/qml/ContactWindow.qml",
            "/upgrade": "qrc:/qml/UpgradeWindow.qml"
        }
        FluRouter.navigate("/", { switchAccount: false })
    }
}
