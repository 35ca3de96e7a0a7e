/*
 * Holds the identifiers and times that link successive notice events: one flow spans many state
 * changes and may contain several showings, each with its own display id.
 */
#pragma once

#include <QElapsedTimer>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <functional>

// The current cleanup flow and showing of the notice, for the "cleanup_ui" reports.
class CleanupUiTracker {
 public:
  using Reporter = std::function<void(const QVariantMap&)>;
  using Clock = std::function<qint64()>;

  explicit CleanupUiTracker(Reporter reporter, Clock clock = {});

  void trackState(const QString& state, bool busy, const QString& reason);
  void trackVisible(bool visible);
  void trackDismissed(const QString& button);
  void trackClosed(const QString& reason);
  // Report delivery is about to stop: every later call is ignored.
  void stopReporting() { reportingStopped = true; }

  QString flow() const { return cleanupFlow; }
  QString request() const { return cleanupRequest; }
  int currentAttempt() const { return attempt; }
  bool isVisible() const { return visible; }

 private:
  // Without an injected clock, time is counted in milliseconds from construction.
  qint64 now() const { return clock ? clock() : elapsed.elapsed(); }
  void reportUiEvent(const QString& event, QJsonObject fields);

  Reporter reporter;
  Clock clock;
  QElapsedTimer elapsed;
  QString state = QStringLiteral("idle");
  QString cleanupFlow;
  QString cleanupRequest;
  // Keeps its value after closing, but reports carry it only while the notice is visible.
  QString displayId;
  QString triggerReason;
  bool busy = false;
  bool visible = false;
  bool reportingStopped = false;
  int attempt = 0;
  // Runs on across flows and never restarts, so it orders all reports of one tracker.
  int uiSequence = 0;
  qint64 shownAtMs = 0;
  qint64 stateEnteredAtMs = 0;
};
