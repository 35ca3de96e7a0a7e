// Analytics events: one protobuf POST each, only for a signed-in user and a configured endpoint.
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTest>

#include "HardwareInfo.h"
#include "LoopbackReportServer.h"
#include "OrvoAnalysisData.pb.h"
#include "ReportHelper.h"

using com::lumo::event::entity::Analysis;

class ReportHelperTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(server.start());
  }
  void onlyAPositiveUserIdAndAnEndpointSend_data();
  void onlyAPositiveUserIdAndAnEndpointSend();
  void eventCarriesItsFieldsAndHeaders();
  void hardwareFactsAreNeverEmpty();

 private:
  Analysis received(int index) {
    Analysis analysis;
    const QByteArray body = server.journal().value(index).body;
    analysis.ParseFromArray(body.constData(), int(body.size()));
    return analysis;
  }

  LoopbackReportServer server;
};

void ReportHelperTest::onlyAPositiveUserIdAndAnEndpointSend_data() {
  QTest::addColumn<QString>("userId");
  QTest::addColumn<bool>("endpoint");
  QTest::newRow("zero") << "0" << true;
  QTest::newRow("empty") << "" << true;
  QTest::newRow("not a number") << "abc" << true;
  QTest::newRow("no endpoint") << "42" << false;
}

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
  reporter.setParam({{"userId", "42"}, {"lang", "zh"}, {"width", 0}});
  reporter.reportLog("popup_img_click", QVariantMap{{"lang", "en"}, {"label", "banner"}});
  reporter.reportLog("pad_open", QVariant("P1"), QVariantMap{{"padCode", "P2"}});
  reporter.reportLog("pad_close", QVariant("P1"));
  QVERIFY(QTest::qWaitFor([&] { return server.requestCount() == before + 3; }, 20000));

  QSet<QString> uids;
  QMap<QString, QString> padCodes;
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
    const auto pad = log.params().find("padCode");
    padCodes.insert(QString::fromStdString(log.eventid()),
                    pad == log.params().end() ? QString() : QString::fromStdString(pad->second));
  }
  QCOMPARE(uids.size(), 3);
  QCOMPARE(padCodes.value("pad_open"), QString("P2"));
  QCOMPARE(padCodes.value("pad_close"), QString("P1"));
  QCOMPARE(padCodes.value("popup_img_click"), QString());
}

void ReportHelperTest::hardwareFactsAreNeverEmpty() {
  ReportHelper reporter;
  QVERIFY(!reporter.cpu().isEmpty());
  QVERIFY(!reporter.gpu().isEmpty());
  QVERIFY(HardwareInfo::memory().toLongLong() > 0);
}

QTEST_MAIN(ReportHelperTest)
#include "ReportHelperTest.moc"
