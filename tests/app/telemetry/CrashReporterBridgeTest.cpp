// The crash reporter's settings document and the analytics context that the reporter keeps in it.
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTest>

#include <memory>

#include "CrashReporterBridge.h"
#include "ReportHelper.h"
#include "RuntimeTelemetry.h"

// Pins down the settings JSON that CrashReporterBridge builds, first through the bridge's own
// setters and then through ReportHelper, which is not handed the bridge explicitly. Each bridge
// lives on a test's stack and is what instance() returns during its lifetime, so it is gone before
// the next test starts. Whole objects are compared where an extra key must count as a failure.
class CrashReporterBridgeTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // Moves the writable standard paths to test directories, so a run does not touch the user's
    // own files there.
    QStandardPaths::setTestModeEnabled(true);
    // Has to be set before the first QQuickWindow is created; software rendering needs no GPU.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  }
  void aNewDocumentHoldsOnlyTheAnalyticsPart();
  void uploadSettingsReplaceEachOtherAndLeaveTheTokenOut();
  void theLatestAnalyticsObjectWins();
  void theReporterPublishesItsContextAfterEverySample();
  void withoutABridgeTheReporterPublishesNothing();
};

void CrashReporterBridgeTest::aNewDocumentHoldsOnlyTheAnalyticsPart() {
  QVERIFY(!CrashReporterBridge::instance());
  {
    CrashReporterBridge bridge(nullptr);
    QCOMPARE(CrashReporterBridge::instance(), &bridge);
    QCOMPARE(bridge.settings(), QJsonObject({{"analytics", QJsonObject{{"crashReportTestMode", false}}}}));
    // With the null constructor argument, none of these four calls may add a key to the document.
    bridge.start("zh");
    bridge.ensureReporter();
    bridge.markExpectedExit();
    bridge.triggerTestCrash();
    QCOMPARE(bridge.settings().keys(), QStringList({"analytics"}));
    bridge.setCrashDumpAutoUpload(false);
    // Compared as a QJsonValue because toBool() would also give false for a missing key.
    QCOMPARE(bridge.settings().value("crashDumpAutoUpload"), QJsonValue(false));
  }
  // Leaving the block destroyed the bridge, which must clear the instance;
  // withoutABridgeTheReporterPublishesNothing() depends on that.
  QVERIFY(!CrashReporterBridge::instance());
}

void CrashReporterBridgeTest::uploadSettingsReplaceEachOtherAndLeaveTheTokenOut() {
  CrashReporterBridge bridge(nullptr);
  bridge.setUpload("http://127.0.0.1:9/api", QJsonObject{{"token", "secret-token"}, {"userId", "42"}, {"pcVersion", "1198"}});
  QCOMPARE(bridge.settings().value("api").toString(), QString("http://127.0.0.1:9/api"));
  QCOMPARE(bridge.settings().value("headers").toObject(), QJsonObject({{"userId", "42"}, {"pcVersion", "1198"}}));
  // Searches the whole serialized document, so a token copied to a place other than the headers
  // fails too.
  QVERIFY(!QJsonDocument(bridge.settings()).toJson().contains("secret-token"));
  // Signing out: the keys stay, empty.
  bridge.setUpload(QString(), QJsonObject());
  // toString() would return an empty string for an absent key as well; comparing QJsonValue
  // objects proves that the key is present.
  QCOMPARE(bridge.settings().value("api"), QJsonValue(QString()));
  QCOMPARE(bridge.settings().value("headers"), QJsonValue(QJsonObject()));
}

void CrashReporterBridgeTest::theLatestAnalyticsObjectWins() {
  CrashReporterBridge bridge(nullptr);
  bridge.setAnalytics(QJsonObject{{"url", "a"}, {"appId", "first"}});
  bridge.setAnalytics(QJsonObject{{"url", "b"}});
  // The second object replaces the first instead of merging with it: appId is gone, while
  // crashReportTestMode is there although neither call passed it.
  QCOMPARE(bridge.settings().value("analytics").toObject(), QJsonObject({{"url", "b"}, {"crashReportTestMode", false}}));
}

void CrashReporterBridgeTest::theReporterPublishesItsContextAfterEverySample() {
  CrashReporterBridge bridge(nullptr);
  ReportHelper reporter;
  // Both lambdas read the settings again on each call, so they show the state after the latest
  // reporter call.
  const auto analytics = [&] { return bridge.settings().value("analytics").toObject(); };
  const auto sample = [&] {
    // str5 is a string that itself contains JSON, hence the second parse; if it does not parse,
    // the result is an empty object and the comparisons below fail.
    return QJsonDocument::fromJson(analytics().value("params").toObject().value("str5").toString().toUtf8()).object();
  };
  reporter.init("http://127.0.0.1:9/open/event/analysisLog", "orvocloud", "pc", "1.1.98", 1198);
  QJsonObject context = analytics();
  QCOMPARE(context.value("url").toString(), QString("http://127.0.0.1:9/open/event/analysisLog"));
  QCOMPARE(context.value("appId").toString(), QString("orvocloud"));
  QCOMPARE(context.value("channel").toString(), QString("pc"));
  QCOMPARE(context.value("versionName").toString(), QString("1.1.98"));
  QCOMPARE(context.value("versionCode"), QJsonValue(1198));
  QVERIFY(!context.value("deviceKey").toString().isEmpty());
  QCOMPARE(context.value("crashReportTestMode"), QJsonValue(false));
  QJsonObject params = context.value("params").toObject();
  QCOMPARE(params.value("str3").toString(), reporter.runtimeTelemetry()->telemetryRunId());
  QCOMPARE(params.value("str4").toString(), QString::number(QCoreApplication::applicationPid()));
  QVERIFY(!params.value("cpu").toString().isEmpty());
  QCOMPARE(sample().value("sample_reason").toString(), QString("reporter_init"));

  reporter.setParam({{"userId", "42"}, {"lang", "zh"}});
  params = analytics().value("params").toObject();
  QCOMPARE(params.value("userId").toString(), QString("42"));
  QCOMPARE(params.value("lang").toString(), QString("zh"));
  QCOMPARE(sample().value("sample_reason").toString(), QString("account_context"));

  // Declared after the reporter and therefore destroyed before it, so the reporter outlives the
  // window it tracks.
  QQuickWindow main;
  reporter.trackRuntimeWindow(&main, "MainWindow");
  QCOMPARE(sample().value("sample_reason").toString(), QString("window_created"));
  QCOMPARE(sample().value("main_windows").toInt(), 1);
  // One sample per call: init() gives 1, setParam() 2 and trackRuntimeWindow() 3. An extra or
  // skipped sample changes this number.
  QCOMPARE(sample().value("sequence").toInt(), 3);
}

void CrashReporterBridgeTest::withoutABridgeTheReporterPublishesNothing() {
  QVERIFY(!CrashReporterBridge::instance());
  ReportHelper reporter;
  reporter.init("http://127.0.0.1:9/e", "orvocloud", "pc", "1", 1);
  reporter.publishCrashContext();
  // Sampling itself does not depend on a bridge: the sample exists even though there was nowhere
  // to publish it.
  QVERIFY(!reporter.runtimeTelemetry()->lastSample().isEmpty());
}

QTEST_MAIN(CrashReporterBridgeTest)
#include "CrashReporterBridgeTest.moc"
