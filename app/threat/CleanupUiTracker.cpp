/*
 * Turns state changes and showings of a notice into report fields for the injected reporter.
 * trackState opens a cleanup flow, trackVisible and trackDismissed follow one showing within it,
 * and reportUiEvent adds the shared fields and drops events while no flow exists.
 */
#include "CleanupUiTracker.h"

#include <QUuid>

#include "ThreatGuardStatus.h"

namespace {
constexpr int kGuardRevision = 4;

QString freshId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
}  // namespace

CleanupUiTracker::CleanupUiTracker(Reporter reporter, Clock clock)
    : reporter(std::move(reporter)), clock(std::move(clock)) {
  elapsed.start();
}

void CleanupUiTracker::trackState(const QString& newState, bool newBusy, const QString& reason) {
  if (reportingStopped || (newState == state && newBusy == busy)) return;
  const QString fromState = state;
  const bool fromBusy = busy;
  // Only the step from idle or clean starts a new flow; reaching needs_admin from another state
  // continues the current one.
  if (newState == QLatin1String("needs_admin") &&
      (fromState == QLatin1String("idle") || fromState == QLatin1String("clean"))) {
    cleanupFlow = freshId();
    cleanupRequest = freshId();
    attempt = 0;
  }
  state = newState;
  busy = newBusy;
  triggerReason = reason;
  const qint64 at = now();
  // The new state must already be set, because reportUiEvent reads it. The duration belongs to the
  // state and busy pair just left, so the entry time moves only afterwards.
  reportUiEvent(QStringLiteral("state_changed"), {{"from_state", fromState},
                                                   {"from_busy", fromBusy},
                                                   {"state_duration_ms", double(at - stateEnteredAtMs)}});
  stateEnteredAtMs = at;
}

void CleanupUiTracker::trackVisible(bool shown) {
  if (reportingStopped || shown == visible) return;
  if (!shown) return trackClosed(QStringLiteral("hidden"));
  if (state == QLatin1String("idle") || cleanupFlow.isEmpty()) return;
  // Set before the report, which otherwise would carry an empty display_id.
  visible = true;
  displayId = freshId();
  shownAtMs = now();
  reportUiEvent(QStringLiteral("shown"), {});
}

void CleanupUiTracker::trackDismissed(const QString& button) {
  if (reportingStopped || !visible) return;
  // The done button counts only in a clean state with no work running; close_button counts in any
  // state.
  const bool done = button == QLatin1String("done") && state == QLatin1String("clean") && !busy;
  if (button != QLatin1String("close_button") && !done) return;
  reportUiEvent(QStringLiteral("button_clicked"), {{"button", button}});
  trackClosed(button);
}

void CleanupUiTracker::trackClosed(const QString& reason) {
  if (reportingStopped || !visible) return;
  reportUiEvent(QStringLiteral("closed"), {{"close_reason", reason}});
  // Cleared after the report, so the closed event still has its display id and visible duration.
  visible = false;
}

void CleanupUiTracker::reportUiEvent(const QString& event, QJsonObject fields) {
  if (cleanupFlow.isEmpty()) return;
  fields.insert("ui_event", event);
  fields.insert("cleanup_flow", cleanupFlow);
  fields.insert("cleanup_request", cleanupRequest);
  fields.insert("display_id", visible ? displayId : QString());
  fields.insert("ui_sequence", ++uiSequence);
  fields.insert("state", state);
  fields.insert("busy", busy);
  fields.insert("visible", visible);
  fields.insert("trigger_reason", triggerReason);
  fields.insert("visible_duration_ms", visible ? double(now() - shownAtMs) : 0.0);
  fields.insert("cleanup_mode", "administrator_workflow");
  fields.insert("guard_revision", kGuardRevision);
  ThreatGuardStatus::Result result = ThreatGuardStatus::Result::success(event);
  reporter(ThreatGuardStatus::reportFields(QStringLiteral("cleanup_ui"), event, result, cleanupFlow, 0, QString(),
                                           attempt, fields));
}
