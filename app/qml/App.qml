import QtQuick
import QtWebEngine.ControlsDelegates
import Qt.labs.platform as Platform
import FluentUI
import "RequestHeaders.js" as RequestHeaders

// The root of the user interface: finishes start-up on this side and opens
// the sign-in window.
FluLauncher {
    id: app

    // The threat cleanup's notice lives as long as the program, apart from any sign-in or main window.
    property ThreatCleanupWindow cleanupWindow: ThreatCleanupWindow {}

    function interceptor(params) { RequestHeaders.add(params, AppConfig, SettingsHelper) }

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

    SessionTokens { id: sessionTokens }
    Connections {
        target: Qt.application
        function onAboutToQuit() {
            // However the quit came (a signal, the tray, a restart), the main windows' work stops
            // first: a reply that lands while the quit turns the event loop (the credential store
            // does) must not put a list into the models or start streams on an SDK going away.
            for (const main of FluRouter.getWindows("/main")) main.prepareForShutdown()
            sessionTokens.forgetAtExit(FluRouter.exitCode)
        }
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
