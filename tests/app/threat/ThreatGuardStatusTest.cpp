// Results as threat reports, the scanner's small classifiers and the error limiter's windows.
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QTest>

#include "ThreatErrorLimiter.h"
#include "ThreatGuardRules.h"
#include "ThreatGuardStatus.h"

using Status = ThreatGuardStatus;
using Result = ThreatGuardStatus::Result;

// Checks how results turn into report fields, how the scanner's status, delay and warning are
// chosen, and which errors ThreatErrorLimiter lets through. The classifiers answer from their
// arguments alone in these tests, while the limiter carries counts from one record call to the
// next, so each limiter test creates its own. record tells whether to report an error now, and
// groups returns the counts as JSON. Time is passed in as milliseconds, which lets half-hour
// windows be tested without waiting.
class ThreatGuardStatusTest : public QObject {
  Q_OBJECT

 private slots:
  void scanStatus_data();
  void scanStatus();
  void followupDelayMs_data();
  void followupDelayMs();
  void processCoverageWarning_data();
  void processCoverageWarning();
  void reportFieldsKeepTheFieldContract();
  void reportFieldsAddFailuresOnlyForFailedDeletes_data();
  void reportFieldsAddFailuresOnlyForFailedDeletes();
  void oneErrorRepeatedIsReportedOnce();
  void manyErrorsShareTheOverflowGroup();
  void aNewWindowReportsAgain_data();
  void aNewWindowReportsAgain();
  void theOperationIsTheMessageBeforeItsColon();
};

// What remains outranks errors: 1 remaining with 9 errors is still "residual". Errors decide only
// when nothing remains, and then just a positive count gives "unknown", so -1 reads as "clean".
void ThreatGuardStatusTest::scanStatus_data() {
  QTest::addColumn<int>("remaining");
  QTest::addColumn<int>("errors");
  QTest::addColumn<QString>("status");
  QTest::newRow("clean") << 0 << 0 << "clean";
  QTest::newRow("errors") << 0 << 3 << "unknown";
  QTest::newRow("residual, no errors") << 1 << 0 << "residual";
  QTest::newRow("residual, errors") << 1 << 9 << "residual";
  QTest::newRow("negative errors") << 0 << -1 << "clean";
}

void ThreatGuardStatusTest::scanStatus() {
  QFETCH(int, remaining);
  QFETCH(int, errors);
  QTEST(Status::scanStatus(remaining, errors), "status");
}

// Outside a follow-up the attempt is ignored and the delay is 300000 ms, five minutes. Follow-ups
// wait 10, 30 and 60 seconds for attempts 0, 1 and 2, then five minutes from attempt 3 on. A
// negative attempt counts as 0.
void ThreatGuardStatusTest::followupDelayMs_data() {
  QTest::addColumn<bool>("followup");
  QTest::addColumn<int>("attempt");
  QTest::addColumn<int>("delay");
  QTest::newRow("first scan") << false << 0 << 300000;
  QTest::newRow("first scan, attempt 2") << false << 2 << 300000;
  QTest::newRow("follow-up 0") << true << 0 << 10000;
  QTest::newRow("follow-up -1") << true << -1 << 10000;
  QTest::newRow("follow-up 1") << true << 1 << 30000;
  QTest::newRow("follow-up 2") << true << 2 << 60000;
  QTest::newRow("follow-up 3") << true << 3 << 300000;
  QTest::newRow("follow-up 7") << true << 7 << 300000;
}

void ThreatGuardStatusTest::followupDelayMs() {
  QFETCH(bool, followup);
  QFETCH(int, attempt);
  QTEST(Status::followupDelayMs(followup, attempt), "delay");
}

void ThreatGuardStatusTest::processCoverageWarning_data() {
  QTest::addColumn<QString>("operation");
  QTest::addColumn<uint>("error");
  QTest::addColumn<bool>("flag");
  QTest::addColumn<bool>("warning");
  // Win32 error 5 is "access denied". A warning needs that number, one of the accepted operations
  // and both flags unset; the rows below break one condition at a time.
  QTest::newRow("identity, denied") << "OpenProcess(identity)" << 5u << false << true;
  QTest::newRow("image name, denied") << "QueryFullProcessImageName" << 5u << false << true;
  QTest::newRow("times, denied") << "GetProcessTimes" << 5u << false << true;
  QTest::newRow("a flag set") << "GetProcessTimes" << 5u << true << false;
  QTest::newRow("other error") << "GetProcessTimes" << 6u << false << false;
  // The operation is compared as a whole: "OpenProcess" without "(identity)" does not qualify.
  QTest::newRow("other operation") << "OpenProcess" << 5u << false << false;
}

void ThreatGuardStatusTest::processCoverageWarning() {
  QFETCH(QString, operation);
  QFETCH(uint, error);
  QFETCH(bool, flag);
  // The classifier receives the operation and number only through this Result, so the code and
  // message formats checked next are part of what it relies on.
  const Result result = Status::systemError(operation, "C:/x", error);
  QCOMPARE(result.code, QString("win32_%1").arg(error));
  QCOMPARE(result.message, QString("%1: %2").arg(operation).arg(error));
  QTEST(Status::isProcessCoverageWarning(result, flag, false), "warning");
  // A success is not a warning, even with both flags unset.
  QVERIFY(!Status::isProcessCoverageWarning(Result::success("ok"), false, false));
}

void ThreatGuardStatusTest::reportFieldsKeepTheFieldContract() {
  Result result = Result::failure("unsafe_target", "Refused", "/p", 3);
  // The last map carries additional details. Its "schema" of 9 must lose to the built-in 2, while
  // "extra", which clashes with nothing, is passed through.
  const QVariantMap fields =
      Status::reportFields("admin_cleanup", "remove", result, "third", 4, "C:\\X\\Y", 2, {{"schema", 9}, {"extra", 1}});
  // QVariantMap returns its keys sorted, so this one comparison also proves that no further field
  // is present.
  QCOMPARE(fields.keys(), QStringList({"errCode", "errMsg", "label", "str1", "str2", "str3", "str4", "str5"}));
  QCOMPARE(fields["label"].toString(), QString("admin_cleanup"));
  QCOMPARE(fields["str1"].toString(), QString("remove"));
  QCOMPARE(fields["str2"].toString(), QString("failed"));
  QCOMPARE(fields["str3"].toString(), QString("third"));
  // The digest is taken from the normalized path, so "C:\\X\\Y" and "c:/x/y" give the same str4.
  // The details below keep the target as it was spelled.
  QCOMPARE(fields["str4"].toString(),
           QString(QCryptographicHash::hash("c:/x/y", QCryptographicHash::Sha256).toHex()));
  QCOMPARE(fields["errCode"].toString(), QString("unsafe_target"));
  QCOMPARE(fields["errMsg"].toString(), QString("Refused"));
  const QJsonObject details = QJsonDocument::fromJson(fields["str5"].toString().toUtf8()).object();
  QCOMPARE(details["schema"].toInt(), 2);
  QCOMPARE(details["scan"].toInt(), 4);
  QCOMPARE(details["attempt"].toInt(), 2);
  QCOMPARE(details["extra"].toInt(), 1);
  QCOMPARE(details["target"].toString(), QString("C:\\X\\Y"));
  QCOMPARE(details["failed_path"].toString(), QString("/p"));
  QCOMPARE(details["native_code"].toInt(), 3);
  // Comparing with QJsonValue(false) also proves that the key exists; toBool would return false
  // for a missing key too.
  QCOMPARE(details["ok"], QJsonValue(false));
  QCOMPARE(details["reboot_scheduled"], QJsonValue(false));
  QVERIFY(!details.contains("failure_count"));  // only for "delete"
  // Without a target str4 is empty, not the digest of an empty text.
  QCOMPARE(Status::reportFields("x", "s", Result::success("done"), "", 0, "", 0, {})["str4"].toString(), QString());
}

void ThreatGuardStatusTest::reportFieldsAddFailuresOnlyForFailedDeletes_data() {
  QTest::addColumn<QString>("label");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<int>("count");
  QTest::addColumn<int>("entries");
  QTest::addColumn<bool>("listed");
  QTest::addColumn<bool>("truncated");
  // Twelve failures with eight entries leave four unlisted, hence truncated.
  QTest::newRow("twelve failed, eight listed") << "delete" << false << 12 << 8 << true << true;
  QTest::newRow("all listed") << "delete" << false << 2 << 2 << true << false;
  // One counted failure with an empty list is not marked as truncated, so the flag is more than
  // "count above entries".
  QTest::newRow("no entries") << "delete" << false << 1 << 0 << true << false;
  QTest::newRow("succeeded") << "delete" << true << 0 << 0 << false << false;
  QTest::newRow("other label") << "admin_cleanup" << false << 12 << 8 << false << false;
}

void ThreatGuardStatusTest::reportFieldsAddFailuresOnlyForFailedDeletes() {
  QFETCH(QString, label);
  QFETCH(bool, ok);
  QFETCH(int, count);
  QFETCH(int, entries);
  QFETCH(bool, listed);
  Result result = ok ? Result::success("removed") : Result::failure("qt_remove_failed", "busy", "/t/a", 16);
  result.failureCount = count;
  for (int i = 0; i < entries; ++i) result.failures.append(QJsonObject{{"failed_path", QString("/t/%1").arg(i)}});
  const QVariantMap fields = Status::reportFields(label, "delete", result, "", 1, "/t", 0, {});
  const QJsonObject details = QJsonDocument::fromJson(fields["str5"].toString().toUtf8()).object();
  QCOMPARE(details.contains("failure_count"), listed);
  // The fields below exist only for a failed delete; for the other rows their absence was the
  // whole check.
  if (!listed) return;
  QCOMPARE(details["failure_count"].toInt(), count);
  QCOMPARE(details["failures"].toArray().size(), entries);
  QTEST(details["failures_truncated"].toBool(), "truncated");
}

void ThreatGuardStatusTest::oneErrorRepeatedIsReportedOnce() {
  ThreatErrorLimiter limiter;
  const Result error = Status::systemError("OpenProcess(identity)", "/p", 5);
  int reported = 0;
  // Forty calls one millisecond apart, from 1000 to 1039, all fall into one window. The first is
  // reported and the other 39 are suppressed, which gives the count of 40 and suppressed of 39
  // below.
  for (int i = 0; i < 40; ++i) reported += limiter.record("scan", error, 1000 + i) ? 1 : 0;
  QCOMPARE(reported, 1);
  const QJsonArray groups = limiter.groups();
  QCOMPARE(groups.size(), 1);
  QCOMPARE(groups[0].toObject(), QJsonObject({{"stage", "scan"},
                                               {"code", "win32_5"},
                                               {"operation", "OpenProcess(identity)"},
                                               {"count", 40},
                                               {"suppressed", 39}}));
}

void ThreatGuardStatusTest::manyErrorsShareTheOverflowGroup() {
  ThreatErrorLimiter limiter;
  QList<bool> reported;
  // The codes run from e00 to e39, so each call brings a new error and repetition cannot explain a
  // suppressed one.
  for (int i = 0; i < 40; ++i)
    reported << limiter.record("scan", Result::failure(QString("e%1").arg(i, 2, 10, QChar('0')), "op: x", "", 0), 0);
  QCOMPARE(reported.count(true), 32);
  // Together with the total of 32, a first false at index 32 proves that exactly the first 32
  // calls were reported.
  QCOMPARE(reported.indexOf(false), 32);
  const QJsonArray groups = limiter.groups();
  QCOMPARE(groups.size(), 17);
  QJsonObject overflow;
  int named = 0;
  for (const QJsonValue& g : groups) {
    if (g.toObject()["code"] == QJsonValue("multiple"))
      overflow = g.toObject();
    else
      ++named;
  }
  QCOMPARE(named, 16);
  // The 16 errors e00 to e15 have their own groups, so 40 - 16 = 24 land here. Of these, e16 to
  // e31 were still reported and the last 8 were not.
  QCOMPARE(overflow, QJsonObject({{"stage", "other"}, {"code", "multiple"}, {"operation", ""}, {"count", 24},
                                  {"suppressed", 8}}));
  // Sorted by key: "overflow" comes before "scan:...".
  QCOMPARE(groups[0].toObject()["code"].toString(), QString("multiple"));
}

void ThreatGuardStatusTest::aNewWindowReportsAgain_data() {
  QTest::addColumn<qint64>("later");
  QTest::addColumn<bool>("again");
  // A window lasts 1800000 ms and excludes its end: 1799999 ms after the start is still inside,
  // 1800000 opens a new one.
  QTest::newRow("just under 30 min") << qint64(1800000 - 1) << false;
  QTest::newRow("30 min") << qint64(1800000) << true;
  // A time before the window's start opens a new window, so a clock set back cannot keep errors
  // silent.
  QTest::newRow("clock went back") << qint64(-1) << true;
}

void ThreatGuardStatusTest::aNewWindowReportsAgain() {
  QFETCH(qint64, later);
  ThreatErrorLimiter limiter;
  const Result error = Result::failure("x", "y", "", 0);
  const qint64 start = 10'000'000;
  QVERIFY(limiter.record("scan", error, start));
  // This suppressed repeat must not extend the window. In the 30-minute row the last call comes
  // only 1799999 ms after it, yet it is reported, because time counts from the first call.
  QVERIFY(!limiter.record("scan", error, start + 1));
  QTEST(limiter.record("scan", error, start + later), "again");
}

void ThreatGuardStatusTest::theOperationIsTheMessageBeforeItsColon() {
  ThreatErrorLimiter limiter;
  // With no colon the whole message is the operation, cut from 120 to 96 characters.
  limiter.record("a", Result::failure("c", QString(120, 'm'), "", 0), 0);
  // The first colon ends the operation, so "Open: 5: more" gives "Open".
  limiter.record("b", Result::failure("c", "Open: 5: more", "", 0), 0);
  const QJsonArray groups = limiter.groups();
  QCOMPARE(groups[0].toObject()["operation"].toString(), QString(96, 'm'));
  QCOMPARE(groups[1].toObject()["operation"].toString(), QString("Open"));
}

QTEST_GUILESS_MAIN(ThreatGuardStatusTest)
#include "ThreatGuardStatusTest.moc"
