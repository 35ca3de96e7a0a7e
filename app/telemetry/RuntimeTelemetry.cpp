/*
 * Takes numbered snapshots of window and RTC resource state and passes each to the sink given at
 * construction. A repeating timer, window events and outside callers all end in sample(), which
 * stores the JSON text and then calls the sink. Tracked windows are keyed by address, and a
 * running id tells apart windows that used the same address at different times. The window table
 * is changed before the matching sample, so its counts describe the state after the event.
 */
#include "RuntimeTelemetry.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickWindow>
#include <QTimer>
#include <QUuid>

#include "corvane/Diagnostics.h"

namespace {
namespace diag = corvane::diagnostics;

constexpr uint64_t kWindowCreated = 1;
constexpr uint64_t kWindowDestroyed = 2;

QJsonObject rtcResources() {
  QJsonObject resources;
  // The cast relies on the resource kinds being numbered without gaps from 0 to kRtcResourceCount
  // - 1.
  for (int kind = 0; kind < diag::kRtcResourceCount; ++kind) {
    const auto resource = static_cast<diag::RtcResource>(kind);
    const diag::ResourceCounters counters = diag::resourceCounters(resource);
    resources.insert(QString::fromLatin1(diag::resourceName(resource)),
                     QJsonObject{{"created", qint64(counters.created)},
                                 {"released", qint64(counters.released)},
                                 {"live", qint64(counters.live)},
                                 {"peak", qint64(counters.peak)},
                                 {"unmatched_releases", qint64(counters.unmatched)}});
  }
  return resources;
}
}  // namespace

RuntimeTelemetry::RuntimeTelemetry(Sink sink, QObject* parent, Clock clock)
    : QObject(parent), sink(std::move(sink)), clock(std::move(clock)),
      runId(QUuid::createUuid().toString(QUuid::WithoutBraces)) {
  uptime.start();
  // The parameter of the same name has been moved from, so this-> is needed to reach the member.
  // Each missing source is filled in separately, which lets a test replace just one.
  if (!this->clock.wallMs) this->clock.wallMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
  if (!this->clock.uptimeMs) this->clock.uptimeMs = [this] { return uptime.elapsed(); };
  timer = new QTimer(this);
  timer->setInterval(kSampleIntervalMs);
  // Samples not tied to a window carry id 0 and an empty role.
  connect(timer, &QTimer::timeout, this, [this] { sample(QStringLiteral("sample"), 0, QString()); });
  timer->start();
}

void RuntimeTelemetry::trackWindow(QObject* object, const QString& role) {
  auto* window = qobject_cast<QQuickWindow*>(object);
  if (!window) return;
  if (role != QLatin1String("MainWindow") && role != QLatin1String("LoginWindow")) return;
  // A repeated call must not connect the signals twice or count the window again.
  if (windows.contains(window)) return;
  // Ids start at 1, which leaves 0 free to mean no window.
  const qint64 id = ++lastWindowId;
  windows.insert(window, WindowEntry{id, role, false, {}});
  diag::record("runtime_window", window, uint64_t(id), kWindowCreated);
  sample(QStringLiteral("window_created"), id, role);
  // When this runs, the QQuickWindow part of the object is already destroyed, so id and role are
  // captured and the pointer serves only as a key.
  connect(window, &QObject::destroyed, this, [this, window, id, role] { onWindowDestroyed(window, id, role); });
  // Swapped on the render thread; the handler runs here.
  windows[window].frameSwappedConnection = connect(
      window, &QQuickWindow::frameSwapped, this, [this, window, id, role] { onFrameSwapped(window, id, role); },
      Qt::QueuedConnection);
}

// Queued calls can arrive after the window is gone, or several at once before the disconnect takes
// effect; the check below lets just the first one for a live window through.
void RuntimeTelemetry::onFrameSwapped(QQuickWindow* window, qint64 id, const QString& role) {
  auto entry = windows.find(window);
  // Another window may live at a freed address by now.
  if (entry == windows.end() || entry->id != id || entry->firstFrameSeen) return;
  entry->firstFrameSeen = true;
  disconnect(entry->frameSwappedConnection);
  sample(QStringLiteral("first_frame"), id, role);
}

void RuntimeTelemetry::onWindowDestroyed(QQuickWindow* window, qint64 id, const QString& role) {
  // Removed before sampling: with two main windows open, destroying one reports main_windows as 1.
  windows.remove(window);
  diag::record("runtime_window", window, uint64_t(id), kWindowDestroyed);
  sample(QStringLiteral("window_destroyed"), id, role);
}

// Builds the snapshot synchronously in the caller's thread, the same one that changes the window
// table.
void RuntimeTelemetry::sample(const QString& reason, qint64 windowId, const QString& role) {
  int mainWindows = 0;
  for (const WindowEntry& entry : std::as_const(windows))
    if (entry.role == QLatin1String("MainWindow")) ++mainWindows;
  // The first sample is number 1 and each later one adds 1, so a reader can order samples even if
  // the wall clock is set back.
  ++sequence;
  const QJsonObject object{
      {"schema", 1},
      {"sequence", sequence},
      {"sample_reason", reason},
      {"window_id", windowId},
      {"window_role", role},
      {"sample_time_ms", clock.wallMs()},
      {"uptime_ms", clock.uptimeMs()},
      {"tracked_windows", int(windows.size())},
      {"main_windows", mainWindows},
      {"qml_disable_disk_cache_env_set", qEnvironmentVariableIsSet("QML_DISABLE_DISK_CACHE")},
      {"qml_force_disk_cache_env_set", qEnvironmentVariableIsSet("QML_FORCE_DISK_CACHE")},
      {"rtc_resources", rtcResources()},
      {"memory_ok", false},
      {"memory_capacity_ok", false},
      {"memory_status", "unsupported_platform"},
  };
  // Stored before the sink runs, because the sink in ReportHelper reads lastSample() and would
  // otherwise publish the previous snapshot.
  last = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
  sink(QVariantMap{{"label", reason},
                   {"page", role},
                   {"str1", runId},
                   {"str2", QString::number(QCoreApplication::applicationPid())},
                   {"str3", QString::number(windowId)},
                   {"str4", last},
                   {"str5", QStringLiteral("runtime_v1")}});
}
