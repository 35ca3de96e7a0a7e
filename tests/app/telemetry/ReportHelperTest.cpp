// Analytics events: one protobuf POST each, only for a signed-in user and a configured endpoint.
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTest>
#include <QTimer>

#include "HardwareInfo.h"
#include "LoopbackReportServer.h"
#include "OrvoAnalysisData.pb.h"
#include "ReportHelper.h"

using com::lumo::event::entity::Analysis;

// One server serves all the tests and its journal keeps growing, so each test notes the request
// count first and looks only at what came after it.
class ReportHelperTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // Test mode sends standard paths to separate test locations, which keeps the user's own
    // settings and data out of the run.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(server.start());
  }
  void onlyAPositiveUserIdAndAnEndpointSend_data();
  void onlyAPositiveUserIdAndAnEndpointSend();
  void eventCarriesItsFieldsAndHeaders();
  void reportLogSyncWaitsForItsPost_data();
  void reportLogSyncWaitsForItsPost();
  void hardwareFactsAreNeverEmpty();
  void hardwareTextsAreCleanedAndFallBack_data();
  void hardwareTextsAreCleanedAndFallBack();

 private:
  // An index past the end of the journal gives an empty body, which parses to an Analysis without
  // params. Check the request count before reading params(0).
  Analysis received(int index) {
    Analysis analysis;
    const QByteArray body = server.journal().value(index).body;
    analysis.ParseFromArray(body.constData(), int(body.size()));
    return analysis;
  }

  LoopbackReportServer server;
};

// Each row breaks one condition alone: three user ids that are not positive numbers with a working
// endpoint, then a good id without an endpoint.
void ReportHelperTest::onlyAPositiveUserIdAndAnEndpointSend_data() {
  QTest::addColumn<QString>("userId");
  QTest::addColumn<bool>("endpoint");
  QTest::newRow("zero") << "0" << true;
  QTest::newRow("empty") << "" << true;
  QTest::newRow("not a number") << "abc" << true;
  QTest::newRow("no endpoint") << "42" << false;
}

// That nothing was sent cannot be waited for directly. The test sends a second, valid event
// through the same reporter and checks that it is the only one to arrive.
void ReportHelperTest::onlyAPositiveUserIdAndAnEndpointSend() {
  QFETCH(QString, userId);
  QFETCH(bool, endpoint);
  const int before = server.requestCount();
  ReportHelper reporter;
  reporter.init(endpoint ? server.url() : QString(), "orvocloud", "pc", "1.1.98", 1198);
  reporter.setParam({{"userId", userId}});
  reporter.reportLog("gated", QVariantMap{{"userId", "7"}});  // the call's own userId does not count
  // An event that must go out follows: once it arrived, the first had its chance.
  reporter.init(server.url(), "orvocloud", "pc", "1.1.98", 1198);
  // The id is a number here and text in the other tests; both forms must be accepted.
  reporter.setParam({{"userId", 42}});
  reporter.reportLog("marker");
  QVERIFY(QTest::qWaitFor([&] { return server.requestCount() > before; }, 20000));
  QCOMPARE(server.requestCount(), before + 1);
  QCOMPARE(QString::fromStdString(received(before).params(0).eventid()), QString("marker"));
}

void ReportHelperTest::eventCarriesItsFieldsAndHeaders() {
  const int before = server.requestCount();
  ReportHelper reporter;
  reporter.init(server.url(), "orvocloud", "mac", "1.1.98", 1198);
  // The zero width must arrive as the text "0" and not be dropped as an empty value.
  reporter.setParam({{"userId", "42"}, {"lang", "zh"}, {"width", 0}});
  reporter.reportLog("popup_img_click", QVariantMap{{"lang", "en"}, {"label", "banner"}});
  // The separate value becomes padCode only if the call's own parameters have none: here "P2" wins
  // over "P1", while pad_close below keeps "P1".
  reporter.reportLog("pad_open", QVariant("P1"), QVariantMap{{"padCode", "P2"}});
  reporter.reportLog("pad_close", QVariant("P1"));
  QVERIFY(QTest::qWaitFor([&] { return server.requestCount() == before + 3; }, 20000));

  QSet<QString> uids;
  QMap<QString, QString> padCodes;
  // The three posts may arrive in any order, so nothing is tied to a position: ids go into a set
  // and pad codes are keyed by event name.
  for (int i = before; i < before + 3; ++i) {
    const LoopbackReportServer::Request request = server.journal().value(i);
    QCOMPARE(request.contentType, QByteArray("application/x-protobuf; charset=utf-8"));
    QCOMPARE(request.userAgent, QByteArray("Logger/1.0"));
    QCOMPARE(request.appId, QByteArray("orvocloud"));
    const Analysis analysis = received(i);
    QCOMPARE(analysis.dataversion(), 3);
    QCOMPARE(analysis.type(), 5);
    QCOMPARE(analysis.appid(), std::string("orvocloud"));
    QCOMPARE(analysis.params_size(), 1);
    QCOMPARE(analysis.publicproperties_size(), 0);
    const auto& log = analysis.params(0);
    const QString uid = QString::fromStdString(log.eventuid());
    QVERIFY2(QRegularExpression("^[0-9a-f]{32}$").match(uid).hasMatch(), qPrintable(uid));
    uids.insert(uid);
    QCOMPARE(QString::fromStdString(log.devicekey()), QString::fromUtf8(QSysInfo::machineUniqueId()));
    QCOMPARE(log.versioncode(), 1198);
    QCOMPARE(log.channel(), std::string("mac"));
    QCOMPARE(log.params().at("lang"), std::string("zh"));  // stored parameters win
    QCOMPARE(log.params().at("width"), std::string("0"));
    QVERIFY(!log.params().at("cpu").empty() && !log.params().at("gpu").empty());
    // Looked up with find() because at() fails hard on a missing key, and popup_img_click is
    // expected to have no padCode.
    const auto pad = log.params().find("padCode");
    padCodes.insert(QString::fromStdString(log.eventid()),
                    pad == log.params().end() ? QString() : QString::fromStdString(pad->second));
  }
  // Three entries in the set mean that no two events shared an id.
  QCOMPARE(uids.size(), 3);
  QCOMPARE(padCodes.value("pad_open"), QString("P2"));
  QCOMPARE(padCodes.value("pad_close"), QString("P1"));
  QCOMPARE(padCodes.value("popup_img_click"), QString());
}

// The posted column counts requests that reach the server, not successes, so the server error row
// expects 1.
void ReportHelperTest::reportLogSyncWaitsForItsPost_data() {
  QTest::addColumn<QString>("userId");
  QTest::addColumn<bool>("endpoint");
  QTest::addColumn<int>("fault");
  QTest::addColumn<int>("posted");
  QTest::addColumn<QString>("outcome");  // the closing debug line, empty when nothing is sent
  QTest::newRow("delivered") << "42" << true << int(LoopbackReportServer::Fault::Ack) << 1 << "^Sync report success\\.$";
  QTest::newRow("server error") << "42" << true << int(LoopbackReportServer::Fault::ServerError) << 1
                                << "^Sync report failed: .+";
  // The endpoint is not checked first: the POST to no address fails.
  QTest::newRow("no endpoint") << "42" << false << int(LoopbackReportServer::Fault::Ack) << 0
                               << "^Sync report failed: .+";
  QTest::newRow("no user") << "0" << true << int(LoopbackReportServer::Fault::Ack) << 0 << "";
}

void ReportHelperTest::reportLogSyncWaitsForItsPost() {
  QFETCH(QString, userId);
  QFETCH(bool, endpoint);
  QFETCH(int, fault);
  QFETCH(int, posted);
  QFETCH(QString, outcome);
  server.setFault(LoopbackReportServer::Fault(fault));
  const int before = server.requestCount();
  ReportHelper reporter;
  reporter.init(endpoint ? server.url() : QString(), "orvocloud", "mac", "1.1.98", 1198);
  reporter.setParam({{"userId", userId}, {"lang", "zh"}});
  // An expected message that never comes fails the test, so these two calls also check the debug
  // lines and not just silence them.
  QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^reportLogSync .*\"sync_event\""));
  if (!outcome.isEmpty()) QTest::ignoreMessage(QtDebugMsg, QRegularExpression(outcome));
  bool queuedWorkRan = false;
  // A zero timer fires only when an event loop runs. If the flag is set when the call returns, the
  // call itself ran one.
  QTimer::singleShot(0, this, [&] { queuedWorkRan = true; });
  reporter.reportLogSync("sync_event", {{"lang", "en"}, {"label", "quit"}});
  // Reset before the first check, because a failing check leaves the function and the shared
  // server would keep its fault for the next row.
  server.setFault(LoopbackReportServer::Fault::Ack);
  // Back from the call, the POST has been answered: no waiting here.
  QCOMPARE(server.requestCount(), before + posted);
  if (!outcome.isEmpty())
    QVERIFY2(queuedWorkRan, "the wait runs the thread's queued work in its own event loop");
  // Rows without a request have no journal entry to inspect.
  if (!posted) return;
  const LoopbackReportServer::Request request = server.journal().value(before);
  QCOMPARE(request.contentType, QByteArray("application/x-protobuf; charset=utf-8"));
  QCOMPARE(request.userAgent, QByteArray("Logger/1.0"));
  QCOMPARE(request.appId, QByteArray("orvocloud"));
  const Analysis analysis = received(before);
  QCOMPARE(analysis.dataversion(), 3);
  QCOMPARE(analysis.type(), 5);
  QCOMPARE(analysis.params_size(), 1);
  const auto& log = analysis.params(0);
  QCOMPARE(log.eventid(), std::string("sync_event"));
  QCOMPARE(log.params().at("lang"), std::string("zh"));
  QCOMPARE(log.params().at("label"), std::string("quit"));
  QCOMPARE(log.params().count("padCode"), size_t(0));
}

void ReportHelperTest::hardwareFactsAreNeverEmpty() {
  ReportHelper reporter;
  QVERIFY(!reporter.cpu().isEmpty());
  QVERIFY(!reporter.gpu().isEmpty());
  // Text that is not a number converts to 0, so this also checks that the memory size is numeric.
  QVERIFY(HardwareInfo::memory().toLongLong() > 0);
}

void ReportHelperTest::hardwareTextsAreCleanedAndFallBack_data() {
  QTest::addColumn<QString>("cpuText");
  QTest::addColumn<QStringList>("gpus");
  QTest::addColumn<QString>("memory");
  QTest::addColumn<QString>("cpu");
  QTest::addColumn<QString>("gpu");
  QTest::addColumn<QString>("memoryOut");
  const QString arch = QSysInfo::currentCpuArchitecture() + " (model unavailable)";
  // The double space shrinks to one and the line end goes.
  QTest::newRow("plain") << "Intel(R) Xeon(R)  CPU\n" << QStringList{"i915"} << "8589934592"
                         << "Intel(R) Xeon(R) CPU" << "i915" << "8589934592";
  QTest::newRow("blank cpu, no gpu, no memory") << "   " << QStringList{} << "" << arch << "unknown" << "0";
  // The lengths are given because the conversion would otherwise stop at the zero character: 3 + 1
  // + 5 = 9 and 3 + 1 + 3 + 1 = 8. Each zero turns into a space, and the trailing space is
  // trimmed.
  QTest::newRow("zero characters") << QString::fromUtf8("AMD\0Ryzen", 9) << QStringList{QString::fromUtf8("vir\0tio ", 8)} << "1"
                                   << "AMD Ryzen" << "vir tio" << "1";
  // The first spelling is kept, and blank names add neither an entry nor a separator.
  QTest::newRow("gpus differing in case once") << "x" << QStringList{"Radeon Pro", "radeon pro", "", "  "} << "1"
                                               << "x" << "Radeon Pro" << "1";
  QTest::newRow("two gpus joined") << "x" << QStringList{"amdgpu", "nouveau"} << "1" << "x" << "amdgpu; nouveau"
                                   << "1";
  QStringList many, cut;
  // Five different letters, so that the names are not merged as duplicates.
  for (char c : {'d', 'e', 'f', 'g', 'h'}) {
    many << QString(600, QLatin1Char(c));
    cut << QString(512, QLatin1Char(c));
  }
  // Two limits apply in turn. Each name is cut from 600 to 512 characters, then the joined text, 5
  // * 512 + 4 * 2 = 2568, is cut to 2048. Three names with separators take 1542, so 506 characters
  // of the fourth remain and the fifth is gone.
  QTest::newRow("long names cut") << QString(600, 'c') << many << "1" << QString(512, 'c')
                                  << cut.join("; ").left(2048) << "1";
}

void ReportHelperTest::hardwareTextsAreCleanedAndFallBack() {
  QFETCH(QString, cpuText);
  QFETCH(QStringList, gpus);
  QFETCH(QString, memory);
  const HardwareInfo::Snapshot snapshot = HardwareInfo::build(cpuText, gpus, memory);
  QTEST(snapshot.cpu, "cpu");
  QTEST(snapshot.gpu, "gpu");
  QTEST(snapshot.memory, "memoryOut");
}

QTEST_MAIN(ReportHelperTest)
#include "ReportHelperTest.moc"
