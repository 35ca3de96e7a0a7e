/*
 * Carries a cleanup from request to verified outcome and reports the steps. launchWhenIdle waits
 * for the scanner, then runs the launcher on a worker thread; onWorkerFinished stores the
 * administrator summary and asks for a follow-up scan; scanned or the timeout then settles the
 * outcome, whichever comes first. verificationPending marks that last phase, and requestId lets
 * late timers and foreign summaries be recognised and ignored. State changes go through setState,
 * which also informs the notice's tracker.
 */
#include "ThreatCleanupController.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <memory>

#include "ReportHelper.h"
#include "ThreatCleanupLauncher.h"
#include "ThreatGuard.h"
#include "ThreatGuardStatus.h"
#include "shell/Singleton.h"

namespace {
const QString kEvent = QStringLiteral("threat_guard");
constexpr int kGuardRevision = 4;

// JSON numbers arrive as doubles, so a count must be finite, whole and within int range for the
// later toInt calls to be exact. Thus 3 passes, while 3.5, -1, 3000000000 and the string "3" do
// not.
bool isJsonCount(const QJsonObject& summary, const char* key) {
  const QJsonValue value = summary.value(QLatin1String(key));
  if (!value.isDouble()) return false;
  const double number = value.toDouble();
  return std::isfinite(number) && number >= 0 && number <= 2147483647.0 && std::floor(number) == number;
}

// A missing or non-numeric counter reads as -1 and so counts as something remaining. Scan errors
// are not looked at here.
bool nothingRemaining(const QJsonObject& summary) {
  for (const char* key : {"files_remaining", "processes_remaining", "persistence_remaining",
                          "tracked_targets_remaining", "tracked_processes_remaining"})
    if (summary.value(QLatin1String(key)).toInt(-1) != 0) return false;
  return true;
}
}  // namespace

ThreatCleanupController::ThreatCleanupController()
    : ThreatCleanupController(Singleton<ThreatGuard>::getInstance(), Singleton<ReportHelper>::getInstance()) {}

ThreatCleanupController::ThreatCleanupController(ThreatGuard* guard, ReportHelper* reporter,
                                                 std::function<qint64()> clock)
    : guard(guard), reporter(reporter), clock(clock),
      uiTracker([this](const QVariantMap& map) { reportUi(map); }, clock) {
  // Queued, so scanned runs from this object's event loop and not inside the guard's emit.
  connect(guard, &ThreatGuard::scanCompleted, this, &ThreatCleanupController::scanned, Qt::QueuedConnection);
}

void ThreatCleanupController::reportUi(const QVariantMap& map) {
  if (!aboutToStopConnected) {
    // Set once, so that later reports do not connect again and run the shutdown handler several
    // times.
    aboutToStopConnected = true;
    // Direct: what the notice reports here still reaches the outbox before it stops.
    connect(
        reporter, &ReportHelper::threatReportingAboutToStop, this,
        [this] {
          uiTracker.trackClosed(QStringLiteral("application_exit"));
          uiTracker.stopReporting();
        },
        Qt::DirectConnection);
  }
  reporter->reportThreat(kEvent, map);
}

void ThreatCleanupController::setState(const QString& state, bool busy, const QString& reason) {
  // A call that changes only the reason is dropped: no tracking and no signal.
  if (state == state_ && busy == busy_) return;
  uiTracker.trackState(state, busy, reason);
  // Both fields are updated before the signal, so listeners that read state and busy get the new
  // pair.
  state_ = state;
  busy_ = busy;
  emit stateChanged();
}

void ThreatCleanupController::scanned(const QJsonObject& summary) {
  if (verificationPending) {
    // While a verification is pending, summaries of other scans are ignored and the wait goes on
    // until the matching one or the timeout.
    if (summary.value(QStringLiteral("verification_request")).toString() != requestId) return;
    // Cleared first, so the timeout still ticking for this request finds nothing to do.
    verificationPending = false;
    const QString outcome = verificationOutcome(administratorSummary, summary);
    // Any outcome but "clean" is reported as a failure, for example "residual" with the error
    // "verification_residual".
    reportOutcome(outcome, outcome == QLatin1String("clean") ? QString() : QStringLiteral("verification_") + outcome,
                  {{"administrator", administratorSummary}, {"followup", summary}});
    setState(outcome, false, QStringLiteral("followup_result"));
    return;
  }
  // A background scan may only move the state on from "idle" or "clean"; a result such as "error"
  // or "residual" is not overwritten by it.
  if (!busy_ && summary.value(QStringLiteral("needs_elevation")).toBool(false) &&
      (state_ == QLatin1String("idle") || state_ == QLatin1String("clean")))
    setState(QStringLiteral("needs_admin"), false, QStringLiteral("background_scan_requires_elevation"));
}

// The fields are taken by value, so the keys added here do not reach the caller's object; a key of
// the same name is replaced. An empty error makes the report a success.
void ThreatCleanupController::reportOutcome(const QString& stage, const QString& error, QJsonObject fields) {
  fields.insert("cleanup_request", requestId);
  fields.insert("cleanup_flow", uiTracker.flow());
  fields.insert("cleanup_mode", "administrator_workflow");
  fields.insert("guard_revision", kGuardRevision);
  ThreatGuardStatus::Result result = error.isEmpty() ? ThreatGuardStatus::Result::success(stage)
                                                     : ThreatGuardStatus::Result::failure(error, stage, QString(), 0);
  result.status = stage;
  reporter->reportThreat(kEvent, ThreatGuardStatus::reportFields(QStringLiteral("admin_cleanup"), stage, result,
                                                                 requestId, 0, QString(), 0, fields));
}

void ThreatCleanupController::launchWhenIdle() {
  // The wait for the scanner is measured from the first request of this launch.
  if (clock ? requestStartMs < 0 : !requestTimer.isValid()) {
    // With an injected clock the value -1 means "not started"; otherwise the validity of the timer
    // says so.
    if (clock)
      requestStartMs = clock();
    else
      requestTimer.start();
  }
  if (guard->scanBusy != 0) {
    // The method calls itself again every 100 ms. A wait of exactly 120000 ms still retries; the
    // first check after that gives up.
    if (waitedMs() <= kScannerWaitMs) {
      QTimer::singleShot(kRetryMs, this, &ThreatCleanupController::launchWhenIdle);
      return;
    }
    // Both start marks are cleared, or the next launch would count this wait as its own and could
    // time out at once.
    requestTimer.invalidate();
    requestStartMs = -1;
    guard->cleanupHold = 0;
    reportOutcome(QStringLiteral("failed"), QStringLiteral("background_scan_timeout"), {});
    setState(QStringLiteral("error"), false, QStringLiteral("background_scan_timeout"));
    return;
  }
  requestTimer.invalidate();
  requestStartMs = -1;
  reportOutcome(QStringLiteral("requested"), QString(), {});
  const QStringList arguments{QCoreApplication::applicationDirPath()};
  // Request and flow are copied because the worker must not read members that this thread may
  // change.
  const QString request = requestId;
  const QString flow = uiTracker.flow();
  // The reporter lives for the whole process; the worker only posts to it.
  QPointer<ReportHelper> helper = reporter;
  // Shared by the worker and the finished handler. The worker writes it before its thread
  // finishes, and the handler reads it only afterwards.
  const auto result = std::make_shared<LaunchResult>();
  QThread* worker = QThread::create([arguments, helper, request, flow, result] {
    const auto forward = [helper, request, flow](QVariantMap map) {
      // Only a JSON object in str5 can take the two identifiers; other content is passed on
      // unchanged.
      const QJsonDocument details = QJsonDocument::fromJson(map.value("str5").toString().toUtf8());
      if (details.isObject()) {
        QJsonObject object = details.object();
        object.insert("cleanup_request", request);
        object.insert("cleanup_flow", flow);
        map.insert("str5", QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
      }
      // Runs on the worker, so the report is posted to the reporter's own thread, where the
      // pointer is checked once more.
      QMetaObject::invokeMethod(helper, [helper, map] { if (helper) helper->reportThreat(kEvent, map); },
                                Qt::QueuedConnection);
    };
    *result = ThreatCleanupLauncher::run(arguments, forward, false);
  });
  // Queued to this thread, and dropped if the controller is gone by then.
  connect(worker, &QThread::finished, this, [this, result] { onWorkerFinished(result->error, result->summary); });
  connect(worker, &QThread::finished, worker, &QObject::deleteLater);
  // Started last, after both finished connections exist, so that even a very short run is noticed.
  worker->start();
}

void ThreatCleanupController::onWorkerFinished(const QString& error, const QJsonObject& summary) {
  guard->cleanupHold = 0;
  // The launcher here always answers "unsupported_platform", so a launch takes this branch and
  // ends in the state "error".
  if (!error.isEmpty()) {
    reportOutcome(QStringLiteral("failed"), error, {});
    setState(error == QLatin1String("cancelled") ? QStringLiteral("cancelled") : QStringLiteral("error"), false, error);
    guard->scanNow();
    return;
  }
  administratorSummary = summary;
  // Must be set before requestFollowup, which returns at once when nothing is pending.
  verificationPending = true;
  setState(QStringLiteral("verifying"), true, QStringLiteral("administrator_finished"));
  requestFollowup(requestId);
  const QString request = requestId;
  QTimer::singleShot(kFollowupTimeoutMs, Qt::CoarseTimer, this, [this, request] { onFollowupTimeout(request); });
}

// Repeats every 100 ms while the guard declines the scan. The chain ends once the verification is
// settled, timed out or replaced by another request.
void ThreatCleanupController::requestFollowup(const QString& request) {
  if (!verificationPending || request != requestId) return;
  if (!guard->scanForVerification(request, administratorSummary))
    QTimer::singleShot(kRetryMs, this, [this, request] { requestFollowup(request); });
}

void ThreatCleanupController::onFollowupTimeout(const QString& request) {
  // The timer is not cancelled when a result arrives, so it must recognise an already settled or
  // older request by itself.
  if (!verificationPending || request != requestId) return;
  verificationPending = false;
  reportOutcome(QStringLiteral("unknown"), QStringLiteral("followup_timeout"), {{"administrator", administratorSummary}});
  setState(QStringLiteral("unknown"), false, QStringLiteral("followup_timeout"));
}

// Checks that a summary is complete in form and does not contradict itself, so that a damaged one
// cannot count as "clean".
bool ThreatCleanupController::isValidScanSummary(const QJsonObject& s) {
  const QString status = s.value("status").toString();
  if (status != QLatin1String("clean") && status != QLatin1String("unknown") && status != QLatin1String("residual"))
    return false;
  const char* counters[] = {"files_remaining",           "processes_remaining",         "persistence_remaining",
                            "tracked_targets_remaining", "tracked_processes_remaining", "scan_errors"};
  for (const char* key : counters)
    if (!isJsonCount(s, key)) return false;
  if (!s.value("complete").isBool() || !s.value("elevated").isBool()) return false;
  const bool complete = s.value("complete").toBool();
  // "clean" needs a complete scan with all six counters at zero, scan errors included.
  if (status == QLatin1String("clean")) {
    if (!complete) return false;
    for (const char* key : counters)
      if (s.value(QLatin1String(key)).toInt() != 0) return false;
  }
  // Coverage errors are optional but form a part of the scan errors: 2 of 3 is accepted, 3 of 2 is
  // not.
  if (s.contains("coverage_errors") &&
      (!isJsonCount(s, "coverage_errors") || s.value("coverage_errors").toInt() > s.value("scan_errors").toInt()))
    return false;
  // "unknown" must have a cause: an incomplete scan with at least one error. The last line also
  // demands that it found nothing remaining, whereas "residual" passes with any counts.
  if (status == QLatin1String("unknown") && (complete || s.value("scan_errors").toInt() == 0)) return false;
  return status == QLatin1String("residual") || nothingRemaining(s);
}

// Combines both scans, with "unknown" for whatever cannot be proved. The administrator summary has
// to come from an elevated scan, and "residual" in either valid summary wins over everything else.
QString ThreatCleanupController::verificationOutcome(const QJsonObject& a, const QJsonObject& f) {
  const QString unknown = QStringLiteral("unknown");
  if (!isValidScanSummary(a) || !a.value("elevated").toBool(false) || !isValidScanSummary(f)) return unknown;
  if (a.value("status").toString() == QLatin1String("residual") ||
      f.value("status").toString() == QLatin1String("residual"))
    return QStringLiteral("residual");
  if (a.value("status").toString() != QLatin1String("clean")) return unknown;
  if (f.value("status").toString() == QLatin1String("clean")) return QStringLiteral("clean");
  if (f.value("elevated").toBool(false) || f.value("status").toString() != unknown ||
      f.value("complete").toBool(false) || f.value("coverage_errors").toInt(0) < 1)
    return unknown;
  // An unelevated follow-up may still confirm "clean" if its errors are all coverage errors and
  // nothing remains. With 2 scan errors and 2 coverage errors the outcome is "clean"; with 3 and 2
  // it is "unknown".
  return f.value("scan_errors").toInt() == f.value("coverage_errors").toInt() && nothingRemaining(f)
             ? QStringLiteral("clean")
             : unknown;
}
