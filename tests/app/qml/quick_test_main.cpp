/*
 * Runs the QML test documents with Qt Quick Test and gives each document's engine the names it
 * expects from the application. The Setup slot first publishes what every build shares: service
 * hosts, a scripted logger and an artifact folder. The ORVO_ macros then add, per build, real
 * types such as the network layer, device models and session stores, or in-memory fakes. The fakes
 * are children of the engine they are made for, while the device models, the reply factory and the
 * temporary folder are members of Setup and stay the same from one document to the next.
 */
#include <QDir>
#include <QQmlContext>
#include <QStandardItemModel>
#include <QJSValue>
#include <QJsonArray>
#include <QVariantMap>
#include <QQmlEngine>
#include <QtQuickTest>

#ifdef ORVO_QML_TEST_NETWORK
#include "Network.h"
#include "NetworkCallable.h"
#include "NetworkParams.h"
#endif
#ifdef ORVO_QML_TEST_SESSION
#include <QTemporaryDir>
#include "KeyMapperModel.h"
#include "OperationScript.h"
#include "OperationScriptStore.h"
#endif
#ifdef ORVO_QML_BENCH_LOOP_GAP_PROBE
#include "shell/LoopGapProbe.h"
#endif
#ifdef ORVO_QML_BENCH_EVENT_LOOP
#include "EventLoopRunner.h"
#endif
#ifdef ORVO_QML_TEST_DEVICES
#include "DeviceReplyFactory.h"
#include "session/ScreenshotRenderItem.h"
#include "session/VideoRenderItem.h"
#include "shell/DeviceModels.h"

// Device-list replies for the documents under test.
class ReplyFactory : public QObject {
  Q_OBJECT
 public:
  Q_INVOKABLE QString generated(int devices, int groups, int revision) const {
    return DeviceReplyFactory::generated(devices, groups, revision);
  }
  // A QML array arrives as a QVariantList and becomes JSON here, so a document can script the
  // groups, code and message itself; generated() needs only two counts and a revision.
  Q_INVOKABLE QString reply(const QVariantList& groups, int code, const QString& msg) const {
    return DeviceReplyFactory::reply(QJsonArray::fromVariantList(groups), code, msg);
  }
};
#endif

#ifdef ORVO_QML_TEST_FAKES
// In-memory stand-ins of the settings store and the log for documents that read them.
class FakeSettings : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // A key that was not saved yields def, which is an invalid QVariant when the document names no
  // default.
  Q_INVOKABLE QVariant get(const QString& key, const QVariant& def = {}) const { return values_.value(key, def); }
  Q_INVOKABLE void save(const QString& key, const QVariant& value) { values_.insert(key, value); }
  // Gives zh until a language is saved, and again after clear(), since the language sits in the
  // same map as the other keys.
  Q_INVOKABLE QString getLanguage() const { return values_.value(QStringLiteral("language"), QStringLiteral("zh")).toString(); }
  Q_INVOKABLE void clear() { values_.clear(); }

 private:
  QVariantMap values_;
};

// Two remembered accounts, with the roles of the account store.
inline QStandardItemModel* rememberedAccounts(QObject* parent) {
  auto* model = new QStandardItemModel(parent);
  // The role numbers must follow the order of the strings in the rows below, because the loop
  // finds a role only by its index.
  model->setItemRoleNames({{Qt::UserRole + 1, "account"}, {Qt::UserRole + 2, "token"}, {Qt::UserRole + 3, "name"},
                           {Qt::UserRole + 4, "userId"}});
  const QList<QStringList> rows{{"a@example.com", "tok-a", "Ann", "42"}, {"c@example.com", "tok-c", "Cee", "43"}};
  for (const QStringList& row : rows) {
    auto* item = new QStandardItem;
    // String i lands in role Qt::UserRole + 1 + i: for the first row, i = 0 stores the account and
    // i = 3 stores 42 as the userId.
    for (int i = 0; i < 4; ++i) item->setData(row[i], Qt::UserRole + 1 + i);
    model->appendRow(item);
  }
  return model;
}

// Turns each log call into one line and appends it to lines, so a document can compare what was
// logged. The property has no change signal: read it after the call instead of binding to it.
class FakeLogger : public QObject {
  Q_OBJECT
  Q_PROPERTY(QStringList lines MEMBER lines_)
 public:
  using QObject::QObject;
  Q_INVOKABLE void log(const QVariant& a = {}, const QVariant& b = {}, const QVariant& c = {}, const QVariant& d = {},
                       const QVariant& e = {}, const QVariant& f = {}) {
    QStringList parts;
    // Arguments left out are invalid variants and are skipped, so log("a", 1) gives "a 1" without
    // trailing blanks.
    for (const QVariant* v : {&a, &b, &c, &d, &e, &f})
      if (v->isValid()) parts << v->toString();
    lines_ << parts.join(QLatin1Char(' '));
  }

 private:
  QStringList lines_;
};

// The cleanup controller as the notice sees it: a state the test sets and the calls it gets.
class FakeThreatCleanup : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString state MEMBER state_ NOTIFY stateChanged)
  Q_PROPERTY(bool busy MEMBER busy_ NOTIFY stateChanged)
  Q_PROPERTY(QStringList calls MEMBER calls_)
 public:
  using QObject::QObject;
  Q_INVOKABLE void clean() { calls_ << QStringLiteral("clean"); }
  Q_INVOKABLE void noticeVisible(bool visible) { calls_ << (visible ? QStringLiteral("visible true") : QStringLiteral("visible false")); }
  Q_INVOKABLE void noticeDismissed(const QString& button) { calls_ << QStringLiteral("dismissed ") + button; }
  Q_INVOKABLE void noticeClosed() { calls_ << QStringLiteral("closed"); }

 signals:
  void stateChanged();

 private:
  // state and busy share stateChanged, so a document that writes a new value to either one
  // refreshes the bindings of both. calls has no signal and is read on demand.
  QString state_ = QStringLiteral("idle");
  bool busy_ = false;
  QStringList calls_;
};

// Keeps the analytics events the documents report, as {eventId, params}.
class FakeReportHelper : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantList reports MEMBER reports_)
 public:
  using QObject::QObject;
  // (eventId, params) or (eventId, padCode, params), as the reporter takes them.
  Q_INVOKABLE void reportLog(const QString& eventId, const QVariant& padCodeOrParams = {}, const QVariant& params = {}) {
    // A string in second place is the pad code, anything else is the params. reportLog("open",
    // "P1", {n: 1}) keeps padCode "P1" and the third argument's map; reportLog("open", {n: 1})
    // keeps an empty padCode and the second argument's map.
    const bool pad = padCodeOrParams.typeId() == QMetaType::QString;
    reports_ << QVariantMap{{"eventId", eventId},
                            {"padCode", pad ? padCodeOrParams.toString() : QString()},
                            {"params", asMap(pad ? params : padCodeOrParams)}};
  }

 private:
  static QVariantMap asMap(const QVariant& v) {
    // A script object can arrive wrapped in a QJSValue and is unwrapped to a plain variant first.
    // Params that were left out end up as an empty map.
    return v.userType() == qMetaTypeId<QJSValue>() ? v.value<QJSValue>().toVariant().toMap() : v.toMap();
  }

  QVariantList reports_;
};
#endif

// What main publishes to the documents, as far as the tested ones use it.
class Setup : public QObject {
  Q_OBJECT
 public slots:
  void qmlEngineAvailable(QQmlEngine* engine) {
    // Every service host points at a closed loopback port: tests reach nothing else.
    const QString closed = QStringLiteral("http://127.0.0.1:9");
    engine->rootContext()->setContextProperty(
        "hostOverrides", QVariantMap{{"api", closed}, {"web", closed}, {"website", closed},
                                     {"automation", closed}, {"analytics", closed}, {"sdk", closed}});
    // A logger that keeps the lines, as Logger does for the daily file.
    engine->rootContext()->setContextProperty(
        "Logger", QVariant::fromValue(engine->evaluate(
                      "(function () { const lines = []; const keep = function () {"
                      " lines.push(Array.prototype.join.call(arguments, ' ')) };"
                      " return { lines: lines, log: keep, debug: keep, info: keep, warn: keep, error: keep } })()")));
    // Screenshots of the documents go to the build's artifacts, never the working folder.
    engine->rootContext()->setContextProperty("artifactDir", QStringLiteral(ORVO_ARTIFACT_DIR));
    QDir().mkpath(QStringLiteral(ORVO_ARTIFACT_DIR));
#ifdef ORVO_QML_TEST_NETWORK
    // Registration has to happen in this slot, since the document that imports the types is loaded
    // after it returns.
    qmlRegisterType<NetworkCallable>("Utils", 1, 0, "NetworkCallable");
    qmlRegisterType<NetworkParams>("Utils", 1, 0, "NetworkParams");
    engine->rootContext()->setContextProperty("Network", Network::getInstance());
#endif
#ifdef ORVO_QML_BENCH_LOOP_GAP_PROBE
    qmlRegisterType<LoopGapProbe>("Bench", 1, 0, "LoopGapProbe");
#endif
#ifdef ORVO_QML_BENCH_EVENT_LOOP
    qmlRegisterType<EventLoopRunner>("Bench", 1, 0, "EventLoopRunner");
#endif
#ifdef ORVO_QML_TEST_DEVICES
    DeviceModels::registerListTypes();
    DeviceModels::registerTreeType();
    qmlRegisterType<VideoRenderItem>("Utils", 1, 0, "VideoRenderItem");
    qmlRegisterType<ScreenshotRenderItem>("Utils", 1, 0, "ScreenshotRenderItem");
    QQmlContext* context = engine->rootContext();
    models_.publishList(context);
    models_.publishTrees(context);
    // Passed by address: the context does not take ownership, so the factory has to live in Setup,
    // which outlasts the engine.
    context->setContextProperty("replyFactory", &replies_);
#endif
#ifdef ORVO_QML_TEST_SESSION
    // The key map and the scripts live in a folder of this run.
    qmlRegisterType<OperationScript>("Utils", 1, 0, "OperationScript");
    const QString scripts = data_.filePath(QStringLiteral("scripts"));
    // The path is captured by value because the factory runs after this slot has returned, when a
    // document first uses the singleton. The engine owns the store it is given.
    qmlRegisterSingletonType<OperationScriptStore>("Utils", 1, 0, "OperationScriptStore",
                                                   [scripts](QQmlEngine*, QJSEngine*) -> QObject* {
                                                     return new OperationScriptStore(scripts);
                                                   });
    engine->rootContext()->setContextProperty(
        "keymapperModel", new KeyMapperModel(data_.filePath(QStringLiteral("keymap.json")), engine));
    engine->rootContext()->setContextProperty("testDataDir", data_.path());
#endif
#ifdef ORVO_QML_TEST_FAKES
    engine->rootContext()->setContextProperty("SettingsHelper", new FakeSettings(engine));
    // Takes the place of the scripted Logger set above, as the later context property of the same
    // name wins. With the fakes, documents reach lines and log() of the C++ object.
    engine->rootContext()->setContextProperty("Logger", new FakeLogger(engine));
    engine->rootContext()->setContextProperty("ReportHelper", new FakeReportHelper(engine));
    engine->rootContext()->setContextProperty("ThreatCleanup", new FakeThreatCleanup(engine));
    engine->rootContext()->setContextProperty("accountModel", rememberedAccounts(engine));
#endif
  }
#ifdef ORVO_QML_TEST_DEVICES
 private:
  DeviceModels models_{[] { return QVariant(7); }};
  ReplyFactory replies_;
#endif
#ifdef ORVO_QML_TEST_SESSION
 private:
  // The folder is created with Setup and removed with its contents when Setup is destroyed, so
  // nothing written below it carries over to the next run.
  QTemporaryDir data_;
#endif
};

QUICK_TEST_MAIN_WITH_SETUP(orvo_qml, Setup)
#include "quick_test_main.moc"
