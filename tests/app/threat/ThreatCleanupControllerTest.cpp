// The cleanup controller against a test guard and the real reporter: its states, the notice's
// reports as they land in the outbox, the launch on this platform and the verification rules.
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTest>

#include <memory>

#include "ReportHelper.h"
#include "ThreatCleanupController.h"
#include "ThreatGuard.h"

namespace {
// The report fields of every record in the outbox folder, in the order they were made.
QList<QJsonObject> outboxDetails(const QString& folder) {
  QList<QJsonObject> found;
  // The report fields travel as JSON text inside a string value, so the walk goes down through
  // objects and arrays and tries to parse every string it meets. It is a std::function because it
  // has to call itself by name.
  const std::function<void(const QJsonValue&)> walk = [&](const QJsonValue& value) {
    if (value.isObject()) {
      for (const QJsonValue& inner : value.toObject()) walk(inner);
    } else if (value.isArray()) {
      for (const QJsonValue& inner : value.toArray()) walk(inner);
    } else if (value.isString()) {
      // Text that isn't a JSON object gives an empty one here, which has no cleanup_mode and is
      // dropped.
      const QJsonObject object = QJsonDocument::fromJson(value.toString().toUtf8()).object();
      if (object.contains("cleanup_mode")) found << object;
    }
  };
  QDirIterator it(folder, {"*.json"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile file(it.next());
    // A file that can't be opened or parsed adds nothing, so a caller that polls sees its report
    // on a later pass.
    if (file.open(QIODevice::ReadOnly)) walk(QJsonDocument::fromJson(file.readAll()).object());
  }
  // Directory order says nothing about age, so ui_sequence decides. Records without one read as 0
  // and come first, and among equals the later status in the alphabet leads: "requested" before
  // "failed", then a marker with no status.
  std::sort(found.begin(), found.end(), [](const QJsonObject& a, const QJsonObject& b) {
    return a["ui_sequence"].toInt() != b["ui_sequence"].toInt() ? a["ui_sequence"].toInt() < b["ui_sequence"].toInt()
                                                                : a["status"].toString() > b["status"].toString();
  });
  return found;
}

// Records without ui_event, such as the launch's own reports and the marker, are left out. A
// closing carries its reason, as in "closed:window_close".
QStringList uiEvents(const QList<QJsonObject>& details) {
  QStringList out;
  for (const QJsonObject& d : details)
    if (d.contains("ui_event")) out << d["ui_event"].toString() + (d.contains("close_reason") ? ":" + d["close_reason"].toString() : "");
  return out;
}

// Every counter starts at 0, so a row names just what differs. An entry in extra replaces the base
// value of the same key, which lets a row change a value's type too.
QJsonObject summary(const QString& status, bool complete, bool elevated, int scanErrors, QJsonObject extra = {}) {
  QJsonObject s{{"status", status},
                {"complete", complete},
                {"elevated", elevated},
                {"files_remaining", 0},
                {"processes_remaining", 0},
                {"persistence_remaining", 0},
                {"tracked_targets_remaining", 0},
                {"tracked_processes_remaining", 0},
                {"scan_errors", scanErrors}};
  for (auto it = extra.begin(); it != extra.end(); ++it) s.insert(it.key(), it.value());
  return s;
}
}  // namespace

// Each test, and each data row, gets an empty outbox, a new reporter and a new controller, while
// the clock is a plain number the test moves by hand. Reports land some time after the call that
// made them, so the tests wait for a count before they read the folder.
class ThreatCleanupControllerTest : public QObject {
  Q_OBJECT

 private slots:
  // Must run before init(), which deletes the outbox folder: test mode moves the standard
  // locations away from the user's own data.
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
  void init();
  void cleanup() {
    // The controller was built with a raw pointer to the reporter, so it has to go first.
    controller.reset();
    reporter.reset();
  }
  void atStartItIsIdleAndReportsNothing();
  void aScanNeedingElevationStartsAFlowAndTheNoticeReports();
  void closingByOtherMeansAndAtExit();
  void aLaunchHereEndsInError();
  void aLaunchGivesUpWaitingForTheScanner();
  void verificationOutcome_data();
  void verificationOutcome();

 private:
  // Waits until the outbox holds n reports of the controller.
  bool waitForReports(int n) {
    // The count includes markers, and more than n also passes, so a test that needs an exact
    // number compares the list afterwards.
    return QTest::qWaitFor([&] { return outboxDetails(folder).size() >= n; }, 20000);
  }
  // A report of another kind, and the wait for it: what was sent before it has landed.
  void landMarker() {
    // The cleanup_mode inside str5 is what makes outboxDetails() pick the marker up. Callers
    // follow this with waitForReports() for one more record.
    reporter->reportThreat("threat_guard", {{"label", "marker"}, {"str1", ""}, {"str2", ""}, {"str3", ""},
                                            {"str4", ""}, {"str5", "{\"cleanup_mode\":\"marker\"}"},
                                            {"errCode", ""}, {"errMsg", ""}});
  }

  QString folder;
  // The controller's time in milliseconds. It stands still unless a test adds to it.
  qint64 now = 0;
  // One guard serves all the tests, so what a test leaves in it stays. That is why init() sets
  // scanBusy back to 0.
  ThreatGuard guard;
  std::unique_ptr<ReportHelper> reporter;
  std::unique_ptr<ThreatCleanupController> controller;
};

void ThreatCleanupControllerTest::init() {
  // This has to be the path the reporter writes to, hash of the machine id included, or every wait
  // would run out on an empty folder.
  folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/threat-report-outbox-v1/" +
           QCryptographicHash::hash(QSysInfo::machineUniqueId(), QCryptographicHash::Sha256).toHex();
  // Records left by an earlier test or run would count in waitForReports(), so they go before the
  // new reporter exists.
  QDir(folder).removeRecursively();
  now = 1000;
  guard.scanBusy = 0;
  reporter = std::make_unique<ReportHelper>();
  // The lambda reads the member at each call, so a later change of now reaches the controller.
  controller = std::make_unique<ThreatCleanupController>(&guard, reporter.get(), [this] { return now; });
}

void ThreatCleanupControllerTest::atStartItIsIdleAndReportsNothing() {
  QCOMPARE(controller->state(), QString("idle"));
  QVERIFY(!controller->busy());
  // None of these calls may report while idle, nor may a scan that needs no elevation.
  controller->noticeVisible(true);
  controller->noticeDismissed("close_button");
  controller->noticeClosed();
  controller->clean();
  emit guard.scanCompleted({{"needs_elevation", false}});
  QCoreApplication::processEvents();
  // Silence can't be waited for. The marker is sent last, so once it has landed an earlier report
  // would be there too, and a count of exactly 1 proves there was none.
  landMarker();
  QVERIFY(waitForReports(1));
  QCOMPARE(outboxDetails(folder).size(), 1);
  QCOMPARE(controller->state(), QString("idle"));
}

void ThreatCleanupControllerTest::aScanNeedingElevationStartsAFlowAndTheNoticeReports() {
  // The spy has to be connected before the scan signal, or it could miss the change it counts.
  QSignalSpy changes(controller.get(), &ThreatCleanupController::stateChanged);
  emit guard.scanCompleted({{"needs_elevation", true}});
  QVERIFY(QTest::qWaitFor([&] { return controller->state() == "needs_admin"; }, 5000));
  QCOMPARE(changes.size(), 1);
  now += 250;
  controller->noticeVisible(true);
  now += 100;
  controller->noticeDismissed("close_button");
  controller->noticeClosed();        // already closed: nothing
  controller->noticeVisible(false);  // nothing either
  controller->noticeDismissed("done");  // not visible, not clean: ignored
  // The state change, the showing, the click and the closing make four. The marker then gives the
  // ignored calls time to show up as extra events, which the list comparison would catch.
  QVERIFY(waitForReports(4));
  landMarker();
  QVERIFY(waitForReports(5));
  QList<QJsonObject> details = outboxDetails(folder);
  // The marker has no ui_sequence, so it sorts first and would shift the indexes used below.
  details.removeIf([](const QJsonObject& d) { return d["cleanup_mode"] == QJsonValue("marker"); });
  QCOMPARE(uiEvents(details), QStringList({"state_changed", "shown", "button_clicked", "closed:close_button"}));
  const QJsonObject changed = details[0];
  QCOMPARE(changed["from_state"].toString(), QString("idle"));
  QCOMPARE(changed["from_busy"], QJsonValue(false));
  QCOMPARE(changed["trigger_reason"].toString(), QString("background_scan_requires_elevation"));
  QCOMPARE(changed["state"].toString(), QString("needs_admin"));
  QCOMPARE(changed["cleanup_flow"].toString().size(), 36);
  QCOMPARE(changed["cleanup_request"].toString().size(), 36);
  // The state changed before the notice was shown, so there is no showing to name yet.
  QCOMPARE(changed["display_id"].toString(), QString());
  // Numbers run from 1 without a gap, so the ignored calls used none up, and all four reports
  // belong to one flow.
  for (int i = 0; i < details.size(); ++i) {
    QCOMPARE(details[i]["ui_sequence"].toInt(), i + 1);
    QCOMPARE(details[i]["cleanup_flow"], changed["cleanup_flow"]);
    QCOMPARE(details[i]["attempt"].toInt(), 0);
    QCOMPARE(details[i]["guard_revision"].toInt(), 4);
    QCOMPARE(details[i]["cleanup_mode"].toString(), QString("administrator_workflow"));
  }
  QCOMPARE(details[1]["display_id"].toString().size(), 36);
  QCOMPARE(details[2]["button"].toString(), QString("close_button"));
  QCOMPARE(details[3]["display_id"], details[1]["display_id"]);  // the closing still names the showing
  // Shown at 1250 and dismissed at 1350 on the test clock. The 250 ms before the showing don't
  // count.
  QCOMPARE(details[3]["visible_duration_ms"].toDouble(), 100.0);

  // A new state shows the notice again, with a new display id.
  controller->setState("residual", false, "test");
  controller->noticeVisible(true);
  // Five records with the marker, plus one state change and one showing, make seven.
  QVERIFY(waitForReports(7));
  details = outboxDetails(folder);
  QCOMPARE(details.last()["ui_event"].toString(), QString("shown"));
  QVERIFY(details.last()["display_id"] != details[1]["display_id"]);
}

void ThreatCleanupControllerTest::closingByOtherMeansAndAtExit() {
  controller->setState("needs_admin", false, "test");
  controller->noticeVisible(true);
  // With no noticeDismissed() before it, the closing gets the reason window_close.
  controller->noticeClosed();
  controller->setState("clean", false, "test");
  controller->noticeVisible(true);
  // The notice is still visible here, so the controller reports its closing before it goes silent.
  // The two calls after this must leave no record.
  emit reporter->threatReportingAboutToStop();
  controller->noticeVisible(false);  // reporting has stopped
  controller->setState("error", false, "test");
  // Each of the two rounds gives a state change, a showing and a closing. The marker still lands
  // as the seventh, because only the signal was emitted and the reporter itself keeps working.
  QVERIFY(waitForReports(6));
  landMarker();
  QVERIFY(waitForReports(7));
  QStringList events = uiEvents(outboxDetails(folder));
  QCOMPARE(events, QStringList({"state_changed", "shown", "closed:window_close", "state_changed", "shown",
                                "closed:application_exit"}));
}

void ThreatCleanupControllerTest::aLaunchHereEndsInError() {
  // Set by hand so that the check below can see the failed launch bring it back to 0, which must
  // have happened by the time the state reads "error".
  guard.cleanupHold = 1;
  controller->launchWhenIdle();
  QVERIFY(QTest::qWaitFor([&] { return controller->state() == "error"; }, 10000));
  QCOMPARE(guard.cleanupHold, 0);
  QVERIFY(waitForReports(2));
  landMarker();
  QVERIFY(waitForReports(3));
  QList<QJsonObject> admin;
  // The launch's own reports have no ui_event. Neither has the marker, so it is excluded by its
  // mode.
  for (const QJsonObject& d : outboxDetails(folder))
    if (!d.contains("ui_event") && d["cleanup_mode"] != QJsonValue("marker")) admin << d;
  QCOMPARE(admin.size(), 2);
  QStringList statuses{admin[0]["status"].toString(), admin[1]["status"].toString()};
  statuses.sort();
  QCOMPARE(statuses, QStringList({"failed", "requested"}));
  QList<QJsonObject> ui = outboxDetails(folder);
  ui.removeIf([](const QJsonObject& d) { return !d.contains("ui_event"); });
  QVERIFY(ui.isEmpty());
  // The failure names the platform as its error code.
  for (const QJsonObject& d : admin)
    if (d["status"] == QJsonValue("failed")) QCOMPARE(d["ok"], QJsonValue(false));
  // The error code is searched for in the raw text, because outboxDetails() returns only the
  // objects that hold cleanup_mode.
  QByteArray records;
  QDirIterator it(folder, {"*.json"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile file(it.next());
    if (file.open(QIODevice::ReadOnly)) records += file.readAll();
  }
  QVERIFY(records.contains("unsupported_platform"));  // no flow was started, so the notice reports nothing
}

void ThreatCleanupControllerTest::aLaunchGivesUpWaitingForTheScanner() {
  guard.scanBusy = 1;
  controller->launchWhenIdle();
  // One turn of the event loop with the scanner busy and the clock unmoved: the launch must
  // neither start nor fail yet.
  QTest::qWait(0);
  QCOMPARE(controller->state(), QString("idle"));
  // One millisecond past the limit on the test clock. The 10 seconds below are real time, for the
  // controller to look at the clock again.
  now += ThreatCleanupController::kScannerWaitMs + 1;
  QVERIFY(QTest::qWaitFor([&] { return controller->state() == "error"; }, 10000));
  QVERIFY(waitForReports(1));
  // A "requested" report would sort ahead of "failed", so this also fails if one has landed.
  const QJsonObject failed = outboxDetails(folder).first();
  QCOMPARE(failed["status"].toString(), QString("failed"));
  QCOMPARE(failed["cleanup_mode"].toString(), QString("administrator_workflow"));
}

void ThreatCleanupControllerTest::verificationOutcome_data() {
  QTest::addColumn<QJsonObject>("administrator");
  QTest::addColumn<QJsonObject>("followup");
  QTest::addColumn<QString>("outcome");
  const QJsonObject cleanAdmin = summary("clean", true, true, 0);
  // The follow-up runs without elevation and may miss places. When coverage accounts for all its
  // errors, 2 of 2, the administrator's clean result stands.
  QTest::newRow("coverage 2/2") << cleanAdmin << summary("unknown", false, false, 2, {{"coverage_errors", 2}})
                                << "clean";
  // One of the three errors has no such explanation, so the result stays open.
  QTest::newRow("coverage 2/3") << cleanAdmin << summary("unknown", false, false, 3, {{"coverage_errors", 2}})
                                << "unknown";
  QTest::newRow("both clean") << cleanAdmin << summary("clean", true, false, 0) << "clean";
  // A file found by the follow-up outweighs the administrator's clean summary.
  QTest::newRow("residual follow-up") << cleanAdmin
                                      << summary("residual", true, false, 0, {{"files_remaining", 1}}) << "residual";
  QTest::newRow("administrator not elevated") << summary("clean", true, false, 0) << summary("clean", true, false, 0)
                                              << "unknown";
  // A lenient toInt() would read this text as 0 and pass it, so the type itself has to be checked.
  QTest::newRow("counter as text") << cleanAdmin << summary("clean", true, false, 0, {{"files_remaining", "0"}})
                                   << "unknown";
  QTest::newRow("counter 1.5") << cleanAdmin << summary("unknown", false, false, 2, {{"coverage_errors", 1.5}})
                               << "unknown";
  QTest::newRow("complete as a number") << cleanAdmin << summary("clean", true, false, 0, {{"complete", 1}})
                                        << "unknown";
  // Same numbers as the 2/2 row, but the allowance for coverage errors is not for an elevated
  // follow-up.
  QTest::newRow("elevated follow-up") << cleanAdmin << summary("unknown", false, true, 2, {{"coverage_errors", 2}})
                                      << "unknown";
  QTest::newRow("no coverage errors") << cleanAdmin << summary("unknown", false, false, 2) << "unknown";
  QTest::newRow("clean that is not complete") << cleanAdmin << summary("clean", false, false, 0) << "unknown";
  // Coverage has to equal the scan errors. Reaching or passing their number is not enough.
  QTest::newRow("more coverage than errors") << cleanAdmin
                                             << summary("unknown", false, false, 1, {{"coverage_errors", 2}})
                                             << "unknown";
}

void ThreatCleanupControllerTest::verificationOutcome() {
  QFETCH(QJsonObject, administrator);
  QFETCH(QJsonObject, followup);
  QTEST(ThreatCleanupController::verificationOutcome(administrator, followup), "outcome");
}

// The waits need an event loop but no windows. The .moc include below is needed because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(ThreatCleanupControllerTest)
#include "ThreatCleanupControllerTest.moc"
