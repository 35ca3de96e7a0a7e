#pragma once

#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>

#include "CleanupUiTracker.h"

class ReportHelper;
class ThreatGuard;

// The threat cleanup as the user interface sees it (root-context `ThreatCleanup`): the state the
// notice shows, driven by the scanner's summaries and the administrator worker, with a report
// for every step and every interaction with the notice.
class ThreatCleanupController : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString state READ state NOTIFY stateChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)

 public:
  static constexpr qint64 kScannerWaitMs = 120000;
  static constexpr int kFollowupTimeoutMs = 120000;
  static constexpr int kRetryMs = 100;

  // The process-wide guard and reporter.
  ThreatCleanupController();
  // Tests give their own; clock replaces the launch's wait timer and the tracker's clock.
  ThreatCleanupController(ThreatGuard* guard, ReportHelper* reporter, std::function<qint64()> clock = {});

  QString state() const { return state_; }
  bool busy() const { return busy_; }

  Q_INVOKABLE void clean() {}
  Q_INVOKABLE void noticeVisible(bool visible) { uiTracker.trackVisible(visible); }
  Q_INVOKABLE void noticeDismissed(const QString& button) { uiTracker.trackDismissed(button); }
  Q_INVOKABLE void noticeClosed() { uiTracker.trackClosed(QStringLiteral("window_close")); }

  void scanned(const QJsonObject& summary);
  void setState(const QString& state, bool busy, const QString& reason);
  void reportOutcome(const QString& stage, const QString& error, QJsonObject fields);
  void launchWhenIdle();
  void requestFollowup(const QString& request);

  static QString verificationOutcome(const QJsonObject& administrator, const QJsonObject& followup);
  static bool isValidScanSummary(const QJsonObject& summary);

 signals:
  void stateChanged();

 private:
  void onWorkerFinished(const QString& error, const QJsonObject& summary);
  void onFollowupTimeout(const QString& request);
  void reportUi(const QVariantMap& map);
  qint64 waitedMs() const { return clock ? clock() - requestStartMs : requestTimer.elapsed(); }

  ThreatGuard* guard = nullptr;
  ReportHelper* reporter = nullptr;
  std::function<qint64()> clock;
  QString state_ = QStringLiteral("idle");
  QString requestId;
  bool busy_ = false;
  bool verificationPending = false;
  QJsonObject administratorSummary;
  QElapsedTimer requestTimer;
  qint64 requestStartMs = -1;
  bool aboutToStopConnected = false;
  CleanupUiTracker uiTracker;
};
