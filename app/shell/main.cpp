/*
 * Starts the desktop program, runs its event loop and, if asked, launches a successor. Control
 * passes through settings and the application object, crash reporting, the check for a running
 * instance, and web storage; then the C++ objects are published to QML and the main interface is
 * loaded. The order matters: several Qt choices work only before the application object or the
 * first window exists, and QML needs its types and context properties in place when it loads.
 * After the loop ends, the engine is cleaned up, settings are written, and a restart exit code
 * hands over to the new process.
 */
#include <QtWebEngineQuick/qtwebenginequickglobal.h>
#include <QApplication>
#include <QDebug>
#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QLocale>
#include <QMessageBox>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QQuickWebEngineProfile>
#include <QSslSocket>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUrl>
#include <cstdio>
#include <cstring>

#include "AccountModel.h"
#include "AppInstanceMessenger.h"
#include "AutoStartHelper.h"
#include "BatchControlVideoWrapper.h"
#include "BuildInfo.h"
#include "ClipboardHelper.h"
#include "ClipboardModel.h"
#include "CorvaneEngineWrapper.h"
#include "CrashDiagnostics.h"
#include "CrashReporterBridge.h"
#include "DeviceModels.h"
#include "DownloadHandler.h"
#include "FileDialogPopups.h"
#include "FileDialogSizer.h"
#include "GroupControlWrapper.h"
#include "HostOverrides.h"
#include "KeyMapperModel.h"
#include "Logger.h"
#include "LoopGapProbe.h"
#include "Network.h"
#include "NetworkCallable.h"
#include "NetworkParams.h"
#include "ProgramRestart.h"
#include "QuitOnSignals.h"
#include "ReportHelper.h"
#include "SdkClientSetup.h"
#include "SessionHandover.h"
#include "BatchControlObserverWrapper.h"
#include "BatchControlVideoWrapper.h"
#include "SessionObserverWrapper.h"
#include "VideoRenderItem.h"
#include "VideoRenderItemEx.h"
#include "VideoRenderItemNew.h"
#include "ScreenshotRenderItem.h"
#include "OperationScriptStore.h"
#include "OperationScript.h"
#include "SettingsHelper.h"
#include "Singleton.h"
#include "ThreatCleanupController.h"
#include "TranslateHelper.h"
#include "UploadManager.h"
#include "Utils.h"
#include "SceneGraphBackend.h"
#include "WebEngineProfileStorage.h"
#include "WindowSizeHelper.h"
#include "corvane/CorvaneEngine.h"

namespace {

const char* const kUiModule = "Utils";
const QString kChannel = QStringLiteral("mac");
const QString kIconPath = QStringLiteral(":/res/orvocloud.ico");

// Must run before the engine loads any QML file that imports the module, otherwise the import
// fails.
void registerQmlTypes() {
  qmlRegisterType<NetworkCallable>(kUiModule, 1, 0, "NetworkCallable");
  qmlRegisterType<NetworkParams>(kUiModule, 1, 0, "NetworkParams");
  qmlRegisterType<VideoRenderItem>(kUiModule, 1, 0, "VideoRenderItem");
  qmlRegisterType<VideoRenderItemEx>(kUiModule, 1, 0, "VideoRenderItemEx");
  qmlRegisterType<VideoRenderItemNew>(kUiModule, 1, 0, "VideoRenderItemNew");
  qmlRegisterType<SessionObserverWrapper>(kUiModule, 1, 0, "SessionObserver");
  qmlRegisterType<OperationScript>(kUiModule, 1, 0, "OperationScript");
  // The lambda runs when QML first uses the singleton, not here, and the QML engine then owns the
  // object it returns.
  qmlRegisterSingletonType<OperationScriptStore>(
      kUiModule, 1, 0, "OperationScriptStore",
      [](QQmlEngine*, QJSEngine*) -> QObject* { return new OperationScriptStore(); });
  DeviceModels::registerListTypes();
  qmlRegisterType<ScreenshotRenderItem>(kUiModule, 1, 0, "ScreenshotRenderItem");
  qmlRegisterType<BatchControlVideoWrapper>(kUiModule, 1, 0, "BatchControlVideo");
  qmlRegisterType<BatchControlObserverWrapper>(kUiModule, 1, 0, "BatchControlObserver");
  qmlRegisterType<GroupControlWrapper>(kUiModule, 1, 0, "GroupControl");
  qmlRegisterType<ClipboardHelper>(kUiModule, 1, 0, "ClipboardHelper");
  DeviceModels::registerTreeType();
}

}  // namespace

int main(int argc, char* argv[]) {
  // Answered before any Qt application object exists, so it needs no display and touches no
  // settings. It must be the sole argument; with a second one the program starts normally.
  if (argc == 2 && std::strcmp(argv[1], "--build-info") == 0) {
    const QByteArray line = BuildInfo::toJsonLine();
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    return 0;
  }

  // Qt requires this call before the application object is constructed, because it sets up the
  // OpenGL context sharing that web views need.
  QtWebEngineQuick::initialize();
  qDebug() << "platform" << QSysInfo::productType();
  qDebug() << "language" << QLocale::system().name();

  SettingsHelper* settings = Singleton<SettingsHelper>::getInstance();
  // Receives argv directly, since the application object and its parsed argument list don't exist
  // yet.
  settings->init(argv);

  // Falls back to an installed CJK family where the preferred one is missing.
  QFont font;
  font.setFamilies(
      {QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")});
  font.setPointSize(8);
  QApplication::setFont(font);
  // Locals are destroyed in reverse order, so standing before the application object lets this
  // outlive it, the QML engine and everything else declared below.
  WebEngineProfileStorage webStorage;
  QApplication app(argc, argv);
  settings->loadSecrets();
  // Both filters are children of the application and go away with it. Qt calls the filter
  // installed last first, so FileDialogPopups sees an event before FileDialogSizer.
  app.installEventFilter(new FileDialogSizer(&app));
  app.installEventFilter(new FileDialogPopups(&app));
  new QuitOnSignals(&app);
  // Qt Quick fixes its rendering backend when the first window is created, so the saved choice has
  // to be applied well before the interface loads.
  SceneGraphBackend::apply(settings->get(QLatin1String(SceneGraphBackend::kSettingKey)).toString());

  SdkClientSetup::connectAccessNetwork();

  new CrashDiagnostics(&app, &app);
  auto* crashReporter = new CrashReporterBridge(&app);
  crashReporter->start(settings->getLanguage());

  AppInstanceMessenger instanceMessenger;
  const QString e2eFile = qEnvironmentVariable("ORVO_QT_E2E_FILE");
  // Naming a driver file in the environment is what turns this mode on. It skips the
  // single-instance steps, registers an extra type and loads the driver beside the normal
  // interface.
  const bool e2eMode = !e2eFile.isEmpty();
  // End-to-end runs keep web data in memory unless a test checks what reaches the disk.
  const bool diskWebData = !e2eMode || qEnvironmentVariable("ORVO_QT_E2E_PROFILE") == QLatin1String("disk");
  const QStringList arguments = QCoreApplication::arguments();
  const QString padCode = AppInstanceMessenger::parseLaunchPadCode(arguments);
  // The same credential-store service as the settings' tokens.
  SessionHandover sessionHandover(CredentialStore(QFileInfo(QString::fromLocal8Bit(argv[0])).completeBaseName()));
  sessionHandover.take(arguments);
  if (!e2eMode) {
    // Only a launch that carries a pad code tries to pass it on and end here. A launch without
    // one, a restart, or a failed send goes on to start a full program of its own.
    if (!padCode.isEmpty() && !WebEngineProfileStorage::isRestart(arguments) &&
        instanceMessenger.trySendToRunningInstance(padCode)) {
      // The reporter is already running by now, so this early return has to be announced to it as
      // an intended exit.
      crashReporter->markExpectedExit();
      return 0;
    }
    instanceMessenger.startPrimaryServer();
  }

  qDebug() << "channel" << kChannel << "icon" << kIconPath;
  corvane::CorvaneEngine* sdk = corvane::CorvaneEngine::instance();
  sdk->setVornClientChannel("orvocloud");
  sdk->setVornClientEnvironment(SdkClientSetup::clientEnvironment(settings->vornInstallationId(),
                                                                  QSysInfo::productType(), QSysInfo::productVersion(),
                                                                  SdkClientSetup::machineModel()));

  QApplication::setWindowIcon(QIcon(kIconPath));
  // The Controls style can't change once QML has loaded the Controls module, so it is set ahead of
  // the engine.
  QQuickStyle::setStyle(QStringLiteral("Fusion"));

  // Comes before the default profile is fetched, so a failure ends the program with code 1 before
  // any web data is opened. Runs with in-memory web data skip this step altogether.
  if (diskWebData && !webStorage.acquire(arguments, QString(), QString())) {
    qCritical() << webStorage.lastError();
    QMessageBox::critical(nullptr, QGuiApplication::applicationDisplayName(),
                          QObject::tr("Unable to open local web data. Please check disk space and folder "
                                      "permissions, then try again."),
                          QMessageBox::Ok);
    return 1;
  }
  QQuickWebEngineProfile* webProfile = QQuickWebEngineProfile::defaultProfile();
  // Storage mode is settled here, before the profile is published to QML and a web view can start
  // using it.
  if (!diskWebData) {
    webProfile->setOffTheRecord(true);
  } else {
    webStorage.configure(webProfile);
    qInfo() << "WebEngine storage slot" << webStorage.slot();
  }
  // The profile's download requests reach it from App.qml: their Quick type has no public header.
  DownloadHandler downloadHandler;

  registerQmlTypes();
  // The driver measures the interface thread with it; the program itself has no use for it.
  if (e2eMode) qmlRegisterType<LoopGapProbe>(kUiModule, 1, 0, "LoopGapProbe");

  qDebug() << "唯一ID" << QSysInfo::machineUniqueId();
  qDebug() << QSslSocket::sslLibraryBuildVersionString() << QSslSocket::sslLibraryVersionString();

  ClipboardModel clipboardModel;
  KeyMapperModel keymapperModel;
  // The lambda reads the user id anew on each call, so a change of account is seen without
  // rebuilding the models.
  DeviceModels deviceModels([settings] { return settings->get(QStringLiteral("userId")); });
  WindowSizeHelper windowSizeHelper;
  AccountModel accountModel;
  AutoStartHelper autoStartHelper;

  Logger logger(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/logs"),
                QStringLiteral("orvocloud"));

  // Declared after the local objects it exposes, so it is destroyed before them and no QML binding
  // can reach a model that is already gone. Context properties don't take ownership, which makes
  // this order necessary.
  QQmlApplicationEngine engine;
  logger.bindToQml(&engine);
  Singleton<TranslateHelper>::getInstance()->init(&engine);

  // Everything the interface looks up by name is set before the load, so bindings find it on their
  // first evaluation. A property set later would leave them with reference errors at startup.
  QQmlContext* context = engine.rootContext();
  context->setContextProperty(QStringLiteral("channelName"), kChannel);
  context->setContextProperty(QStringLiteral("developMode"), false);
  context->setContextProperty(QStringLiteral("appBuildInfo"), BuildInfo::toMap());
  context->setContextProperty(QStringLiteral("Network"), Network::getInstance());
  context->setContextProperty(QStringLiteral("CorvaneEngine"), Singleton<CorvaneEngineWrapper>::getInstance());
  context->setContextProperty(QStringLiteral("Utils"), Singleton<Utils>::getInstance());
  context->setContextProperty(QStringLiteral("CrashReporter"), crashReporter);
  deviceModels.publishList(context);
  context->setContextProperty(QStringLiteral("clipboardModel"), &clipboardModel);
  context->setContextProperty(QStringLiteral("TranslateHelper"), Singleton<TranslateHelper>::getInstance());
  context->setContextProperty(QStringLiteral("SettingsHelper"), settings);
  context->setContextProperty(QStringLiteral("groupControl"), Singleton<GroupControlWrapper>::getInstance());
  context->setContextProperty(QStringLiteral("ReportHelper"), Singleton<ReportHelper>::getInstance());
  context->setContextProperty(QStringLiteral("ThreatCleanup"), new ThreatCleanupController());
  deviceModels.publishTrees(context);
  context->setContextProperty(QStringLiteral("keymapperModel"), &keymapperModel);
  context->setContextProperty(QStringLiteral("windowSizeHelper"), &windowSizeHelper);
  context->setContextProperty(QStringLiteral("accountModel"), &accountModel);
  context->setContextProperty(QStringLiteral("uploadManager"), Singleton<UploadManager>::getInstance());
  context->setContextProperty(QStringLiteral("AutoStartHelper"), &autoStartHelper);
  context->setContextProperty(QStringLiteral("webEngineProfile"), webProfile);
  context->setContextProperty(QStringLiteral("downloadHandler"), &downloadHandler);
  context->setContextProperty(QStringLiteral("instanceMessenger"), &instanceMessenger);
  context->setContextProperty(QStringLiteral("sessionHandover"), &sessionHandover);

  // QML gets the whole map, while the "sdk" entry is also applied to the engine directly. Without
  // that entry the engine keeps its own host.
  const QVariantMap hosts = HostOverrides::fromEnvironment();
  context->setContextProperty(QStringLiteral("hostOverrides"), hosts);
  if (hosts.contains(QStringLiteral("sdk")))
    sdk->setSdkHost(hosts.value(QStringLiteral("sdk")).toString().toStdString());

  // Before the interface's own handlers: what the log says after it happened during the quit.
  QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { qInfo() << "The program quits"; });
  const QUrl mainUrl(QStringLiteral("qrc:/qml/App.qml"));
  // A null object reports that loading failed. The connection is queued because load runs before
  // the event loop, where a direct exit call would have no effect; queued, it is delivered once
  // exec starts. Comparing the URL keeps a broken driver file from ending the program.
  QObject::connect(
      &engine, &QQmlApplicationEngine::objectCreated, &app,
      [mainUrl](QObject* object, const QUrl& url) {
        if (!object && url == mainUrl) QCoreApplication::exit(-1);
      },
      Qt::QueuedConnection);
  engine.load(mainUrl);
  if (e2eMode) {
    const QString mode = qEnvironmentVariable("ORVO_QT_E2E_MODE");
    // Set before the driver file loads so that it can read the mode at once; an unset variable
    // becomes "idle".
    context->setContextProperty(QStringLiteral("e2eMode"), mode.isEmpty() ? QStringLiteral("idle") : mode);
    engine.load(QUrl::fromLocalFile(e2eFile));
  }

  CorvaneEngineWrapper* engineWrapper = Singleton<CorvaneEngineWrapper>::getInstance();
  // Connected after the loads, so quit handlers the interface attached while loading run first.
  // The call after exec repeats the cleanup, so cleanup has to tolerate running twice.
  QObject::connect(&app, &QCoreApplication::aboutToQuit, engineWrapper, &CorvaneEngineWrapper::cleanup);
  const int exitCode = app.exec();
  engineWrapper->cleanup();
  // A setting saved right before the loop ended (the language before a restart) must reach the file.
  settings->sync();

  if (exitCode == ProgramRestart::kExitCode) {
    // A restart keeps the user signed in: the token stays in the credential store for the successor.
    QStringList restartArguments = arguments.mid(1);
    // Clears the handover argument this process was itself started with, so repeated restarts
    // don't pile up old ones.
    SessionHandover::removeArgument(&restartArguments);
    // An empty token short-circuits the offer. The offer may change the argument list, so it has
    // to come before the launch that uses the list.
    const bool handedOn = !settings->get(QStringLiteral("token")).toString().isEmpty() &&
                          sessionHandover.offer(&restartArguments);
    qInfo() << "Restart" << (handedOn ? "hands the signed-in session on" : "without a signed-in session");
    // The web storage goes along only in a normal run with data on disk; end-to-end runs pass null
    // even when they use the disk. If the launch fails, no successor will collect the offered
    // session, so it is withdrawn.
    if (!ProgramRestart::run(diskWebData && !e2eMode ? &webStorage : nullptr, e2eMode,
                             QCoreApplication::applicationFilePath(), restartArguments) &&
        handedOn)
      sessionHandover.withdraw();
  }
  return exitCode;
}
